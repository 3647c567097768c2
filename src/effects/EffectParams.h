#pragma once
// The numbered effect parameters (0 Volume, 1 Pitch, 2 Tempo, 3 Rate, 4 ...
// 37 the parameters of the DSP effects): their table, with the settings key
// each DSP parameter is kept under (section DSPParams), and the values the
// effects read. The keys that change them are controls/EffectControls. UI
// thread only, except EffectValues::live, which the mixing thread reads.
#include <array>
#include <atomic>
#include <string>
#include <vector>

namespace tav {

// The parameters by name; each row of the table names its own number.
enum EffectParam : int {
    kParamVolume, kParamPitch, kParamTempo, kParamRate,
    kParamReverbMix, kParamReverbRoom, kParamReverbDamp,
    kParamDx8Time, kParamDx8HfRatio, kParamDx8Mix,
    kParamI3dl2Room, kParamI3dl2Decay, kParamI3dl2Diffusion, kParamI3dl2Density,
    kParamEchoDelay, kParamEchoFeedback, kParamEchoMix,
    kParamEqPreamp, kParamEqBass, kParamEqMid, kParamEqTreble,
    kParamCompThreshold, kParamCompRatio, kParamCompAttack, kParamCompRelease, kParamCompGain,
    kParamStereoWidth, kParamCenterCancel,
    kParamConvolutionMix, kParamConvolutionGain,
    kParamSpatialBlend, kParamSpatialWidth, kParamSpatialRotation, kParamSpatialMode, kParamSpatialRear,
    kParamSpatialX, kParamSpatialY, kParamSpatialZ,
    kEffectParamCount
};
constexpr int kStreamEffectGroup = -1;
// The first DSP parameter; those before it (the stream effects) live in the
// player state.
constexpr int kFirstDspParam = kParamReverbMix;

struct EffectParamInfo {
    EffectParam number;
    const char* name;  // as spoken
    const char* unit;  // appended right after the number
    float min, max, step, def;
    int group;         // -1 stream effect, else the DSP effect number
    const char* key;   // DSP parameters: the key in section DSPParams; nullptr for the stream effects
    int decimals;      // DSP parameters: written with "%.<decimals>f"
};

// Row `number` (0 ... 37) of the table.
const EffectParamInfo& EffectParamRow(int number);
// The settings section of the DSP parameters.
inline constexpr const char* kDspParamsSection = "DSPParams";
// "ReverbMix" ... "SpatialZ" for parameters 4 ... 37; nullptr otherwise.
const char* DspParamKey(int number);
// A parameter by its table name ("EQ Bass"), its settings key ("EQBass") or
// its number ("18"); names compare without regard to case and spaces. -1
// when nothing matches.
int FindEffectParam(const std::string& text);

// A DSP effect by its name ("Stereo Width") or settings key ("StereoWidth"),
// without regard to case and spaces; -1 when nothing matches.
int FindDspEffect(const std::string& text);

// The values of one player's parameters, each at its default to begin with.
class EffectValues {
public:
    EffectValues();
    EffectValues(const EffectValues&) = delete;
    EffectValues& operator=(const EffectValues&) = delete;

    // Every parameter's value back to its default.
    void reset();
    // Stores a value as it is (the caller has clamped it); what the mixing
    // thread reads next.
    void store(int number, float value);
    // For the mixing thread too: one 32-bit read of a parameter's value (0
    // for numbers outside the table).
    float live(int number) const;

private:
    // Read by the DSP callbacks without a lock: each value is one 32-bit float.
    std::array<std::atomic<float>, kEffectParamCount> values_;
};

}  // namespace tav
