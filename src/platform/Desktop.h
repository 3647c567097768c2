#pragma once
// Handing a file or an address to the desktop's own handler.
#include <functional>
#include <string>

namespace tav {

// Opens path (or a web address) with the desktop's handler (xdg-open)
// without waiting for it.
// onFailure runs on the UI thread when the handler cannot be started or
// reports that it could not open the file.
bool OpenWithDesktop(const std::string& path, std::function<void()> onFailure);

}  // namespace tav
