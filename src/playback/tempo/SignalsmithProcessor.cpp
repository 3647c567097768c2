#include "playback/tempo/SignalsmithProcessor.h"

#include <algorithm>
#include <cmath>

#include "storage/AppSettings.h"

namespace tav {

namespace {
constexpr uint32_t kSignalsmithReadFrames = 1024;  // source frames per refill
constexpr size_t kOutFrames = 4096;     // frames taken from the stretcher at a time
constexpr int kDrainTries = 256;        // bounded: the end must come
constexpr uint32_t kMinRate = 8000;     // the finer stretcher supports no lower rate
}  // namespace

SignalsmithProcessor::~SignalsmithProcessor() { close(); }

double SignalsmithProcessor::SpeedFor(float tempo, float rate) {
    return std::clamp((tempo + 100.0) / 100.0 * rate, 0.1, 10.0);
}

bool SignalsmithProcessor::createEngine() {
    if (sampleRate_ < kMinRate) return false;
    if (!stretch_.configure(chans_, sampleRate_, settings_.signalsmith.Preset == 1, kSignalsmithReadFrames)) return false;
    in_.assign(chans_, std::vector<float>(kSignalsmithReadFrames, 0.0f));
    out_.assign(chans_, std::vector<float>(kOutFrames, 0.0f));
    inPtr_.resize(chans_);
    outPtr_.resize(chans_);
    for (uint32_t c = 0; c < chans_; ++c) {
        inPtr_[c] = in_[c].data();
        outPtr_[c] = out_[c].data();
    }
    read_.assign(static_cast<size_t>(kSignalsmithReadFrames) * chans_, 0.0f);
    interleaved_.assign(kOutFrames * chans_, 0.0f);
    transposeWithSetting();
    started_ = false;
    return true;
}

void SignalsmithProcessor::destroyEngine() {
    in_.clear();
    out_.clear();
    inPtr_.clear();
    outPtr_.clear();
}

void SignalsmithProcessor::transposeWithSetting() {
    const int limitHz = settings_.signalsmith.TonalityLimit;
    stretch_.transpose(pitch_, limitHz < 1 ? 0.0 : static_cast<double>(limitHz) / sampleRate_);
    appliedPitch_ = pitch_;
}

void SignalsmithProcessor::parametersChanged() {
    // Tempo and rate are read by the next refill; a new pitch is set at once.
    if (pitch_ != appliedPitch_) transposeWithSetting();
}

void SignalsmithProcessor::restartEngine() {
    if (!stretch_.configured()) return;
    // After a seek the tonality limit is dropped until the pitch is set again.
    if (started_) {
        stretch_.transpose(pitch_, 0.0);
        appliedPitch_ = pitch_;
    }
    started_ = true;
    stretch_.reset();
    stretch_.setSpeed(SpeedFor(tempo_, rate_));
    // Priming: the stretcher's input latency in silence, then its output
    // latency dropped, so the first frame heard is the first frame of the source.
    for (auto& ch : in_) std::fill(ch.begin(), ch.end(), 0.0f);
    for (size_t pad = stretch_.inputLatency(); pad > 0;) {
        const size_t n = std::min<size_t>(pad, kSignalsmithReadFrames);
        stretch_.process(inPtr_.data(), n, false);
        pad -= n;
    }
    skip_ = stretch_.outputLatency();
    expectedOut_ = 0.0;
    taken_ = 0.0;
    sourceAt_ = 0.0;
    take(false);
}

bool SignalsmithProcessor::refill() {
    if (!stretch_.configured()) return false;
    const double speed = SpeedFor(tempo_, rate_);
    const uint32_t n = readSource(read_.data(), kSignalsmithReadFrames);
    if (n == 0) {
        // Silence pushes the last of the input through the stretcher's
        // latency; what it gives beyond the input's length is cut off.
        for (auto& ch : in_) std::fill(ch.begin(), ch.end(), 0.0f);
        size_t flush = stretch_.inputLatency() + static_cast<size_t>(stretch_.outputLatency() * speed) + kSignalsmithReadFrames;
        while (flush > 0) {
            const size_t z = std::min<size_t>(flush, kSignalsmithReadFrames);
            flush -= z;
            stretch_.process(inPtr_.data(), z, flush == 0);
            take(true);
        }
        for (int i = 0; i < kDrainTries && !stretch_.finished(); ++i) take(true);
        mark(static_cast<double>(sourceRead()));
        return false;
    }
    for (uint32_t f = 0; f < n; ++f)
        for (uint32_t c = 0; c < chans_; ++c) in_[c][f] = read_[f * chans_ + c];
    stretch_.setSpeed(speed);
    stretch_.process(inPtr_.data(), n, false);
    expectedOut_ += n / speed;
    take(false);
    mark(std::min(sourceAt_, static_cast<double>(sourceRead())));
    return true;
}

void SignalsmithProcessor::take(bool final) {
    const double speed = SpeedFor(tempo_, rate_);
    size_t m = 0;
    while ((m = stretch_.retrieve(outPtr_.data(), kOutFrames)) > 0) {
        const size_t from = std::min(skip_, m);
        skip_ -= from;
        size_t keep = m - from;
        // The stretcher rings on past the end of the input: beyond the length
        // the input asks for is its tail, not the audio.
        if (final) keep = std::min(keep, static_cast<size_t>(std::max(0.0, std::ceil(expectedOut_) - taken_)));
        for (size_t f = 0; f < keep; ++f)
            for (uint32_t c = 0; c < chans_; ++c) interleaved_[f * chans_ + c] = out_[c][from + f];
        emit(interleaved_.data(), keep);
        taken_ += static_cast<double>(keep);
        sourceAt_ += static_cast<double>(keep) * speed;
    }
}

}  // namespace tav
