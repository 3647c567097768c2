// The worker of tools/bench/playlist-vs-find:
//   tavrolune-playlist-bench scan DIR            scans DIR as Add Folder does; prints the count
//                                                and the wall and CPU seconds of the scan
//   tavrolune-playlist-bench saveload DIR N OUT  saves N entries (DIR's audio files, repeated) as
//                                                OUT (M3U) and reads them back; prints the wall
//                                                and CPU seconds of the save plus the load
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "playlist/FolderScan.h"
#include "playlist/PlaylistFiles.h"

namespace {

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

int Usage() {
    std::fprintf(stderr, "usage: tavrolune-playlist-bench scan DIR | saveload DIR N OUT.m3u\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // The scan is timed inside the process: the program has its libraries
    // loaded already when the user adds a folder, and loading them here (the
    // core links the decoders) costs more than the scan.
    if (argc == 3 && std::string(argv[1]) == "scan") {
        const double cpu0 = CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::vector<std::string> files;
        tav::ScanFolder(argv[2], files);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        std::printf("%zu %.4f %.4f\n", files.size(), wall, CpuSeconds() - cpu0);
        return 0;
    }
    if (argc == 5 && std::string(argv[1]) == "saveload") {
        std::vector<std::string> found;
        tav::ScanFolder(argv[2], found);
        const size_t n = std::strtoul(argv[3], nullptr, 10);
        if (found.empty() || n == 0) return Usage();
        std::vector<std::string> entries;
        entries.reserve(n);
        while (entries.size() < n) entries.push_back(found[entries.size() % found.size()]);

        const double cpu0 = CpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        if (!tav::WriteM3uFile(argv[4], entries)) {
            std::fprintf(stderr, "cannot write %s\n", argv[4]);
            return 1;
        }
        const std::vector<std::string> read = tav::ReadPlaylistFile(argv[4]);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = CpuSeconds() - cpu0;
        if (read != entries) {
            std::fprintf(stderr, "read back %zu entries, not the %zu saved\n", read.size(), entries.size());
            return 1;
        }
        std::printf("%.4f %.4f\n", wall, cpu);
        return 0;
    }
    return Usage();
}
