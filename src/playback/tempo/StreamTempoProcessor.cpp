#include "playback/tempo/StreamTempoProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tav {

using namespace engine;

namespace {
// Samples the queue holds without growing: more than one refill produces at
// the slowest speed, per channel.
constexpr size_t kQueueFramesReserved = 65536;
constexpr std::chrono::milliseconds kLockPatience{2};
// Decoded samples beyond this are taken as damage, not as audio.
constexpr float kSampleLimit = 8.0f;
}  // namespace

Handle StreamTempoProcessor::open(Handle source, float sourceRate) {
    close();
    std::lock_guard l(mutex_);
    ChannelInfo info;
    if (!source || !ChannelGetInfo(source, &info) || info.chans == 0 || info.freq == 0) return 0;
    (void)sourceRate;  // the channel's own rate is the exact one
    source_ = source;
    sampleRate_ = info.freq;
    chans_ = info.chans;
    queue_.clear();
    queue_.reserve(kQueueFramesReserved * chans_);
    if (!createEngine()) {
        source_ = 0;
        return 0;
    }
    const int64_t at = ChannelGetPosition(source);
    restartAt(at > 0 ? at / (4 * static_cast<int64_t>(chans_)) : 0);
    output_ = StreamCreate(sampleRate_, chans_, kSampleFloat, StreamProc, this);
    if (!output_) {
        destroyEngine();
        source_ = 0;
        return 0;
    }
    return output_;
}

void StreamTempoProcessor::close() {
    std::lock_guard l(mutex_);
    // Freeing waits for a refill in progress; one that starts meanwhile finds
    // the lock taken and yields nothing.
    if (output_) StreamFree(output_);
    output_ = 0;
    if (source_) destroyEngine();
    source_ = 0;  // the caller frees the decoding channel
    queue_.clear();
    markerCount_ = 0;
    endOfInput_ = false;
}

void StreamTempoProcessor::setTempo(float percent) {
    std::lock_guard l(mutex_);
    tempo_ = percent;
    parametersChanged();
}

void StreamTempoProcessor::setPitch(float semitones) {
    std::lock_guard l(mutex_);
    pitch_ = semitones;
    parametersChanged();
}

void StreamTempoProcessor::setRate(float factor) {
    std::lock_guard l(mutex_);
    rate_ = factor;
    parametersChanged();
}

double StreamTempoProcessor::getLength() const {
    // The channels are asked outside the lock: a refill holds their locks
    // while it runs, and must not find this one taken meanwhile.
    const int64_t b = source_ ? ChannelGetLength(source_) : -1;
    std::lock_guard l(mutex_);
    return b < 0 ? 0.0 : static_cast<double>(b) / (4.0 * chans_) / sampleRate_;
}

double StreamTempoProcessor::getPosition() const {
    if (!output_) return 0.0;
    const int64_t b = ChannelGetPosition(output_);
    const int64_t len = ChannelGetLength(source_);
    std::lock_guard l(mutex_);
    const uint64_t heard = b > 0 ? static_cast<uint64_t>(b) / (4 * chans_) : 0;
    while (markerCount_ > 0 && markers_[markerHead_].out <= heard) {
        last_ = markers_[markerHead_];
        markerHead_ = (markerHead_ + 1) % kMarkers;
        --markerCount_;
    }
    double src = last_.src;
    if (markerCount_ > 0) {
        const Marker& next = markers_[markerHead_];
        const double frac = static_cast<double>(heard - last_.out) / static_cast<double>(next.out - last_.out);
        src = last_.src + frac * (next.src - last_.src);
    }
    src = std::clamp(src, 0.0, static_cast<double>(sourceRead_));
    double frame = static_cast<double>(base_) + src;
    if (len >= 0) frame = std::min(frame, static_cast<double>(len / (4 * static_cast<int64_t>(chans_))));
    return frame / sampleRate_;
}

void StreamTempoProcessor::seek(double seconds) {
    std::lock_guard l(mutex_);
    if (!output_ || !source_) return;
    if (!ChannelSetPosition(source_, ChannelSeconds2Bytes(source_, std::max(0.0, seconds)), kPosFlush)) return;
    const int64_t at = ChannelGetPosition(source_);
    restartAt(at > 0 ? at / (4 * static_cast<int64_t>(chans_)) : 0);
    // Drops what the stream holds of the old place and refills it from the new one.
    ChannelSetPosition(output_, 0, kPosFlush);
}

void StreamTempoProcessor::restartAt(int64_t frame) {
    queue_.clear();
    endOfInput_ = false;
    base_ = frame;
    sourceRead_ = 0;
    emitted_ = 0;
    markerCount_ = markerHead_ = 0;
    last_ = {0, 0.0};
    restartEngine();
}

uint32_t StreamTempoProcessor::readSource(float* interleaved, uint32_t frames) {
    const int32_t got = ChannelGetData(source_, interleaved, (frames * chans_ * 4) | kDataFloat);
    if (got <= 0) return 0;
    const uint32_t n = static_cast<uint32_t>(got) / (4 * chans_);
    // A damaged file must not poison the stretcher's state for the rest of the track.
    for (uint32_t i = 0; i < n * chans_; ++i) {
        const float x = interleaved[i];
        if (!(std::fabs(x) <= kSampleLimit)) interleaved[i] = x > 0 ? kSampleLimit : x < 0 ? -kSampleLimit : 0.0f;
    }
    sourceRead_ += n;
    return n;
}

void StreamTempoProcessor::emit(const float* interleaved, size_t frames) {
    queue_.push(interleaved, frames * chans_);
    emitted_ += frames;
}

void StreamTempoProcessor::mark(double sourceFrame) {
    if (markerCount_ > 0 && markers_[(markerHead_ + markerCount_ - 1) % kMarkers].out >= emitted_) return;
    if (markerCount_ == kMarkers) {
        last_ = markers_[markerHead_];
        markerHead_ = (markerHead_ + 1) % kMarkers;
        --markerCount_;
    }
    // Positions never run backwards.
    double prev = last_.src;
    if (markerCount_ > 0) prev = markers_[(markerHead_ + markerCount_ - 1) % kMarkers].src;
    markers_[(markerHead_ + markerCount_) % kMarkers] = {emitted_, std::max(prev, sourceFrame)};
    ++markerCount_;
}

uint32_t StreamTempoProcessor::StreamProc(Handle, void* buffer, uint32_t length, void* user) {
    auto* self = static_cast<StreamTempoProcessor*>(user);
    // A parameter change holds the lock for microseconds: worth a short wait.
    // A seek holds it while it waits for this stream: give way to it.
    std::unique_lock l(self->mutex_, kLockPatience);
    if (!l.owns_lock()) {
        self->busyRefills_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    return self->produce(static_cast<float*>(buffer), length / 4);
}

uint32_t StreamTempoProcessor::produce(float* out, uint32_t samples) {
    const size_t wanted = samples - samples % chans_;
    size_t produced = 0;
    while (produced < wanted) {
        if (!queue_.empty()) {
            produced += queue_.pop(out + produced, wanted - produced);
            continue;
        }
        if (endOfInput_ || !source_) break;
        if (!refill()) endOfInput_ = true;  // what it emitted last is still queued
    }
    uint32_t bytes = static_cast<uint32_t>(produced * 4);
    if ((endOfInput_ || !source_) && queue_.empty()) bytes |= kStreamProcEnd;
    return bytes;
}

}  // namespace tav
