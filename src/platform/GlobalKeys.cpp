/*
 * Turns key combinations into system-wide hotkeys through a second X connection that the code
 * opens the first time a grab is asked for. Each combination is grabbed on the root window once
 * for every lock state, and XSync brings back the error of each grab through OnXError. GLib then
 * watches the connection's socket, and an idle source empties the events that XSync already read
 * into the queue. Each KeyPress has its lock bits cleared and is matched by keycode and mask
 * against the grabs map, and the handler gets the matching id. Every method works on the single
 * Impl behind instance().
 */
#include "platform/GlobalKeys.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <glib-unix.h>
#include <glib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

#include "platform/KeyMap.h"

namespace tav {

namespace {

// The error of the last request on our connection, set by the handler below.
Display* gOurDisplay = nullptr;
// Holds only the first error since grabNow reset it, so it keeps the code of the first refused
// variant; 0 means no error.
int gLastError = 0;
XErrorHandler gPreviousHandler = nullptr;

// Errors on our connection are results (BadAccess: someone else holds the
// combination); those of the toolkit's connection go to its own handler.
int OnXError(Display* display, XErrorEvent* error) {
    if (display == gOurDisplay) {
        if (gLastError == 0) gLastError = error->error_code;
        return 0;
    }
    return gPreviousHandler ? gPreviousHandler(display, error) : 0;
}

}  // namespace

// A non-empty WAYLAND_DISPLAY, or XDG_SESSION_TYPE equal to exactly "wayland", counts as Wayland.
bool IsWaylandSession() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return (wayland && *wayland) || (type && std::strcmp(type, "wayland") == 0);
}

struct GlobalKeys::Impl {
    struct Grab {
        int keycode;
        unsigned mask;
    };
    Display* display = nullptr;
    Window root = 0;
    guint watch = 0;
    guint idle = 0;
    unsigned numLockMask = 0;
    std::map<int, Grab> grabs;  // by id
    std::function<void(int)> handler;

    // Calling it again is harmless: once a display is open it returns true at once.
    bool open() {
        if (display) return true;
        if (IsWaylandSession()) return false;
        display = XOpenDisplay(nullptr);
        if (!display) return false;
        gOurDisplay = display;
        XErrorHandler previous = XSetErrorHandler(&OnXError);
        // After close() and a later open(), XSetErrorHandler hands back OnXError itself; keeping
        // that as the previous handler would make OnXError call itself.
        if (previous != &OnXError) gPreviousHandler = previous;
        root = DefaultRootWindow(display);
        numLockMask = findNumLockMask();
        watch = g_unix_fd_add(ConnectionNumber(display), G_IO_IN, &Impl::onReadable, this);
        return true;
    }

    // Ungrabs before closing and removes both GLib sources, so no callback ever runs with a closed
    // display; Impl stays, and the next grab opens a new connection.
    void shut() {
        if (!display) return;
        for (auto& [id, g] : grabs) ungrab(g);
        grabs.clear();
        if (watch) g_source_remove(watch);
        if (idle) g_source_remove(idle);
        watch = idle = 0;
        XCloseDisplay(display);
        display = nullptr;
        gOurDisplay = nullptr;
    }

    // The mask bit is the index of the modifier row holding the NumLock keycode: NumLock in row 4
    // gives 1u << 4 = 0x10. Without a NumLock key the mask is 0.
    unsigned findNumLockMask() {
        unsigned mask = 0;
        const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
        XModifierKeymap* map = XGetModifierMapping(display);
        if (!map) return 0;
        for (int m = 0; m < 8; ++m)
            for (int k = 0; k < map->max_keypermod; ++k)
                if (numLock && map->modifiermap[m * map->max_keypermod + k] == numLock) mask = 1u << m;
        XFreeModifiermap(map);
        return mask;
    }

    // The four lock states a combination is grabbed in.
    std::array<unsigned, 4> variants() const {
        // With numLockMask 0 the list holds 0 and LockMask twice each.
        return {0u, static_cast<unsigned>(LockMask), numLockMask, LockMask | numLockMask};
    }

    void ungrab(const Grab& g) {
        for (unsigned v : variants()) XUngrabKey(display, g.keycode, g.mask | v, root);
        XSync(display, False);
    }

