/*
 * Keeps a map of dialog handlers keyed by message id, one handler per id. It also posts functions
 * to the UI thread as kMsgCallOnUi messages.
 */
#include "platform/UiThread.h"

#include <map>

#include "platform/Posting.h"

namespace tav {

namespace {
std::map<uint32_t, DialogMessageHandler>& DialogHandlers() {
    // Function-local static, so the map exists on first use whatever the initialization order.
    static std::map<uint32_t, DialogMessageHandler> handlers;
    return handlers;
}
}  // namespace

void RouteToDialog(uint32_t messageId, DialogMessageHandler handler) {
    // Registering again for an id replaces the earlier handler.
    if (handler) DialogHandlers()[messageId] = std::move(handler);
    else DialogHandlers().erase(messageId);
}

bool DeliverToDialog(const PostedMessage& message) {
    auto it = DialogHandlers().find(message.id);
    if (it == DialogHandlers().end()) return false;
    // A copy: the handler may remove itself.
    DialogMessageHandler handler = it->second;
    handler(message);
    return true;
}

void CallOnUi(std::function<void()> fn) {
    if (!fn) return;
    // The two zero fields carry nothing for this message; the function travels as the payload.
    Post(PostedMessage{kMsgCallOnUi, 0, 0, std::move(fn)});
}

}  // namespace tav
