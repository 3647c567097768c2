#pragma once
// The main window's status bar and caption as the status line sees them: it
// builds the texts, the window shows them (and hands the status texts to the
// screen reader as the status bar's name).
#include <array>
#include <string>

namespace tav {

class WindowDisplay {
public:
    virtual ~WindowDisplay() = default;
    // Time, volume, state.
    virtual void setStatusTexts(const std::array<std::string, 3>& texts) = 0;
    virtual void setTitle(const std::string& caption) = 0;
};

}  // namespace tav
