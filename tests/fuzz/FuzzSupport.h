#pragma once
// Small helpers for the fuzz targets.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tavfuzz {

inline std::string_view Text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// What must hold for every input; a failure is a finding like a crash.
inline void Require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The input cut at every separator byte (empty pieces kept).
inline std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(separator, start);
        out.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

// A private folder for targets that need files, in memory when /dev/shm is
// there; removed when the process ends normally.
inline std::string ScratchFolder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string b = base && *base ? base : "/tmp";
        if (FILE* probe = std::fopen("/dev/shm/.tavrolune-fuzz-probe", "w")) {
            std::fclose(probe);
            std::remove("/dev/shm/.tavrolune-fuzz-probe");
            b = "/dev/shm";
        }
        std::string t = b + "/tavrolune-fuzz-XXXXXX";
        if (!mkdtemp(t.data())) std::abort();
        static std::string removeAtExit;
        removeAtExit = t;
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        return t;
    }();
    return folder;
}

// A file name in the scratch folder.
inline std::string ScratchFile(const char* name) { return ScratchFolder() + "/" + name; }

}  // namespace tavfuzz
