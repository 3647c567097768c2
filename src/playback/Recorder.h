#pragma once
// Writes what the mixer hands over into a file: the mixer fills a ring, a
// thread of the recorder empties it into an encoder (WAV or FLAC through
// libsndfile, MP3 or Ogg Vorbis through FFmpeg's LAME and libvorbis encoders,
// which take an exact bitrate). The file stays playable at every moment: each
// round of writing ends with what was encoded handed to the system (a WAV
// header is brought up to date), so a killed program leaves a file that plays
// up to its last round.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "playback/engine/Engine.h"

namespace tav {

enum class RecordFormat { Wav = 0, Mp3 = 1, Ogg = 2, Flac = 3 };

// One encoder writing one file. write/flush/finish return false on a write
// failure; error() then holds its errno value.
class RecordEncoder {
public:
    virtual ~RecordEncoder() = default;
    virtual bool write(const float* stereo, uint32_t frames) = 0;
    virtual bool flush() = 0;
    virtual bool finish() = 0;
    int error() const { return error_; }

protected:
    int error_ = 0;
};

// Creates path and an encoder for it: 16-bit samples for WAV and FLAC, a
// constant bitrate for MP3, an average bitrate for Ogg Vorbis (kilobits per
// second). Null when the encoder cannot start; *error gets an errno value
// (EINVAL when the encoder refuses its settings, ENOSYS when it is missing).
std::unique_ptr<RecordEncoder> OpenRecordEncoder(RecordFormat format, const std::string& path, int bitrateKbps,
                                                 uint32_t rate, int* error);

// Brings a RIFF WAVE file's sizes in line with what it holds: the data chunk
// is cut to whole frames and the RIFF and data sizes are written. Used after
// a write failed half way. False when the file is no WAV file or cannot be
// changed.
bool PatchWavHeader(const std::string& path);

// Test hook: when set, OpenRecordEncoder behaves as if the encoder of this
// format were not installed.
void SetRecordEncoderMissingForTest(RecordFormat format, bool missing);

class Recorder {
public:
    // Called once, on the recorder's thread, when writing fails (errno value).
    using FailureHandler = std::function<void(int error)>;

    // Takes over the encoder and starts the thread; attach ring() to the
    // mixer afterwards.
    Recorder(std::unique_ptr<RecordEncoder> encoder, std::string path, FailureHandler onFailure);
    // finish() when not done yet.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    engine::TapRing& ring() { return ring_; }
    const std::string& path() const { return path_; }

    // Call after the ring is detached from the mixer: writes what is left,
    // ends the file and joins the thread. False when writing failed at any
    // point (the file then holds what was written before the failure).
    bool finish();
    // errno value of the first failure, 0 = none.
    int failure() const { return failure_.load(); }
    uint64_t framesWritten() const { return framesWritten_.load(); }

private:
    void run();

    engine::TapRing ring_;
    std::unique_ptr<RecordEncoder> encoder_;
    std::string path_;
    FailureHandler onFailure_;
    std::atomic<int> failure_{0};
    std::atomic<uint64_t> framesWritten_{0};
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool finished_ = false;
    std::thread thread_;
};

}  // namespace tav
