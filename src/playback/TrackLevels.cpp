/*
 * Gives each attached decoding channel a DSP that scales its float samples toward a target gain,
 * chosen from the file's ReplayGain tags or from a loudness measurement. attach reads the
 * channel's format and tags and sets the target through compute before the DSP is installed. It
 * then queues files that need measuring for one worker thread, started on demand. The worker runs
 * MeasureFile, stores the loudness in the shared File, calls compute again, then clears measuring
 * and wakes waiters on the File's own mutex. The DSP reads only atomic targets, so the UI and the
 * worker can change the gain while the mixing thread plays.
 */
#include "playback/TrackLevels.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "playback/AudioBackend.h"
#include "playback/Tags.h"

namespace tav {

using namespace engine;

namespace {

// A short file is measured whole; a longer one in this many stretches of
// this length, spread through it.
constexpr double kWholeUpTo = 60.0;
constexpr int kStretches = 10;
// Ten stretches of 4 s read 40 s of a long file, whatever its length.
constexpr double kStretchSeconds = 4.0;
// The gain glides to a new value with this time constant.
constexpr double kGlideSeconds = 0.05;

// -6 dB gives about 0.501 and +6 dB about 1.995; 0 dB gives exactly 1.0, which GainDsp treats as
// untouched.
float DbToGain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

}  // namespace

// Shared by the UI thread, the worker (through the queue's shared_ptr) and the mixing thread
// (through the raw pointer handed to the DSP); besides the atomics, only now and started change
// once the DSP is set, and only GainDsp changes them.
struct TrackLevels::File {
    Handle channel = 0, dsp = 0;
    std::string location, albumKey;
    std::optional<ReplayGainInfo> tags;
    uint32_t chans = 2;
    // Fraction of the remaining distance to target covered per frame; attach replaces it from the
    // sample rate.
    float glide = 0.001f;
    std::atomic<float> target{1.0f};
    std::atomic<double> targetDb{0.0};
    float now = 1.0f;  // mixing thread
    bool started = false;
    // Set by the worker.
    std::atomic<bool> measured{false}, measuring{false};
    std::atomic<double> lufs{0.0};
    // Polled by MeasureFile between blocks; stop and detach set it.
    std::atomic<bool> cancel{false};
    // m and done let waitKnown sleep until the worker clears measuring.
    std::mutex m;
    std::condition_variable done;
};

namespace {

// buffer holds interleaved 32-bit floats, so bytes / (4 * chans) is the frame count; all samples
// of a frame get the same gain, which moves a fraction glide of the way to target each frame.
void GainDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* f = static_cast<TrackLevels::File*>(user);
    const float target = f->target.load(std::memory_order_relaxed);
    if (f->now == 1.0f && target == 1.0f) return;  // untouched, bit for bit
    // The first sound of the file has the gain known by then: a file
    // measured while the one before played starts at its own gain.
    if (!f->started) {
        f->started = true;
        f->now = target;
    }
    const uint32_t frames = bytes / (4 * f->chans);
    for (uint32_t i = 0; i < frames; ++i) {
        f->now += (target - f->now) * f->glide;
        // Snaps once within a relative 1e-5 of target, so the gain settles exactly and a target of
        // 1.0 can reach the early return again.
        if (std::abs(target - f->now) < 1e-5f * target) f->now = target;
        for (uint32_t c = 0; c < f->chans; ++c) buffer[static_cast<size_t>(i) * f->chans + c] *= f->now;
    }
}

}  // namespace

const char* LevellingModeText(LevellingMode mode) {
    switch (mode) {
        case LevellingMode::Track: return "Track levelling";
        case LevellingMode::Album: return "Album levelling";
        case LevellingMode::Automatic: return "Automatic levelling";
        default: return "Levelling off";
    }
}

TrackLevels::~TrackLevels() {
    stop();
    detachAll();
}

// Raises cancel on every queued and attached file so a running MeasureFile returns at its next
// block, then wakes and joins the worker. Clearing stopping_ afterwards lets a later attach start
// a new worker; files still queued are dropped.
void TrackLevels::stop() {
    {
        std::lock_guard l(queueMutex_);
        stopping_ = true;
        for (auto& f : queue_) f->cancel = true;
    }
    for (auto& [h, f] : files_) f->cancel = true;
    queueCv_.notify_all();
    if (worker_.joinable()) worker_.join();
    stopping_ = false;
    std::lock_guard l(queueMutex_);
    queue_.clear();
}

