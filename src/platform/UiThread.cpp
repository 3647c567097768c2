#include "platform/UiThread.h"

#include <map>

#include "platform/Posting.h"

namespace tav {

namespace {
std::map<std::type_index, DialogMessageHandler>& DialogHandlers() {
    static std::map<std::type_index, DialogMessageHandler> handlers;
    return handlers;
}
}  // namespace

void RouteToDialog(std::type_index type, DialogMessageHandler handler) {
    if (handler) DialogHandlers().insert_or_assign(type, std::move(handler));
    else DialogHandlers().erase(type);
}

bool DeliverToDialog(const PostedMessage& message) {
    auto it = DialogHandlers().find(message.type());
    if (it == DialogHandlers().end()) return false;
    // A copy: the handler may remove itself.
    DialogMessageHandler handler = it->second;
    handler(message);
    return true;
}

void CallOnUi(std::function<void()> fn) {
    if (!fn) return;
    Post(msg::CallOnUi{std::move(fn)});
}

}  // namespace tav
