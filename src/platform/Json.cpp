#include "platform/Json.h"

#include <string>
#include <utility>
#include <vector>

namespace tav {

namespace {

// Builds the document as the parser reports it, like nlohmann's own DOM
// builder, but keeps what it has when the parse stops and refuses depth.
class Builder : public nlohmann::json_sax<Json> {
public:
    explicit Builder(const JsonLimits& limits) : limits_(limits) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool v) override { return add(v); }
    bool number_integer(number_integer_t v) override { return add(v); }
    bool number_unsigned(number_unsigned_t v) override { return add(v); }
    bool number_float(number_float_t v, const string_t&) override { return add(v); }
    bool string(string_t& v) override { return add(std::move(v)); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Json::value_t::object); }
    bool start_array(std::size_t) override { return open(Json::value_t::array); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& k) override {
        // Straight into the member list: no search for an earlier equal key,
        // which would make a hostile object of many keys quadratic.
        auto* members = stack_.back()->get_ptr<Json::object_t*>();
        members->emplace_back(std::move(k), nullptr);
        slot_ = &members->back().second;
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    // After a break: an object is only complete when it closed, so the
    // outermost open object that is an element of an open array goes (with
    // everything in it). Open arrays keep their finished elements, and open
    // objects above them their members.
    Json finish(bool complete) {
        if (!complete) {
            for (size_t i = 1; i < stack_.size(); ++i) {
                if (stack_[i]->is_object() && stack_[i - 1]->is_array()) {
                    stack_[i - 1]->erase(stack_[i - 1]->size() - 1);
                    break;
                }
            }
        }
        return std::move(root_);
    }

private:
    Json* place(Json&& v) {
        if (stack_.empty()) {
            if (rootSet_) return nullptr;  // a second value after the first: ignored
            rootSet_ = true;
            root_ = std::move(v);
            return &root_;
        }
        Json* top = stack_.back();
        if (top->is_array()) {
            top->get_ptr<Json::array_t*>()->push_back(std::move(v));
            return &top->back();
        }
        *slot_ = std::move(v);
        return slot_;
    }
    bool add(Json&& v) { return place(std::move(v)) != nullptr || true; }
    bool open(Json::value_t type) {
        if (stack_.size() >= limits_.maxDepth) return false;
        Json* p = place(Json(type));
        if (!p) return false;
        stack_.push_back(p);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }

    JsonLimits limits_;
    Json root_;
    bool rootSet_ = false;
    std::vector<Json*> stack_;
    Json* slot_ = nullptr;
};

}  // namespace

Json ParseJsonTolerant(std::string_view text, const JsonLimits& limits) {
    Builder builder(limits);
    // Not strict: whatever follows a complete value does not undo it.
    const bool complete = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                          /*strict=*/false);
    return builder.finish(complete);
}

const Json* FindJsonMember(const Json& value, std::string_view key) {
    // Breadth within one value first (its own members), then into each
    // member's value in turn; an explicit stack, never recursion.
    std::vector<const Json*> pending{&value};
    while (!pending.empty()) {
        const Json* v = pending.back();
        pending.pop_back();
        if (v->is_object()) {
            for (const auto& [k, member] : *v->get_ptr<const Json::object_t*>())
                if (k == key) return &member;
        }
        if (v->is_object() || v->is_array()) {
            // Pushed in reverse so the first nested value is looked at next.
            std::vector<const Json*> inner;
            for (const auto& element : *v) inner.push_back(&element);
            for (size_t i = inner.size(); i-- > 0;) pending.push_back(inner[i]);
        }
    }
    return nullptr;
}

}  // namespace tav