// Does nothing for a zero handle, a channel already attached, or one whose info is unavailable or
// has no channels; if the DSP cannot be set, the File is discarded.
void TrackLevels::attach(Handle channel, const std::string& location) {
    if (!channel || files_.count(channel)) return;
    auto f = std::make_shared<File>();
    f->channel = channel;
    f->location = location;
    ChannelInfo info;
    if (!ChannelGetInfo(channel, &info) || info.chans == 0) return;
    f->chans = info.chans;
    // At 44100 Hz, 1 - exp(-1 / 2205) is about 0.000453, so the gain covers about 63% of a change
    // in 2205 frames, which is 50 ms; max(1, freq) keeps a zero rate from dividing by zero.
    f->glide = static_cast<float>(1.0 - std::exp(-1.0 / (kGlideSeconds * std::max(1u, info.freq))));
    ReplayGainInfo rg;
    if (ChannelGetReplayGain(channel, &rg)) f->tags = rg;
    // An album is its folder and its album tag.
    const size_t slash = location.find_last_of('/');
    // For /music/a/01.flac with ALBUM X the key is /music/a, a newline, then X; a location without
    // a slash keeps only the newline and the tag.
    f->albumKey = (slash == std::string::npos ? std::string() : location.substr(0, slash)) + "\n" +
                  GetTagValue(channel, "ALBUM");
    // The target is computed and copied into now before the DSP exists, so the first block plays
    // at that gain with no glide.
    compute(*f);
    f->now = f->target.load();
    f->dsp = ChannelSetDSP(channel, GainDsp, f.get(), 0);
    if (!f->dsp) return;
    files_[channel] = f;
    const LevellingMode m = mode();
    // Only Track and Album modes measure, and only untagged files that HasMidiExtension rejects;
    // the worker thread starts with the first queued file.
    if ((m == LevellingMode::Track || m == LevellingMode::Album) && !f->tags && !HasMidiExtension(location)) {
        f->measuring = true;
        std::lock_guard l(queueMutex_);
        queue_.push_back(f);
        if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
        queueCv_.notify_all();
    }
}

// cancel ends a measurement in progress; the worker's shared_ptr keeps the File alive until it is
// done with it.
void TrackLevels::detach(Handle channel) {
    auto it = files_.find(channel);
    if (it == files_.end()) return;
    // Once removed (or the channel freed), the DSP no longer runs.
    ChannelRemoveDSP(channel, it->second->dsp);
    it->second->cancel = true;
    files_.erase(it);
}

void TrackLevels::detachAll() {
    while (!files_.empty()) detach(files_.begin()->first);
}

// Recomputes every attached file's gain for the new mode at once; measured and measuring keep a
// file from being queued twice.
void TrackLevels::setMode(LevellingMode mode) {
    mode_ = mode;
    for (auto& [h, f] : files_) {
        compute(*f);
        // A mode that wants a measurement the file has not had gets one.
        if ((mode == LevellingMode::Track || mode == LevellingMode::Album) && !f->tags && !f->measured && !f->measuring &&
            !HasMidiExtension(f->location)) {
            f->measuring = true;
            std::lock_guard l(queueMutex_);
            queue_.push_back(f);
            if (!worker_.joinable()) worker_ = std::thread([this] { work(); });
            queueCv_.notify_all();
        }
    }
}

// Track mode prefers the track tag, then the album tag, then the measurement. Album mode prefers
// the album tag, then the track tag, then the gain stored for the album key, which the first
// measured file of that album sets. Off and Automatic leave 0 dB. A measured -10 LUFS gives -18 -
// (-10) = -8 dB.
void TrackLevels::compute(File& f) {
    double db = 0.0;
    const LevellingMode m = mode();
    const bool measured = f.measured.load();
    const double measuredDb = kTarget - f.lufs.load();
    if (m == LevellingMode::Track) {
        if (f.tags && f.tags->hasTrack)
            db = f.tags->trackGain;
        else if (f.tags && f.tags->hasAlbum)
            db = f.tags->albumGain;
        else if (measured)
            db = measuredDb;
    } else if (m == LevellingMode::Album) {
        if (f.tags && f.tags->hasAlbum) {
            db = f.tags->albumGain;
        } else if (f.tags && f.tags->hasTrack) {
            db = f.tags->trackGain;
        } else {
            std::lock_guard l(albumMutex_);
            auto it = albumGains_.find(f.albumKey);
            if (it != albumGains_.end())
                db = it->second;
            else if (measured)
                db = albumGains_[f.albumKey] = measuredDb;
        }
    }
    // The range is -24 to +18 dB: a file measured at -40 LUFS wants +22 dB and gets +18.
    db = std::clamp(db, -kMaxCut, kMaxBoost);
    f.targetDb = db;
    f.target = DbToGain(db);
}

