/*
 * Declares the SoundTouch-backed processor. The getters return the values stored by the setters
 * rather than reading them back from the engine. isActive is true only while an output stream
 * exists, and the type 0 matches CreateTempoProcessor's default case.
 */
#pragma once
#include "playback/tempo/TempoProcessor.h"

namespace tav {

// The engine's SoundTouch tempo stream; its output frees the source with itself.
class SoundTouchProcessor final : public TempoProcessor {
public:
    using TempoProcessor::TempoProcessor;
    ~SoundTouchProcessor() override;
    engine::Handle open(engine::Handle source, float sourceRate) override;
    void close() override;
    void setTempo(float percent) override;
    void setPitch(float semitones) override;
    void setRate(float factor) override;
    float getTempo() const override { return tempo_; }
    float getPitch() const override { return pitch_; }
    float getRate() const override { return rate_; }
    bool isActive() const override { return output_ != 0; }
    int getType() const override { return 0; }
    double getLength() const override;
    double getPosition() const override;
    void seek(double seconds) override;
    engine::Handle getSourceChannel() const override { return source_; }

private:
    // Used only until open stores the caller's rate.
    float sourceRate_ = 44100.0f;
    // A percent change, where 0 leaves the tempo unchanged.
    float tempo_ = 0.0f;
    float pitch_ = 0.0f;
    // A multiplier on sourceRate_ for the stream's frequency.
    float rate_ = 1.0f;
};

}  // namespace tav
