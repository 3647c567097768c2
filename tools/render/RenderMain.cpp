// tavrolune-render: plays a file or URL through the player's own opening path
// (decoding channel, tempo processor, rate, effects, mixer) on the "No sound"
// device and writes what would be heard to a float WAV file, as fast as it can.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "effects/Convolution.h"
#include "controls/EffectOptions.h"
#include "controls/EffectControls.h"
#include "controls/Presets.h"
#include "playback/Player.h"
#include "playback/PlayerMessages.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "platform/Posting.h"
#include "storage/AppSettings.h"
#include "storage/Settings.h"

namespace {


// Prints the usage text to standard error; callers return 2 after it, or 0 when it was asked for
// with --help or -h.
void Usage() {
    std::fprintf(stderr,
                 "usage: tavrolune-render [--tempo PERCENT] [--pitch SEMITONES] [--rate FACTOR]\n"
                 "                        [--engine 0|1|2] [--signalsmith-preset 0|1] [--nonlinear 0|1] [--quick 0|1]\n"
                 "                        [--seek SECONDS] [--duration SECONDS]\n"
                 "                        [--settings FILE] [--preset NAME] [--reverb 0|1|2|3]\n"
                 "                        [--enable EFFECT]... [--set NAME=VALUE]... [--ir IMPULSE-RESPONSE]\n"
                 "                        INPUT OUTPUT.wav\n"
                 "EFFECT: Reverb Echo EQ Compressor StereoWidth CenterCancel Convolution SpatialAudio\n"
                 "NAME: a parameter's name (\"EQ Bass\"), settings key (EQBass) or number (18)\n");
}

// The end of the track arrives as the command the main window would get.
class EndWatcher final : public tav::Poster {
public:
    // The render loop in main stops once this is set; it is atomic so that a post from any thread
    // is seen by the loop.
    std::atomic<bool> ended{false};
    // Every other message is dropped: only the end of the track matters to this tool.
    void post(tav::PostedMessage m) override {
        if (m.is<tav::msg::EndOfTrack>()) ended = true;
    }
};

// Writes a 44.1 kHz stereo 32-bit float WAV: open reserves the header, write appends interleaved
// frames and counts them, and close goes back and fills the header with the sizes known only at
// the end.
class WavWriter {
public:
    bool open(const std::string& path) {
        f_ = std::fopen(path.c_str(), "wb");
        if (!f_) return false;
        // A zeroed placeholder, so the samples start at byte 44; the real header replaces it in
        // close.
        unsigned char header[44] = {};
        return std::fwrite(header, 1, sizeof header, f_) == sizeof header;
    }
    // Each frame is two floats, 8 bytes; a short fwrite returns false, which ends the render loop.
    bool write(const float* stereo, uint32_t frames) {
        frames_ += frames;
        return std::fwrite(stereo, sizeof(float) * 2, frames, f_) == frames;
    }
    // Returns false if open never succeeded, so there is no file to finish.
    bool close() {
        if (!f_) return false;
        // The data size in bytes: for example one second, 44100 frames, gives 352800 bytes.
        const uint32_t data = static_cast<uint32_t>(frames_ * 8);
        unsigned char h[44];
        auto u32 = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i) h[at + i] = static_cast<unsigned char>(v >> (8 * i));
        };
        auto u16 = [&](int at, uint16_t v) {
            h[at] = static_cast<unsigned char>(v);
            h[at + 1] = static_cast<unsigned char>(v >> 8);
        };
        std::memcpy(h, "RIFF", 4);
        // The RIFF size counts everything after its own 8 bytes: the 44-byte header minus 8 is 36,
        // plus the samples.
        u32(4, 36 + data);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        // The fmt chunk body is 16 bytes: format, channels, rate, byte rate, block align and bits.
        u32(16, 16);
        u16(20, 3);  // IEEE float
        u16(22, 2);
        u32(24, 44100);
        // Bytes per second: 44100 frames of 8 bytes each, 352800.
        u32(28, 44100 * 8);
        // Block align is one stereo frame of 8 bytes; the next field gives 32 bits per sample.
        u16(32, 8);
        u16(34, 32);
        std::memcpy(h + 36, "data", 4);
        u32(40, data);
        // The file is closed even when the header could not be rewritten, and either failure makes
        // close return false.
        bool ok = std::fseek(f_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, f_) == sizeof h;
        ok = std::fclose(f_) == 0 && ok;
        f_ = nullptr;
        return ok;
    }
    uint64_t frames() const { return frames_; }

