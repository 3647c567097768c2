#pragma once
// libmpv, loaded at run time: the program runs as an audio player where the
// library is missing. The header gives the types and constants only; every
// entry point is looked up in the loaded library.
#include <string>
#include <vector>

#include <mpv/client.h>

namespace tav {

struct MpvLibrary {
    decltype(&mpv_create) create = nullptr;
    decltype(&mpv_initialize) initialize = nullptr;
    decltype(&mpv_destroy) destroy = nullptr;
    decltype(&mpv_terminate_destroy) terminateDestroy = nullptr;
    decltype(&mpv_set_option) setOption = nullptr;
    decltype(&mpv_set_option_string) setOptionString = nullptr;
    decltype(&mpv_command) command = nullptr;
    decltype(&mpv_command_async) commandAsync = nullptr;
    decltype(&mpv_command_string) commandString = nullptr;
    decltype(&mpv_set_property) setProperty = nullptr;
    decltype(&mpv_set_property_string) setPropertyString = nullptr;
    decltype(&mpv_get_property) getProperty = nullptr;
    decltype(&mpv_get_property_string) getPropertyString = nullptr;
    decltype(&mpv_observe_property) observeProperty = nullptr;
    decltype(&mpv_wait_event) waitEvent = nullptr;
    decltype(&mpv_free) free = nullptr;
    decltype(&mpv_free_node_contents) freeNodeContents = nullptr;
    decltype(&mpv_error_string) errorString = nullptr;

    void* handle = nullptr;  // stays loaded for the rest of the run
    std::string loadedFrom;

    // Tries the candidates in order; the first one that loads is used. True
    // when it has every entry point above; a library lacking one is unusable
    // (and no further candidate is tried).
    bool load(const std::vector<std::string>& candidates);
};

// Where the library is looked for, in order: for each name (libmpv.so.2, then
// the older libmpv.so.1), first the lib folder beside the executable, then the
// system's normal search.
std::vector<std::string> MpvLibraryCandidates(const std::string& executableFolder);

}  // namespace tav
