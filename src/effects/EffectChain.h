#pragma once
// The DSP effects of the chain on the played stream, by number and name.
// The chain itself, with the state it works on, is effects/Effects.h.

namespace tav {

enum DspEffect : int {
    kDspReverb = 0,
    kDspEcho = 1,
    kDspEq = 2,
    kDspCompressor = 3,
    kDspStereoWidth = 4,
    kDspCenterCancel = 5,
    kDspConvolution = 6,
    kDspSpatial = 7,
};
constexpr int kDspEffectCount = 8;

// "Reverb", "Echo", "EQ", "Compressor", "Stereo Width", "Center Cancel",
// "Convolution", "3D Audio".
const char* DspEffectName(int effect);
// The settings section of the DSP effects' switches and the impulse response.
inline constexpr const char* kDspEffectsSection = "DSPEffects";
// The key of the impulse-response file in that section.
inline constexpr const char* kConvolutionIRKey = "ConvolutionIR";
// Each effect's switch in that section: "Reverb", "Echo", "EQ", "Compressor",
// "StereoWidth", "CenterCancel", "Convolution", "SpatialAudio"; nullptr
// outside 0 ... 7.
const char* DspEffectKey(int effect);

}  // namespace tav
