#pragma once
// Work handed to the UI thread: a function to run there, and the messages
// meant for an open dialog.
#include <functional>
#include <typeindex>

#include "platform/Posting.h"

namespace tav {

namespace msg {
// Run fn on the UI thread.
struct CallOnUi {
    std::function<void()> fn;
};
}  // namespace msg

// Runs fn on the UI thread (dropped when there is no main window).
void CallOnUi(std::function<void()> fn);

// Messages meant for a dialog (the playlist manager's track change, the radio
// dialog's country list, the podcasts dialog's preview) arrive at the main
// window like every posted message; an open dialog registers a handler for
// its message type and removes it when it closes. UI thread only.
using DialogMessageHandler = std::function<void(const PostedMessage&)>;
void RouteToDialog(std::type_index type, DialogMessageHandler handler);

template <typename T, typename F>
void RouteToDialog(F handler) {
    RouteToDialog(typeid(T), [handler = std::move(handler)](const PostedMessage& m) {
        if (const T* message = m.as<T>()) handler(*message);
    });
}
template <typename T>
void StopRoutingToDialog() {
    RouteToDialog(typeid(T), nullptr);
}

// True when a dialog took the message.
bool DeliverToDialog(const PostedMessage& message);

}  // namespace tav
