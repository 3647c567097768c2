/*
 * Loads libmpv with dlopen from a list of candidate paths, then looks up each entry point with
 * dlsym into MpvLibrary's function pointers, so video support depends on the library found at run
 * time.
 */
#include "video/MpvLibrary.h"

#include <dlfcn.h>

namespace tav {

namespace {

// Casts the looked-up symbol to the slot's pointer type; a missing symbol leaves the slot null and
// returns false.
template <typename F>
bool Resolve(void* handle, const char* name, F& slot) {
    slot = reinterpret_cast<F>(dlsym(handle, name));
    return slot != nullptr;
}

}  // namespace

bool MpvLibrary::load(const std::vector<std::string>& candidates) {
    for (const std::string& name : candidates) {
        // RTLD_NOW resolves the library's own symbols at load time, and RTLD_LOCAL keeps them out
        // of the global namespace.
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            loadedFrom = name;
            break;
        }
    }
    // No candidate loaded: returns false with every pointer still null.
    if (!handle) return false;
    bool ok = true;
    // Every lookup runs, so a log could name all that is missing.
    ok &= Resolve(handle, "mpv_create", create);
    ok &= Resolve(handle, "mpv_initialize", initialize);
    ok &= Resolve(handle, "mpv_destroy", destroy);
    ok &= Resolve(handle, "mpv_terminate_destroy", terminateDestroy);
    ok &= Resolve(handle, "mpv_set_option", setOption);
    ok &= Resolve(handle, "mpv_set_option_string", setOptionString);
    ok &= Resolve(handle, "mpv_command", command);
    ok &= Resolve(handle, "mpv_command_async", commandAsync);
    ok &= Resolve(handle, "mpv_command_string", commandString);
    ok &= Resolve(handle, "mpv_set_property", setProperty);
    ok &= Resolve(handle, "mpv_set_property_string", setPropertyString);
    ok &= Resolve(handle, "mpv_get_property", getProperty);
    ok &= Resolve(handle, "mpv_get_property_string", getPropertyString);
    ok &= Resolve(handle, "mpv_observe_property", observeProperty);
    ok &= Resolve(handle, "mpv_wait_event", waitEvent);
    ok &= Resolve(handle, "mpv_free", free);
    ok &= Resolve(handle, "mpv_free_node_contents", freeNodeContents);
    ok &= Resolve(handle, "mpv_error_string", errorString);
    return ok;
}

std::vector<std::string> MpvLibraryCandidates(const std::string& executableFolder) {
    std::vector<std::string> out;
    // The folder is joined without a separator, so it must end in "/". With "/opt/tav/" the order
    // is "/opt/tav/lib/libmpv.so.2", "libmpv.so.2", "/opt/tav/lib/libmpv.so.1", "libmpv.so.1".
    for (const char* name : {"libmpv.so.2", "libmpv.so.1"}) {
        out.push_back(executableFolder + "lib/" + name);
        out.push_back(name);
    }
    return out;
}

}  // namespace tav
