// tavrolune-listening-bench: plays a playlist through the player's own path
// (the playlist's navigation, gapless joins, loudness levelling, the tempo
// processor and the mixer) on the "No sound" device, as fast as it can, and
// drops the sound. tools/bench/listening compares its CPU time with gapless
// playback and levelling on and off.
//
// usage: tavrolune-listening-bench --gapless 0|1 --levelling 0|1|2|3 FILE...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "playback/PlayerMessages.h"
#include "playback/engine/Engine.h"
#include "platform/Posting.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "storage/AppSettings.h"

namespace {

// What the window would get, kept for the loop below.
class Queue final : public tav::Poster {
public:
    void post(tav::PostedMessage m) override {
        std::lock_guard l(m_);
        q_.push_back(std::move(m));
    }
    std::deque<tav::PostedMessage> take() {
        std::lock_guard l(m_);
        return std::exchange(q_, {});
    }

private:
    std::mutex m_;
    std::deque<tav::PostedMessage> q_;
};

}  // namespace

int main(int argc, char** argv) {
    int gapless = 1, levelling = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--gapless") && i + 1 < argc)
            gapless = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--levelling") && i + 1 < argc)
            levelling = std::atoi(argv[++i]);
        else
            files.push_back(argv[i]);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: tavrolune-listening-bench --gapless 0|1 --levelling 0|1|2|3 FILE...\n");
        return 2;
    }
    Queue queue;
    tav::SetPoster(&queue);
    tav::Core core;
    core.settings.playback.Gapless = gapless != 0;
    core.settings.playback.Levelling = levelling;
    if (!core.player.audio().startWithoutOutput()) {
        std::fprintf(stderr, "tavrolune-listening-bench: the engine could not start\n");
        return 1;
    }
    core.playlist.entries = files;
    tav::StartTrack(core, 0, true);
    std::vector<float> buf(4096 * 2);
    uint64_t frames = 0, nextTick = 0;
    bool done = false;
    int joins = 0, ends = 0;
    std::string lastNext;
    while (!done) {
        const uint32_t got = tav::engine::RenderOutput(buf.data(), 4096);
        frames += got;
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The window's clock, every 250 ms of sound.
        if (frames >= nextTick) {
            nextTick = frames + 44100 / 4;
            core.player.tick();
            const std::string& next = core.player.audio().nextLocation();
            if (!next.empty() && next != lastNext) {
                ++joins;
                // Playing in real time, a prepared file's measurement has
                // seconds to finish before it is heard.
                core.player.audio().levels().waitAllKnown(std::chrono::seconds(10));
            }
            lastNext = next;
        }
        for (auto& m : queue.take())
            if (const auto* end = m.as<tav::msg::EndOfTrack>()) {
                ++ends;
                core.player.handleEndOfTrack(end->kind);
                if (core.playlist.current + 1 >= core.playlist.size())
                    done = true;
                else
                    tav::NextTrack(core, true);
            }
    }
    core.player.audio().shutdown();
    tav::SetPoster(nullptr);
    std::printf("%.1f s of audio, %d files prepared to follow, %d ends\n", static_cast<double>(frames) / 44100.0, joins,
                ends);
    return 0;
}
