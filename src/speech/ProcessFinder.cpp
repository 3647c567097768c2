#include "speech/ProcessFinder.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tav {

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ReadLink(const std::string& path) {
    char buf[PATH_MAX];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf);
    std::string out = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
    // A program replaced on disk while it runs (a package upgrade) is still itself.
    const std::string deleted = " (deleted)";
    if (out.size() > deleted.size() && out.compare(out.size() - deleted.size(), deleted.size(), deleted) == 0)
        out.resize(out.size() - deleted.size());
    return out;
}

// The command line as its words. Long command lines are cut: the program and
// its script come first.
std::vector<std::string> ReadCommandLine(const std::string& path) {
    std::string raw;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[4096];
    ssize_t n;
    while (raw.size() < 65536 && (n = read(fd, buf, sizeof buf)) > 0) raw.append(buf, static_cast<size_t>(n));
    close(fd);
    std::vector<std::string> words;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        words.push_back(raw.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

bool IsPid(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool IsInterpreter(const std::string& baseName) {
    static const char* const kNames[] = {"python", "perl", "ruby", "node", "nodejs", "lua", "php",
                                         "sh", "bash", "dash", "zsh", "ksh", "tclsh", "guile"};
    const std::string name = Lower(baseName);
    for (const char* k : kNames) {
        const std::string prefix = k;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        // "python3", "python3.11", "lua5.4": the version is part of the name.
        bool version = true;
        for (size_t i = prefix.size(); i < name.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(name[i])) && name[i] != '.') version = false;
        if (version) return true;
    }
    return false;
}

std::string ProgramName(const std::string& executable, const std::vector<std::string>& argv) {
    const std::string exeName = BaseName(executable.empty() && !argv.empty() ? argv[0] : executable);
    if (!IsInterpreter(exeName)) return exeName;
    // The first word after the interpreter's options names the script it runs.
    for (size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--") return i + 1 < argv.size() ? BaseName(argv[i + 1]) : exeName;
        if (a.empty() || a[0] != '-') return BaseName(a);
        // Code given on the command line: no script, the words after it are its data.
        if (a == "-c" || a == "-e" || a == "-E") return exeName;
        if (a == "-m") return i + 1 < argv.size() ? argv[i + 1] : exeName;  // a module run as a program
        if (a == "-W" || a == "-X" || a == "--check-hash-based-pycs") ++i;   // options with a value
    }
    return exeName;
}

pid_t getProcessHandle(const std::string& name, std::string* pathOut) {
    if (name.empty()) return 0;
    const std::string wanted = Lower(name);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir("/proc"), closedir);
    if (!dir) return 0;
    const pid_t self = getpid();
    while (dirent* e = readdir(dir.get())) {
        if (!IsPid(e->d_name)) continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10));
        if (pid == self || pid <= 0) continue;
        const std::string base = std::string("/proc/") + e->d_name;
        const std::vector<std::string> argv = ReadCommandLine(base + "/cmdline");
        if (argv.empty()) continue;  // kernel threads, or a process that just ended
        const std::string exe = ReadLink(base + "/exe");
        if (Lower(ProgramName(exe, argv)) != wanted) continue;
        if (pathOut) *pathOut = exe.empty() ? argv[0] : exe;
        return pid;
    }
    return 0;
}

bool FindProcess(const std::string& name, std::string* pathOut) { return getProcessHandle(name, pathOut) != 0; }

}  // namespace tav
