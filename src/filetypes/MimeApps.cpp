/*
 * Parses mimeapps.list text into lines, each tagged with its group and key, and edits only
 * [Default Applications] entries, so every other line is written back unchanged. makeDefault and
 * removeDefault build a new id list from defaults() and hand it to setValue, which rewrites,
 * deletes or inserts one line. text() joins the lines again. It adds a final newline only when the
 * input ended with one, was empty, or a group was appended.
 */
#include "filetypes/MimeApps.h"

#include <algorithm>

namespace tav {

namespace {

constexpr std::string_view kDefaultGroup = "Default Applications";

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

// Cuts at each ';' and trims each piece, so "a.desktop; ;b.desktop;" gives {"a.desktop",
// "b.desktop"}, with the blank item and the empty tail dropped.
std::vector<std::string> SplitDesktopIds(std::string_view value) {
    std::vector<std::string> ids;
    while (!value.empty()) {
        const size_t semi = value.find(';');
        const std::string_view item = Trim(value.substr(0, semi));
        if (!item.empty()) ids.emplace_back(item);
        // With no ';' left, npos + 1 would wrap to 0 and the loop would never advance.
        if (semi == std::string_view::npos) break;
        value.remove_prefix(semi + 1);
    }
    return ids;
}

MimeAppsList::MimeAppsList(std::string_view text) {
    std::string group;
    // An empty input counts as ending with a newline, so a file built from nothing is terminated.
    endsWithNewline_ = text.empty() || text.back() == '\n';
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view raw = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        Line line{std::string(raw), {}, {}};
        const std::string_view t = Trim(raw);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            group = std::string(t.substr(1, t.size() - 2));
        } else if (!t.empty() && t.front() != '#') {
            const size_t eq = t.find('=');
            if (eq != std::string_view::npos && eq > 0) line.key = std::string(Trim(t.substr(0, eq)));
        }
        line.group = group;
        lines_.push_back(std::move(line));
    }
}

// Scans from the end so the later of duplicate lines wins. Lines "t=a;" then "t=b;" give {"b"}. A
// matched line always has '=', since only such lines get a key.
std::vector<std::string> MimeAppsList::defaults(std::string_view type) const {
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
        if (it->group != kDefaultGroup || it->key != type) continue;
        const std::string_view t = Trim(it->text);
        return SplitDesktopIds(t.substr(t.find('=') + 1));
    }
    return {};
}

std::string MimeAppsList::defaultFor(std::string_view type) const {
    const std::vector<std::string> ids = defaults(type);
    return ids.empty() ? std::string() : ids.front();
}

void MimeAppsList::setValue(std::string_view type, const std::vector<std::string>& ids) {
    // One line per type: the first stays (changed or removed), later ones go.
    auto first = lines_.end();
    for (auto it = lines_.begin(); it != lines_.end();) {
        if (it->group == kDefaultGroup && it->key == type) {
            if (first == lines_.end()) {
                first = it++;
                continue;
            }
            it = lines_.erase(it);
            continue;
        }
        ++it;
    }
    std::string value;
    for (const std::string& id : ids) value += id + ";";
    // The first line is rewritten in place to keep its position. An empty list deletes it, and the
    // later copies are already gone.
    if (first != lines_.end()) {
        if (ids.empty()) lines_.erase(first);
        else first->text = std::string(type) + "=" + value;
        return;
    }
    if (ids.empty()) return;
    // A new line goes at the end of the first [Default Applications] group.
    auto header = std::find_if(lines_.begin(), lines_.end(), [](const Line& l) {
        return l.key.empty() && l.group == kDefaultGroup && Trim(l.text) == "[Default Applications]";
    });
    Line line{std::string(type) + "=" + value, std::string(kDefaultGroup), std::string(type)};
    // With no such group, a blank separator is added after a non-blank last line. A header and the
    // entry then go at the end, and the final newline is turned on.
    if (header == lines_.end()) {
        if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back({"", lines_.back().group, ""});
        if (!endsWithNewline_) endsWithNewline_ = true;
        lines_.push_back({"[Default Applications]", std::string(kDefaultGroup), ""});
        lines_.push_back(std::move(line));
        return;
    }
    auto end = header + 1;
    auto lastEntry = header;
    // Walks to the next header or another group, remembering the last key line. The entry
    // therefore lands after the existing entries, not after trailing comments or blanks.
    while (end != lines_.end() && end->group == kDefaultGroup &&
           !(end->key.empty() && Trim(end->text).size() >= 2 && Trim(end->text).front() == '[')) {
        if (!end->key.empty()) lastEntry = end;
        ++end;
    }
    lines_.insert(lastEntry + 1, std::move(line));
}

// Puts desktopId first and keeps the others in order, dropping an earlier copy. With defaults {b,
// a, c} and id a, the line becomes "type=a;b;c;".
void MimeAppsList::makeDefault(std::string_view type, std::string_view desktopId) {
    std::vector<std::string> ids{std::string(desktopId)};
    for (std::string& id : defaults(type))
        if (id != desktopId) ids.push_back(std::move(id));
    setValue(type, ids);
}

void MimeAppsList::removeDefault(std::string_view type, std::string_view desktopId) {
    std::vector<std::string> ids = defaults(type);
    const auto it = std::find(ids.begin(), ids.end(), desktopId);
    if (it == ids.end()) return;
    ids.erase(it);
    setValue(type, ids);
}

std::string MimeAppsList::text() const {
    std::string out;
    for (size_t i = 0; i < lines_.size(); ++i) {
        out += lines_[i].text;
        if (i + 1 < lines_.size() || endsWithNewline_) out += '\n';
    }
    return out;
}

}  // namespace tav
