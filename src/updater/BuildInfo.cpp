/*
 * Joins the build version and, when known, the commit in parentheses into one line.
 */
#include "updater/BuildInfo.h"

namespace tav {

std::string VersionLine() {
    std::string line = "Tavrolune " + std::string(BuildVersion());
    if (!BuildCommit().empty()) line += " (" + std::string(BuildCommit()) + ")";
    return line;
}

}  // namespace tav
