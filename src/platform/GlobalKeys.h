#pragma once
// System-wide key combinations on X11: XGrabKey on the root window of a
// connection of our own, watched from the GLib main loop (the toolkit's
// loop). A combination another program holds fails with BadAccess, which an
// X error handler turns into a result instead of the end of the program.
#include <functional>
#include <string>

namespace tav {

enum class GrabResult {
    Grabbed,
    NoDisplay,   // no X display (or a Wayland session, where grabs see nothing)
    NoKey,       // the keyboard has no key for this virtual key
    Taken,       // another program holds the combination
    Duplicate,   // this program already uses the combination for another id
};

// True on a Wayland session: X grabs there only see keys meant for X programs.
bool IsWaylandSession();

class GlobalKeys {
public:
    static GlobalKeys& instance();

    // Called on the UI thread with the id of a grabbed combination when it is pressed.
    void setHandler(std::function<void(int id)> handler);

    // Grabs modifiers (1 Alt, 2 Ctrl, 4 Shift, 8 Win) + virtual key for id,
    // in every NumLock/CapsLock state. Grabbing an id again replaces its
    // combination.
    GrabResult grab(int id, unsigned modifiers, unsigned vk);
    void release(int id);
    void releaseAll();
    bool isGrabbed(int id) const;

    // Closes the connection (tests, shutdown).
    void close();

private:
    GlobalKeys() = default;
    struct Impl;
    Impl* impl();
    Impl* impl_ = nullptr;
};

// "Ctrl+Alt+P could not be registered: another program holds it" and the like.
std::string GrabResultText(GrabResult result, const std::string& combination);

}  // namespace tav
