#include "app/ShellActions.h"

#include "platform/Paths.h"

namespace tav {

bool IsUrlPrefill(const std::string& text) {
    return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://");
}

std::string ReadmePath() {
    const std::string exe = ExecutableFolder();
    const std::string local = exe + "docs/readme.txt";
    if (PathExists(local)) return local;
    const std::string installed = exe + "../share/doc/tavrolune/readme.txt";
    if (PathExists(installed)) return installed;
    return local;
}

}  // namespace tav
