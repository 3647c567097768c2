#pragma once
// Loudness levelling of whole files, in the Track and Album modes: each
// file's decoding channel gets the gain its ReplayGain (or R128) tags give
// for the mode or, without tags, the gain that brings its EBU R128 loudness
// (measured with libebur128 over stretches spread through the file, on a
// worker thread, when the file is opened or prepared to follow) to -18 LUFS.
// The gain works as the file is decoded, so a file joined without a gap has
// its own gain from its first sample. Until a measurement is known the file
// plays at its own level (a guarded start), then glides to its gain. UI
// thread, except the worker.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "playback/engine/Engine.h"

namespace tav {

// The Levelling setting.
enum class LevellingMode { Off = 0, Track = 1, Album = 2, Automatic = 3 };
// "Levelling off", "Track levelling", "Album levelling", "Automatic levelling" (English).
const char* LevellingModeText(LevellingMode mode);

class TrackLevels {
public:
    static constexpr double kTarget = -18.0;  // LUFS, ReplayGain 2's reference
    static constexpr double kMaxBoost = 18.0, kMaxCut = 24.0;  // dB

    TrackLevels() = default;
    ~TrackLevels();
    TrackLevels(const TrackLevels&) = delete;
    TrackLevels& operator=(const TrackLevels&) = delete;

    // Gives channel, the decoding channel of the file at location, its gain
    // (a DSP on it) and starts measuring the file when that is needed.
    void attach(engine::Handle channel, const std::string& location);
    // Takes the gain off channel (freed already, or about to be).
    void detach(engine::Handle channel);
    void detachAll();
    // Ends the worker; before the engine stops.
    void stop();

    void setMode(LevellingMode mode);
    LevellingMode mode() const { return mode_.load(); }

    // Waits up to timeout for channel's measurement (a guarded start that
    // is short when the file measures quickly). True when its gain is known.
    bool waitKnown(engine::Handle channel, std::chrono::milliseconds timeout);
    // The same for every file attached (the one playing and the one
    // prepared to follow).
    bool waitAllKnown(std::chrono::milliseconds timeout);
    // The gain channel goes to now, in dB (0 when it has none).
    double gainDb(engine::Handle channel) const;
    // The loudness measured for channel's file, when measured.
    std::optional<double> measuredLufs(engine::Handle channel) const;

    // The integrated loudness of the file at location, from stretches of it
    // (all of it when short); nothing for silence or a file that does not
    // open. cancel ends it early.
    static std::optional<double> MeasureFile(const std::string& location, const std::atomic<bool>* cancel = nullptr);

    struct File;

private:
    void compute(File& f);
    void work();

    std::atomic<LevellingMode> mode_{LevellingMode::Off};
    std::map<engine::Handle, std::shared_ptr<File>> files_;
    // The first gain measured for an album without album tags: its other
    // files take it too, so the album keeps its own differences.
    mutable std::mutex albumMutex_;
    std::map<std::string, double> albumGains_;

    std::mutex queueMutex_;
    std::condition_variable queueCv_;
    std::deque<std::shared_ptr<File>> queue_;
    std::thread worker_;
    std::atomic<bool> stopping_{false};
};

}  // namespace tav
