// tavrolune-feed-parse FEED [RUNS]: reads an RSS file and parses it RUNS
// times (default 1) as the Podcasts dialog does after the download, printing
// one line per run: episodes kept, wall and CPU (user+sys) milliseconds.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "podcasts/Feed.h"

namespace {

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FEED [RUNS]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (body.empty()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    for (int i = 0; i < runs; ++i) {
        std::string title;
        std::vector<tav::Episode> episodes;
        const double cpu0 = CpuMs();
        const auto wall0 = std::chrono::steady_clock::now();
        tav::ParseFeedText(body, title, episodes, nullptr);
        const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count();
        std::printf("episodes %zu wall_ms %.2f cpu_ms %.2f\n", episodes.size(), wall, CpuMs() - cpu0);
    }
    return 0;
}