    // Grab requests are answered asynchronously: XSync makes their errors arrive.
    int grabNow(const Grab& g) {
        gLastError = 0;
        for (unsigned v : variants()) XGrabKey(display, g.keycode, g.mask | v, root, False, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
        return gLastError;
    }

    // Events XSync read into the queue do not make the socket readable again.
    void scheduleDrain() {
        // At most one idle source is pending; onIdle clears idle so the next call can add a new
        // one.
        if (!idle) idle = g_idle_add(&Impl::onIdle, this);
    }

    void drain() {
        while (display && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != KeyPress) continue;
            // Only Shift, Ctrl, Alt and Super remain. Ctrl+Shift pressed with CapsLock on has
            // state Shift|Control|Lock, which leaves Shift|Control and matches the grab of that
            // mask.
            const unsigned mask = event.xkey.state & ~(LockMask | numLockMask) &
                                  (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
            for (auto& [id, g] : grabs)
                if (g.keycode == static_cast<int>(event.xkey.keycode) && g.mask == mask) {
                    if (handler) handler(id);
                    break;
                }
        }
    }

    static gboolean onReadable(gint, GIOCondition, gpointer self) {
        static_cast<Impl*>(self)->drain();
        return G_SOURCE_CONTINUE;
    }
    static gboolean onIdle(gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        impl->idle = 0;
        impl->drain();
        return G_SOURCE_REMOVE;
    }
};

GlobalKeys& GlobalKeys::instance() {
    static GlobalKeys keys;
    return keys;
}

GlobalKeys::Impl* GlobalKeys::impl() {
    if (!impl_) impl_ = new Impl;
    return impl_;
}

void GlobalKeys::setHandler(std::function<void(int)> handler) { impl()->handler = std::move(handler); }

GrabResult GlobalKeys::grab(int id, unsigned modifiers, unsigned vk) {
    Impl* d = impl();
    if (!d->open()) return GrabResult::NoDisplay;
    // Releasing first makes a new grab for the same id replace the old one. It also keeps the
    // duplicate check below from matching the id's own old combination. If the new grab fails, the
    // id is left with no grab.
    release(id);
    const unsigned long keysym = KeysymOfVirtualKey(vk);
    const KeyCode keycode = keysym ? XKeysymToKeycode(d->display, keysym) : 0;
    if (keycode == 0) return GrabResult::NoKey;
    const Impl::Grab g{keycode, XMaskOfModifiers(modifiers)};
    for (auto& [other, held] : d->grabs)
        if (held.keycode == g.keycode && held.mask == g.mask) return GrabResult::Duplicate;
    const int error = d->grabNow(g);
    // XSync may have read key events into the queue, and the socket will not signal them.
    d->scheduleDrain();
    if (error != 0) {
        // Some lock states may have been granted: give them back.
        d->ungrab(g);
        return GrabResult::Taken;
    }
    d->grabs[id] = g;
    return GrabResult::Grabbed;
}

void GlobalKeys::release(int id) {
    Impl* d = impl();
    auto it = d->grabs.find(id);
    if (it == d->grabs.end() || !d->display) return;
    d->ungrab(it->second);
    d->grabs.erase(it);
    d->scheduleDrain();
}

void GlobalKeys::releaseAll() {
    // Ends because each release erases an entry: grabs only gain entries after open() and shut()
    // clears them, so a non-empty map always has a display.
    Impl* d = impl();
    while (!d->grabs.empty()) release(d->grabs.begin()->first);
}

// Does not create Impl, which keeps it const.
bool GlobalKeys::isGrabbed(int id) const { return impl_ && impl_->grabs.count(id) > 0; }

void GlobalKeys::close() {
    if (impl_) impl_->shut();
}

std::string GrabResultText(GrabResult result, const std::string& combination) {
    switch (result) {
        case GrabResult::Grabbed: return combination + " registered";
        case GrabResult::NoDisplay: return combination + " not registered: no X display for global keys";
        case GrabResult::NoKey: return combination + " not registered: the keyboard has no such key";
        case GrabResult::Taken: return combination + " not registered: another program holds this combination";
        case GrabResult::Duplicate: return combination + " not registered: already used by another global hotkey";
    }
    // Reached only by a value outside the enumerators.
    return combination;
}

}  // namespace tav
