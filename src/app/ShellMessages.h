#pragma once
// Messages the shell posts to its own window besides the shared ones of
// platform/Posting.h and platform/UiThread.h.
#include <cstdint>

#include "platform/Posting.h"

namespace tav {

enum : uint32_t {
    kMsgCopyData = 0x004A,   // a file handed over by a second instance (payload HandOverDelivery)
    kMsgTrayIcon = 1034,     // tray icon notification: lParam is the mouse message
};

// Tray notifications the main window reacts to.
inline constexpr intptr_t kTrayDoubleClick = 515;
inline constexpr intptr_t kTrayRightButtonUp = 517;

}  // namespace tav
