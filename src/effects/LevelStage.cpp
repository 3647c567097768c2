#include "effects/LevelStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tav {

namespace {
constexpr uint32_t kChunk = 1024;  // frames handled at a time
constexpr double kCrossfadeSeconds = 0.01;
// The fade goes from full to nothing in this time at its fastest.
constexpr double kFadeGlideSeconds = 0.3;
}  // namespace

void LevelStage::prepare(float rate, uint32_t chans) {
    chans_ = std::max<uint32_t>(chans, 1);
    lev_.configure(rate, chans_);
    lim_.configure(rate, chans_);
    crossfadeFrames_ = std::max<uint32_t>(1, static_cast<uint32_t>(rate * kCrossfadeSeconds));
    fadeStep_ = static_cast<float>(1.0 / std::max(1.0, rate * kFadeGlideSeconds));
    history_.assign(static_cast<size_t>(lim_.latency()) * chans_, 0.0f);
    historyPos_ = 0;
    dry_.assign(static_cast<size_t>(kChunk) * chans_, 0.0f);
    prime_.assign(history_.size(), 0.0f);
    leveller_ = wantLeveller_.load();
    limiter_ = wantLimiter_.load();
    crossfade_ = 0;
    fresh_ = true;
    fadeNow_ = fadeTarget_.load();
    levellerDb_ = 0.0;
}

void LevelStage::setParts(bool leveller, bool limiter) {
    wantLeveller_.store(leveller, std::memory_order_relaxed);
    wantLimiter_.store(limiter, std::memory_order_relaxed);
}

void LevelStage::setFade(float gain) {
    fadeTarget_.store(std::clamp(std::isfinite(gain) ? gain : 1.0f, 0.0f, 1.0f), std::memory_order_relaxed);
}

void LevelStage::remember(const float* x, uint32_t frames) {
    const size_t n = history_.size() / chans_;
    if (n == 0) return;
    for (uint32_t i = 0; i < frames; ++i) {
        std::memcpy(&history_[historyPos_ * chans_], x + static_cast<size_t>(i) * chans_, sizeof(float) * chans_);
        historyPos_ = (historyPos_ + 1) % n;
    }
}

void LevelStage::process(float* x, uint32_t frames) {
    for (uint32_t done = 0; done < frames;) {
        const uint32_t n = std::min(kChunk, frames - done);
        processPart(x + static_cast<size_t>(done) * chans_, n);
        done += n;
    }
}

void LevelStage::processPart(float* x, uint32_t frames) {
    const size_t samples = static_cast<size_t>(frames) * chans_;
    // The leveller: in, or out by gliding its gain back to unity.
    const bool wantLev = wantLeveller_.load(std::memory_order_relaxed);
    if (wantLev && !leveller_) {
        lev_.reset();
        leveller_ = true;
    }
    if (leveller_) {
        if (wantLev) {
            lev_.process(x, frames);
            levellerDb_.store(lev_.gainDb(), std::memory_order_relaxed);
        } else {
            const float from = lev_.currentGain();
            for (uint32_t i = 0; i < frames; ++i) {
                const float g = from + (1.0f - from) * static_cast<float>(i + 1) / static_cast<float>(frames);
                for (uint32_t c = 0; c < chans_; ++c) x[static_cast<size_t>(i) * chans_ + c] *= g;
            }
            leveller_ = false;
            levellerDb_.store(0.0, std::memory_order_relaxed);
        }
    }

    // The limiter: it delays the sound by its look-ahead, so it comes in and
    // goes out by a short crossfade with the sound undelayed.
    const bool wantLim = wantLimiter_.load(std::memory_order_relaxed);
    if (wantLim && !limiter_ && fresh_) {
        // Nothing has gone out yet: it starts in at once.
        lim_.reset();
        limiter_ = true;
    } else if (wantLim && !limiter_) {
        lim_.reset();
        // Primed with the frames that just went out, it goes on from them.
        const size_t n = history_.size() / chans_;
        for (size_t i = 0; i < n; ++i)
            std::memcpy(&prime_[i * chans_], &history_[((historyPos_ + i) % n) * chans_], sizeof(float) * chans_);
        lim_.process(prime_.data(), static_cast<uint32_t>(n));
        limiter_ = true;
        crossfade_ = static_cast<int>(crossfadeFrames_);
    } else if (!wantLim && limiter_ && crossfade_ >= 0) {
        crossfade_ = -static_cast<int>(crossfadeFrames_);
    }
    remember(x, frames);
    if (limiter_) {
        if (crossfade_ != 0) std::memcpy(dry_.data(), x, samples * sizeof(float));
        lim_.process(x, frames);
        if (crossfade_ != 0) {
            const bool in = crossfade_ > 0;
            int left = std::abs(crossfade_);
            for (uint32_t i = 0; i < frames; ++i) {
                // w: the share of the limited sound.
                float w = 1.0f - static_cast<float>(left) / static_cast<float>(crossfadeFrames_);
                if (!in) w = 1.0f - w;
                if (left > 0) --left;
                for (uint32_t c = 0; c < chans_; ++c) {
                    float& s = x[static_cast<size_t>(i) * chans_ + c];
                    s = w * s + (1.0f - w) * dry_[static_cast<size_t>(i) * chans_ + c];
                }
            }
            crossfade_ = in ? left : -left;
            if (!in && left == 0) limiter_ = false;
            // The undelayed share is not limited: nothing over full scale all the same.
            for (size_t i = 0; i < samples; ++i) x[i] = std::clamp(x[i], -1.0f, 1.0f);
        }
    }
    fresh_ = false;

    // The fade glides to its target at a bounded speed, so the steps it is
    // set in become one smooth slope.
    const float target = fadeTarget_.load(std::memory_order_relaxed);
    if (fadeNow_ == 1.0f && target == 1.0f) return;
    for (uint32_t i = 0; i < frames; ++i) {
        fadeNow_ += std::clamp(target - fadeNow_, -fadeStep_, fadeStep_);
        for (uint32_t c = 0; c < chans_; ++c) x[static_cast<size_t>(i) * chans_ + c] *= fadeNow_;
    }
}

}  // namespace tav