private:
    FILE* f_ = nullptr;
    uint64_t frames_ = 0;
};

// Accepts only a string that is wholly a number: "1.5" passes, while "1.5x" and "" fail, the last
// because end stays at s.
bool ParseNumber(const char* s, double* out) {
    char* end = nullptr;
    *out = std::strtod(s, &end);
    return end && *end == 0 && end != s;
}

}  // namespace

int main(int argc, char** argv) {
    // A negative seek or duration means the option was not given: no seek, and render until the
    // track ends.
    double tempo = 0, pitch = 0, rate = 1, engineType = 0, seek = -1, duration = -1;
    double signalsmithPreset = 0, nonlinear = 1, quick = 0;
    std::vector<std::string> positional;
    std::string settingsFile, preset;
    std::vector<std::pair<std::string, std::string>> effectOptions;
    // Only options named here override the settings file, so a default value is never forced over
    // a stored one.
    std::set<std::string> given;  // the numeric options on the command line
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // These take a text value; --settings and --preset are kept apart, and the effect options
        // are queued in command-line order.
        if (a == "--settings" || a == "--preset" || a == "--set" || a == "--enable" || a == "--reverb" ||
            a == "--ir") {
            if (i + 1 >= argc) {
                Usage();
                return 2;
            }
            const std::string v = argv[++i];
            if (a == "--settings")
                settingsFile = v;
            else if (a == "--preset")
                preset = v;
            else
                effectOptions.emplace_back(a, v);
            continue;
        }
        // Picks the variable a numeric option writes; nullptr means the argument is not a numeric
        // option.
        double* target = a == "--tempo"      ? &tempo
                         : a == "--pitch"    ? &pitch
                         : a == "--rate"     ? &rate
                         : a == "--engine"   ? &engineType
                         : a == "--signalsmith-preset" ? &signalsmithPreset
                         : a == "--nonlinear" ? &nonlinear
                         : a == "--quick"    ? &quick
                         : a == "--seek"     ? &seek
                         : a == "--duration" ? &duration
                                             : nullptr;
        if (target) {
            given.insert(a);
            // A missing value, or one that is not wholly a number, stops the tool with status 2.
            if (i + 1 >= argc || !ParseNumber(argv[i + 1], target)) {
                Usage();
                return 2;
            }
            ++i;
        } else if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        } else if (a.rfind("--", 0) == 0) {
            Usage();
            return 2;
        } else {
            positional.push_back(a);
        }
    }
    // Exactly two names must remain: the input file or URL and the output WAV.
    if (positional.size() != 2) {
        Usage();
        return 2;
    }

    // The settings and the player this tool drives, made here and handed on.
    tav::AppSettings settings;
    tav::Player player(settings);

    // The effect state as the player would have it: the settings file's,
    // then a preset, then each option in turn, through the player's own
    // operations (nothing is playing yet, so they are stored for the open).
    if (!settingsFile.empty() && !tav::LoadEffectSettingsFrom(player, settingsFile)) {
        std::fprintf(stderr, "tavrolune-render: cannot read %s\n", settingsFile.c_str());
        return 2;
    }
    if (!preset.empty() && !tav::LoadPreset(player, preset)) {
        std::fprintf(stderr, "tavrolune-render: no preset called %s\n", preset.c_str());
        return 2;
    }
    for (const auto& [option, value] : effectOptions) {
        const std::string error = tav::ApplyEffectOption(player, option, value);
        if (!error.empty()) {
            std::fprintf(stderr, "tavrolune-render: %s\n", error.c_str());
            return 2;
        }
    }
    auto& s = settings;
    // Given options win over the settings file; the rest keep its values (or the defaults).
    if (given.count("--tempo")) tav::SetEffectParam(player, 2, static_cast<float>(tempo));
    if (given.count("--pitch")) tav::SetEffectParam(player, 1, static_cast<float>(pitch));
    if (given.count("--rate")) tav::SetEffectParam(player, 3, static_cast<float>(rate));
    if (given.count("--engine")) s.advanced.TempoAlgorithm = static_cast<int>(engineType);
    if (given.count("--signalsmith-preset")) s.signalsmith.Preset = static_cast<int>(signalsmithPreset);
    if (given.count("--nonlinear")) s.speedy.NonlinearSpeedup = nonlinear != 0;
    if (given.count("--quick")) s.soundTouch.QuickAlgorithm = quick != 0;
    // Runs after the raw assignments above, which take command-line values unchecked.
    tav::ClampAppSettings(s);

    // Installed before the engine starts and the file opens, so an end of track posted from then
    // on is caught.
    EndWatcher watcher;
    tav::SetPoster(&watcher);
    if (!player.audio().startWithoutOutput()) {
        std::fprintf(stderr, "tavrolune-render: the engine could not start\n");
        return 1;
    }
    // The impulse response is decoded by the engine, so it comes now.
    // One named on the command line must load; one from a settings file is
    // skipped when it cannot, as the player does.
    const bool irGiven = std::any_of(effectOptions.begin(), effectOptions.end(),
                                     [](const auto& o) { return o.first == "--ir"; });
    // A load failure ends the tool only when --ir was given; an impulse response from the settings
    // file is left unloaded instead.
    if (const std::string ir = player.effects().stored().ConvolutionIR;
        !ir.empty() && !player.effects().convolution().load(ir) && irGiven) {
        std::fprintf(stderr, "tavrolune-render: cannot use %s as an impulse response\n", ir.c_str());
        player.audio().shutdown();
        return 2;
    }
    // Timing starts at the open, so starting the engine and loading an impulse response are not
    // counted in the seconds taken.
    const auto started = std::chrono::steady_clock::now();
    if (!player.open(positional[0])) {
        player.audio().shutdown();
        return 1;
    }
    // The seek goes to the tempo processor after the open, as there is nothing to seek before it.
    if (seek >= 0) player.audio().tempo()->seek(seek);

    WavWriter wav;
    if (!wav.open(positional[1])) {
        std::fprintf(stderr, "tavrolune-render: cannot write %s\n", positional[1].c_str());
        player.audio().shutdown();
        return 1;
    }
    // The frame limit rounds to nearest: 2.5 seconds gives 110250 frames; with no duration only
    // the end of the track or a write error stops the loop.
    const uint64_t limit = duration >= 0 ? static_cast<uint64_t>(duration * 44100 + 0.5) : UINT64_MAX;
    std::vector<float> buf(4096 * 2);
    bool writeOk = true;
    // The handle is read after the open, so it names the stream being rendered.
    const tav::engine::Handle stream = player.session().playStream;
    while (!watcher.ended && wav.frames() < limit && writeOk) {
        // At most 4096 frames at a time, and never past the limit: with 110250 as the limit and
        // 108000 written, 2250 are asked for.
        const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(4096, limit - wav.frames()));
        const uint32_t got = tav::engine::RenderOutput(buf.data(), want);
        if (got > 0) writeOk = wav.write(buf.data(), got);
        if (got < want && !watcher.ended) {
            // A network stream waits for data; a finished stream reports its end.
            if (tav::engine::ChannelIsActive(stream) == tav::engine::kStopped &&
                tav::engine::ErrorGetCode() == tav::engine::kErrHandle)
                break;
            // Waits briefly for data instead of spinning while a stream is still filling.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Measured before shutdown, so stopping the engine is not part of the time.
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    player.audio().shutdown();
    tav::SetPoster(nullptr);
    // The file is closed even after a failed write, and both failures are reported the same way
    // with status 1.
    if (!wav.close() || !writeOk) {
        std::fprintf(stderr, "tavrolune-render: cannot write %s\n", positional[1].c_str());
        return 1;
    }
    // Seconds of audio are the frames divided by 44100: 110250 frames print as 2.500 s.
    std::printf("frames written: %llu (%.3f s of audio)\nseconds taken: %.3f\n",
                static_cast<unsigned long long>(wav.frames()), static_cast<double>(wav.frames()) / 44100.0, took);
    return 0;
}
