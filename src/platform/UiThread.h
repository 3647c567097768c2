#pragma once
// Work handed to the UI thread: a function to run there, and the messages
// meant for an open dialog.
#include <cstdint>
#include <functional>

#include "platform/Posting.h"

namespace tav {

enum : uint32_t {
    kMsgCallOnUi = 0x8001,  // payload std::function<void()>: run it on the UI thread
};

// Runs fn on the UI thread (dropped when there is no main window).
void CallOnUi(std::function<void()> fn);

// Messages meant for a dialog (1028 for the playlist manager, 32779 for the
// radio dialog, 32780 for the podcasts dialog) arrive at the main window like
// every posted message; an open dialog registers a handler for its message
// and removes it (handler nullptr) when it closes. UI thread only.
using DialogMessageHandler = std::function<void(const PostedMessage&)>;
void RouteToDialog(uint32_t messageId, DialogMessageHandler handler);
// True when a dialog took the message.
bool DeliverToDialog(const PostedMessage& message);

}  // namespace tav
