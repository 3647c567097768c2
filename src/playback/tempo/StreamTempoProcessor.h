#pragma once
// What the engines that stretch the audio themselves share: they pull decoded
// samples from the decoding channel, process them and queue the result for a
// playable stream that the engine's refill thread fills through a stream
// procedure. Positions are what is heard, in source time.
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

#include "playback/engine/SampleQueue.h"
#include "playback/tempo/TempoProcessor.h"

namespace tav {

class StreamTempoProcessor : public TempoProcessor {
public:
    using TempoProcessor::TempoProcessor;
    // Derived engines call close() in their own destructors, while their
    // state still exists.
    ~StreamTempoProcessor() override = default;
    engine::Handle open(engine::Handle source, float sourceRate) final;
    void close() final;
    void setTempo(float percent) final;
    void setPitch(float semitones) final;
    void setRate(float factor) final;
    float getTempo() const final { return tempo_; }
    float getPitch() const final { return pitch_; }
    float getRate() const final { return rate_; }
    bool isActive() const final { return output_ != 0; }
    double getLength() const final;
    double getPosition() const final;
    void seek(double seconds) final;
    engine::Handle getSourceChannel() const final { return source_; }
    // Refills given up because the processor stayed busy (taken by another
    // thread) longer than the refill waits; only a stall of that thread
    // should ever cause one.
    uint64_t busyRefills() const { return busyRefills_.load(std::memory_order_relaxed); }

protected:
    // All of these run with the processor's lock held.
    // Builds the engine for sampleRate_ and chans_; false when it cannot be built.
    virtual bool createEngine() = 0;
    virtual void destroyEngine() = 0;
    // A fresh start at the source's current position (after open and seeks).
    virtual void restartEngine() = 0;
    // Processes the next piece of the source into the queue (emit); false
    // when nothing more will come.
    virtual bool refill() = 0;
    // Tempo, pitch or rate changed; the next refill uses them.
    virtual void parametersChanged() {}

    // (tempo + 100) / 100 x rate, not limited.
    double speed() const { return (tempo_ + 100.0) / 100.0 * rate_; }
    // Up to frames frames of the source: the count read, 0 at its end.
    uint32_t readSource(float* interleaved, uint32_t frames);
    // Appends processed frames to the queue.
    void emit(const float* interleaved, size_t frames);
    // The last frame emitted so far belongs to this source frame.
    void mark(double sourceFrame);
    // Source frames read, and frames emitted, since the last (re)start.
    int64_t sourceRead() const { return sourceRead_; }
    uint64_t emitted() const { return emitted_; }

    uint32_t sampleRate_ = 44100;
    uint32_t chans_ = 2;
    float tempo_ = 0.0f;  // percent
    float pitch_ = 0.0f;  // semitones
    float rate_ = 1.0f;   // engine-internal rate; the player leaves it at 1

private:
    static uint32_t StreamProc(engine::Handle stream, void* buffer, uint32_t length, void* user);
    uint32_t produce(float* out, uint32_t samples);
    void restartAt(int64_t frame);

    // Recursive: a seek refills the flushed stream on its own thread while
    // it holds the lock. The refill thread waits for it a moment at most: a
    // processor busy longer yields an empty refill (the stream's buffer
    // covers it) instead of a wait.
    mutable std::recursive_timed_mutex mutex_;
    std::atomic<uint64_t> busyRefills_{0};
    engine::detail::SampleQueue queue_;
    bool endOfInput_ = false;
    int64_t base_ = 0;          // source frame where the current run started
    int64_t sourceRead_ = 0;    // frames read since base_
    uint64_t emitted_ = 0;      // frames queued since base_

    // After emitted frame out, the source was at frame src (relative to base_).
    struct Marker {
        uint64_t out;
        double src;
    };
    static constexpr size_t kMarkers = 512;
    mutable std::array<Marker, kMarkers> markers_{};
    mutable size_t markerHead_ = 0, markerCount_ = 0;
    mutable Marker last_{0, 0.0};  // the newest marker already heard
};

}  // namespace tav
