#pragma once
// The last stage of the effect chain before the master volume: the
// automatic loudness leveller, the true-peak limiter that keeps levelled
// sound from clipping, and the sleep timer's fade. What is heard and what is
// recorded both pass through it. With all three off it leaves the samples
// untouched.
#include <atomic>
#include <cstdint>
#include <vector>

#include "effects/dsp/Loudness.h"

namespace tav {

class LevelStage {
public:
    // UI thread, while the stage is not attached: the played stream's
    // format. The leveller and the limiter start afresh; the fade stays.
    void prepare(float rate, uint32_t chans);

    // Any thread: which parts work. A part switched on or off while playing
    // comes or goes over a few milliseconds, without a click.
    void setParts(bool leveller, bool limiter);
    bool leveller() const { return wantLeveller_.load(std::memory_order_relaxed); }
    bool limiter() const { return wantLimiter_.load(std::memory_order_relaxed); }
    // The fade's gain, 0 ... 1 (1: no fade); the sound glides to it.
    void setFade(float gain);
    float fade() const { return fadeTarget_.load(std::memory_order_relaxed); }
    // The leveller's gain now, in dB (for the tests and the benchmark).
    double levellerGainDb() const { return levellerDb_.load(std::memory_order_relaxed); }

    // Mixing thread: in place on interleaved frames of the prepared format.
    void process(float* x, uint32_t frames);

private:
    void processPart(float* x, uint32_t frames);
    void remember(const float* x, uint32_t frames);

    std::atomic<bool> wantLeveller_{false}, wantLimiter_{false};
    std::atomic<float> fadeTarget_{1.0f};
    std::atomic<double> levellerDb_{0.0};

    // Mixing thread (and prepare, while detached).
    uint32_t chans_ = 2;
    uint32_t crossfadeFrames_ = 441;
    bool leveller_ = false, limiter_ = false;
    bool fresh_ = true;        // nothing processed since prepare
    int crossfade_ = 0;        // frames left of a crossfade of the limiter in (>0) or out (<0)
    float fadeNow_ = 1.0f, fadeStep_ = 1.0f;
    dsp::Leveller lev_;
    dsp::TruePeakLimiter lim_;
    // The last frames that reached the limiter, to prime it when it comes in.
    std::vector<float> history_;
    size_t historyPos_ = 0;
    std::vector<float> dry_, prime_;
};

}  // namespace tav
