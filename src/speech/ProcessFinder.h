#pragma once
// Finds a running process by its program's name. The screen-reader drivers
// use it as their is-running test.
#include <string>
#include <vector>
#include <sys/types.h>

namespace tav {

// The name a process runs under: the base name of its executable, or, when
// that is an interpreter (python3, perl, sh, ...), the base name of the script
// it runs ("orca" for "python3 /usr/bin/orca -u DIR"). Code given with -c or -e
// has no script; its arguments are data, never the program. executable may be
// empty (not readable): argv[0] stands for it.
std::string ProgramName(const std::string& executable, const std::vector<std::string>& argv);
bool IsInterpreter(const std::string& baseName);

// The first process (in /proc order, this process excluded) whose program
// name (above) is name, ignoring ASCII letter case. A file or folder that only
// contains the name ("orca.mp3", "~/orca-notes/x.py") never counts. Returns its
// pid, or 0 when none matches. pathOut, when given, receives the executable
// path (or the first command-line word when the executable cannot be read).
pid_t getProcessHandle(const std::string& name, std::string* pathOut = nullptr);

// Whether getProcessHandle finds a process.
bool FindProcess(const std::string& name, std::string* pathOut = nullptr);

}  // namespace tav
