#include "platform/Desktop.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "platform/Paths.h"
#include "platform/UiThread.h"

extern "C" char** environ;

namespace tav {

bool OpenWithDesktop(const std::string& path, std::function<void()> onFailure) {
    if (!IsUrl(path) && !PathExists(path)) {
        if (onFailure) onFailure();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* argv[] = {"xdg-open", path.c_str(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        if (onFailure) onFailure();
        return false;
    }
    // xdg-open may run for as long as the viewer it starts: wait on a thread of
    // its own and report a failure back to the UI thread.
    std::thread([pid, onFailure = std::move(onFailure)] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!ok && onFailure) CallOnUi(onFailure);
    }).detach();
    return true;
}

}  // namespace tav
