#pragma once
// One player's effects: the parameters' values, the DSP effects on and the
// reverb chosen, the chain on the played stream (reverb, echo, equaliser
// with preamp, compressor, stereo width, centre cancel, convolution, 3D
// audio, the level stage and, last of all, the master volume), and the settings file's DSP
// sections as they will be saved. The player owns one and builds the chain
// on every stream it creates, removing it before freeing one. UI thread; the
// mixing thread reaches this state only through the user pointers of the
// chain's callbacks.
#include <memory>

#include "effects/Convolution.h"
#include "effects/EffectChain.h"
#include "effects/EffectParams.h"
#include "effects/LevelStage.h"
#include "effects/SpatialHooks.h"
#include "effects/StoredDsp.h"
#include "playback/engine/Engine.h"

namespace tav {

struct AppSettings;
struct EffectChainState;

class Effects {
public:
    // settings (which outlive this) give the reverb choice, the equaliser's
    // band centres and the legacy volume switch.
    explicit Effects(AppSettings& settings);
    // Takes the chain off the stream it is on: the callbacks point in here.
    ~Effects();
    Effects(const Effects&) = delete;
    Effects& operator=(const Effects&) = delete;

    AppSettings& settings() { return settings_; }
    const AppSettings& settings() const { return settings_; }
    // The DSPEffects and DSPParams sections: read at start-up
    // (LoadDspSettings), kept up to date by every change made here, written
    // by SaveSettings.
    StoredDspSettings& stored() { return stored_; }
    const StoredDspSettings& stored() const { return stored_; }
    EffectValues& values() { return values_; }
    const EffectValues& values() const { return values_; }
    ConvolutionReverb& convolution() { return convolution_; }
    const ConvolutionReverb& convolution() const { return convolution_; }
    SpatialAudio& spatial() { return spatial_; }
    // The leveller, limiter and fade before the master volume.
    LevelStage& level() { return level_; }
    const LevelStage& level() const { return level_; }

    // A DSP parameter (4 ... 37): stored, kept for the settings file, and
    // handed to the running effect.
    void setDspParam(int number, float value);

    // Attaches to stream every effect that should be present and is not
    // attached yet; the master volume, as last published, always comes last.
    void buildChain(engine::Handle stream);
    // Removes every attached effect, the volume included, from the played stream.
    void removeChain();

    // Stores the flag; with a played stream, turning an effect on attaches it
    // and turning it off removes it.
    void setDspEnabled(int effect, bool on);
    // Effect 0: a reverb is chosen; others: their flag.
    bool isDspEnabled(int effect) const;
    // The stored flag itself (for effect 0 it does not decide whether a
    // reverb is attached).
    bool dspFlag(int effect) const;

    // 0 off, 1 Freeverb, 2 DX8 reverb, 3 I3DL2 reverb (others ignored): the
    // attached reverb goes and the chosen one comes.
    void setReverbChoice(int choice);
    int reverbChoice() const;

    // Hands the volume (1.0 = 100 %) and the mute state to the mixing thread
    // (call after changing either).
    void publishVolume(float volume, bool muted);

    // The parameter the effect keys are on (controls/EffectControls moves it).
    int currentParam() const { return currentParam_; }
    void setCurrentParam(int number) { currentParam_ = number; }

private:
    // Updates the running effect after parameter `number` (4 ... 37) was stored.
    void applyParam(int number, float value);
    void storeDspFlags();

    AppSettings& settings_;
    StoredDspSettings stored_;
    EffectValues values_;
    ConvolutionReverb convolution_;
    SpatialAudio spatial_;
    LevelStage level_;
    std::unique_ptr<EffectChainState> chain_;
    int currentParam_ = 0;
};

}  // namespace tav