// False on timeout, for an unknown channel, and when the wait ends with neither tags nor a
// measurement, as for a file that was never queued or whose measurement failed.
bool TrackLevels::waitKnown(Handle channel, std::chrono::milliseconds timeout) {
    auto it = files_.find(channel);
    if (it == files_.end()) return false;
    File& f = *it->second;
    std::unique_lock l(f.m);
    // The predicate is checked under f.m, which the worker holds while clearing measuring, so its
    // notify cannot be missed.
    return f.done.wait_for(l, timeout, [&] { return !f.measuring.load(); }) && (f.tags || f.measured);
}

// All files share one deadline: each wait gets what is left, or zero once it has passed; waitKnown
// sits before && so every file is still checked.
bool TrackLevels::waitAllKnown(std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    bool all = true;
    for (auto& [h, f] : files_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        all = waitKnown(h, std::max(left, std::chrono::milliseconds(0))) && all;
    }
    return all;
}

double TrackLevels::gainDb(Handle channel) const {
    auto it = files_.find(channel);
    return it == files_.end() ? 0.0 : it->second->targetDb.load();
}

std::optional<double> TrackLevels::measuredLufs(Handle channel) const {
    auto it = files_.find(channel);
    if (it == files_.end() || !it->second->measured) return std::nullopt;
    return it->second->lufs.load();
}

// Measures one queued file at a time until stop sets stopping_; a file already cancelled is
// skipped without being opened.
void TrackLevels::work() {
    for (;;) {
        std::shared_ptr<File> f;
        {
            std::unique_lock l(queueMutex_);
            queueCv_.wait(l, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            f = queue_.front();
            queue_.pop_front();
        }
        const std::optional<double> lufs = f->cancel ? std::nullopt : MeasureFile(f->location, &f->cancel);
        if (lufs) {
            f->lufs = *lufs;
            f->measured = true;
            // The mode may have changed meanwhile: the gain follows the mode now.
            compute(*f);
        }
        {
            std::lock_guard l(f->m);
            f->measuring = false;
        }
        f->done.notify_all();
    }
}

// Decodes the file as float samples on its own decoding stream and feeds them to an
// integrated-loudness meter; the result stays empty when the stream, its info or the meter cannot
// be had.
std::optional<double> TrackLevels::MeasureFile(const std::string& location, const std::atomic<bool>* cancel) {
    const Handle h = StreamCreateFile(location, kUnicode | kStreamDecode | kSampleFloat);
    if (!h) return std::nullopt;
    ChannelInfo info;
    std::optional<double> result;
    if (ChannelGetInfo(h, &info) && info.chans > 0 && info.freq > 0) {
        ebur128_state* st = ebur128_init(info.chans, info.freq, EBUR128_MODE_I);
        if (st) {
            // Mono is heard on both sides.
            if (info.chans == 1) ebur128_set_channel(st, 0, EBUR128_DUAL_MONO);
            const int64_t bytes = ChannelGetLength(h);
            const double length = bytes > 0 ? ChannelBytes2Seconds(h, bytes) : 0.0;
            std::vector<float> buf(static_cast<size_t>(4096) * info.chans);
            const auto read = [&](double seconds) {
                // left counts frames; each pass asks for at most 4096 frames of 4-byte samples and
                // stops at cancel, at the end of data or on an error.
                int64_t left = static_cast<int64_t>(seconds * info.freq);
                while (left > 0 && !(cancel && cancel->load())) {
                    const uint32_t want = static_cast<uint32_t>(std::min<int64_t>(left, 4096));
                    const int32_t got = ChannelGetData(h, buf.data(), want * 4 * info.chans);
                    if (got <= 0) break;
                    const size_t frames = static_cast<size_t>(got) / (4 * info.chans);
                    ebur128_add_frames_float(st, buf.data(), frames);
                    left -= static_cast<int64_t>(frames);
                }
            };
            if (length <= kWholeUpTo) {
                // Whole (an unknown length: as much as a long file would give).
                read(length > 0 ? length + 1.0 : kStretches * kStretchSeconds);
            } else {
                for (int i = 0; i < kStretches && !(cancel && cancel->load()); ++i) {
                    // Each stretch is centred at (i + 0.5) / 10 of the length: for 300 s the first
                    // starts at 13 s and the last at 283 s.
                    const double at = (i + 0.5) / kStretches * length - kStretchSeconds / 2;
                    if (!ChannelSetPosition(h, ChannelSeconds2Bytes(h, std::max(0.0, at)))) break;
                    read(kStretchSeconds);
                }
            }
            double lufs = 0;
            // A cancelled run, a failed or non-finite result, or loudness at or below -70 LUFS
            // gives nothing.
            if (!(cancel && cancel->load()) && ebur128_loudness_global(st, &lufs) == EBUR128_SUCCESS &&
                std::isfinite(lufs) && lufs > -70.0)
                result = lufs;
            ebur128_destroy(&st);
        }
    }
    StreamFree(h);
    return result;
}

}  // namespace tav
