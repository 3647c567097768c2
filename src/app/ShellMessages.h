#pragma once
// Messages the shell posts to its own window. (A file handed over by a
// second instance arrives as the HandOverDelivery of app/SingleInstance.h.)
#include "platform/Posting.h"

namespace tav::msg {

// The tray icon was clicked.
struct TrayIcon {
    enum class Click { Double, Right } click = Click::Double;
};

}  // namespace tav::msg
