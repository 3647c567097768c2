#pragma once
// Other threads never touch the UI thread's records: they post a message. A
// message is a value of a type its sender's folder declares (in namespace
// msg: msg::EndOfTrack, msg::Command, ...), and the UI thread picks what to
// do by that type. The wx application implements Poster with CallAfter;
// tests use a queue they pump.
#include <any>
#include <type_traits>
#include <typeindex>
#include <utility>

namespace tav {

class PostedMessage {
public:
    PostedMessage() = default;
    template <typename T, typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, PostedMessage>>>
    PostedMessage(T&& value) : value_(std::forward<T>(value)) {}

    template <typename T>
    bool is() const {
        return value_.type() == typeid(T);
    }
    // The message as a T, or nullptr when it is of another type.
    template <typename T>
    const T* as() const {
        return std::any_cast<T>(&value_);
    }
    std::type_index type() const { return value_.type(); }

private:
    std::any value_;
};

class Poster {
public:
    virtual ~Poster() = default;
    // Called from any thread; must not block and must not run the message now.
    virtual void post(PostedMessage message) = 0;
};

// The process-wide target (the main window). Set once at window creation,
// cleared at destruction; posting with no target drops the message.
void SetPoster(Poster* poster);
Poster* GetPoster();

void Post(PostedMessage message);

}  // namespace tav
