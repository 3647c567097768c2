/*
 * Holds the table of effect parameters, one row each with its number, name, unit and numeric
 * fields, owning group and settings key, plus the lookups over it. Each row sits at its own
 * number, which is checked at compile time, so lookups index the table directly. FindEffectParam
 * and FindDspEffect match user text against names and keys, ignoring spaces and case. EffectValues
 * holds one atomic float per parameter, reset to the table defaults; the UI thread writes them
 * through store, and callbacks read them through live.
 */
#include "effects/EffectParams.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "effects/EffectChain.h"

namespace tav {

namespace {

// Rows in this group are the stream parameters, which Effects::setDspParam refuses.
constexpr int kStream = kStreamEffectGroup;

// The four stream rows have a null key; DspParamKey returns that null for them.
constexpr std::array<EffectParamInfo, kEffectParamCount> kTable{{
    {kParamVolume, "Volume", "%", 0, 4, 0.02f, 1, kStream, nullptr, 0},
    {kParamPitch, "Pitch", " semitones", -12, 12, 1, 0, kStream, nullptr, 0},
    {kParamTempo, "Tempo", "%", -75, 200, 5, 0, kStream, nullptr, 0},
    {kParamRate, "Rate", "x", 0.25f, 4, 0.01f, 1, kStream, nullptr, 0},
    {kParamReverbMix, "Reverb Mix", "%", 0, 100, 5, 30, kDspReverb, "ReverbMix", 2},
    {kParamReverbRoom, "Reverb Room", "%", 0, 100, 5, 50, kDspReverb, "ReverbRoom", 2},
    {kParamReverbDamp, "Reverb Damp", "%", 0, 100, 5, 50, kDspReverb, "ReverbDamp", 2},
    {kParamDx8Time, "DX8 Reverb Time", "ms", 1, 3000, 100, 1000, kDspReverb, "DX8ReverbTime", 2},
    {kParamDx8HfRatio, "DX8 HF Ratio", "", 0.001f, 0.999f, 0.1f, 0.5f, kDspReverb, "DX8ReverbHFRatio", 3},
    {kParamDx8Mix, "DX8 Reverb Mix", "dB", -96, 0, 3, -10, kDspReverb, "DX8ReverbMix", 2},
    {kParamI3dl2Room, "I3DL2 Room", "mB", -10000, 0, 500, -1000, kDspReverb, "I3DL2Room", 2},
    {kParamI3dl2Decay, "I3DL2 Decay", "s", 0.1f, 20, 0.5f, 1.49f, kDspReverb, "I3DL2DecayTime", 2},
    {kParamI3dl2Diffusion, "I3DL2 Diffusion", "%", 0, 100, 5, 100, kDspReverb, "I3DL2Diffusion", 2},
    {kParamI3dl2Density, "I3DL2 Density", "%", 0, 100, 5, 100, kDspReverb, "I3DL2Density", 2},
    {kParamEchoDelay, "Echo Delay", "ms", 10, 2000, 50, 300, kDspEcho, "EchoDelay", 2},
    {kParamEchoFeedback, "Echo Feedback", "%", 0, 90, 5, 40, kDspEcho, "EchoFeedback", 2},
    {kParamEchoMix, "Echo Mix", "%", 0, 100, 5, 30, kDspEcho, "EchoMix", 2},
    {kParamEqPreamp, "EQ Preamp", "dB", -15, 0, 1, 0, kDspEq, "EQPreamp", 2},
    {kParamEqBass, "EQ Bass", "dB", -15, 15, 1, 0, kDspEq, "EQBass", 2},
    {kParamEqMid, "EQ Mid", "dB", -15, 15, 1, 0, kDspEq, "EQMid", 2},
    {kParamEqTreble, "EQ Treble", "dB", -15, 15, 1, 0, kDspEq, "EQTreble", 2},
    {kParamCompThreshold, "Comp Threshold", "dB", -60, 0, 3, -20, kDspCompressor, "CompThreshold", 2},
    {kParamCompRatio, "Comp Ratio", ":1", 1, 20, 1, 4, kDspCompressor, "CompRatio", 2},
    {kParamCompAttack, "Comp Attack", "ms", 0.01f, 500, 10, 20, kDspCompressor, "CompAttack", 2},
    {kParamCompRelease, "Comp Release", "ms", 10, 2000, 50, 200, kDspCompressor, "CompRelease", 2},
    {kParamCompGain, "Comp Gain", "dB", -20, 20, 1, 0, kDspCompressor, "CompGain", 2},
    {kParamStereoWidth, "Stereo Width", "%", 0, 200, 10, 100, kDspStereoWidth, "StereoWidth", 2},
    {kParamCenterCancel, "Center Cancel", "%", -100, 100, 10, 0, kDspCenterCancel, "CenterCancel", 2},
    {kParamConvolutionMix, "Conv Mix", "%", 0, 100, 5, 50, kDspConvolution, "ConvolutionMix", 2},
    {kParamConvolutionGain, "Conv Gain", "dB", -20, 20, 1, 0, kDspConvolution, "ConvolutionGain", 2},
    {kParamSpatialBlend, "3D Blend", "%", 0, 100, 5, 100, kDspSpatial, "SpatialBlend", 2},
    {kParamSpatialWidth, "3D Width", " deg", 15, 90, 5, 45, kDspSpatial, "SpatialWidth", 2},
    {kParamSpatialRotation, "3D Rotation", " deg", -180, 180, 5, 0, kDspSpatial, "SpatialRotation", 2},
    {kParamSpatialMode, "3D Mode", "", 0, 1, 1, 0, kDspSpatial, "SpatialMode", 2},
    {kParamSpatialRear, "3D Rear Speaker", "", 0, 1, 1, 1, kDspSpatial, "SpatialRearCenter", 2},
    {kParamSpatialX, "3D Listener X", "", -50, 50, 1, 0, kDspSpatial, "SpatialX", 2},
    {kParamSpatialY, "3D Listener Y", "", -50, 50, 1, 0, kDspSpatial, "SpatialY", 2},
    {kParamSpatialZ, "3D Listener Z", "", -50, 50, 1, 0, kDspSpatial, "SpatialZ", 2},
}};

// Each row stands at its own number, so no list can be read against another
// by position.
constexpr bool EachRowAtItsNumber() {
    for (size_t i = 0; i < kTable.size(); ++i)
        if (kTable[i].number != static_cast<int>(i)) return false;
    return true;
}
static_assert(EachRowAtItsNumber(), "an effect parameter row is out of its place");

bool Valid(int p) { return p >= 0 && p < kEffectParamCount; }

// Drops whitespace and lowercases: "Echo Mix" and "echomix" both become "echomix".
std::string Squash(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (!std::isspace(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

}  // namespace

const EffectParamInfo& EffectParamRow(int number) {
    // Out-of-range numbers are clamped: -5 reads row 0 and 99 reads the last row, so a row always
    // comes back.
    return kTable[static_cast<size_t>(std::clamp(number, 0, kEffectParamCount - 1))];
}

const char* DspParamKey(int number) { return Valid(number) ? kTable[static_cast<size_t>(number)].key : nullptr; }

int FindEffectParam(const std::string& text) {
    // All-digit text is a parameter number. More than three digits gives -1 without parsing, so
    // "005" gives 5 but "0005" fails.
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        const long n = text.size() <= 3 ? std::strtol(text.c_str(), nullptr, 10) : -1;
        return Valid(static_cast<int>(n)) ? static_cast<int>(n) : -1;
    }
    const std::string wanted = Squash(text);
    // Text that is empty after squashing matches nothing.
    if (wanted.empty()) return -1;
    for (int n = 0; n < kEffectParamCount; ++n) {
        // Names and keys are tried row by row, and the first match in number order wins: "3d
        // blend" matches the name "3D Blend", and "spatialblend" matches its key.
        if (Squash(kTable[static_cast<size_t>(n)].name) == wanted) return n;
        if (const char* key = kTable[static_cast<size_t>(n)].key; key && Squash(key) == wanted) return n;
    }
    return -1;
}

int FindDspEffect(const std::string& text) {
    // Both spoken names and keys match: "center cancel" and "CenterCancel" both give
    // kDspCenterCancel.
    const std::string wanted = Squash(text);
    for (int i = 0; i < kDspEffectCount; ++i)
        if (wanted == Squash(DspEffectName(i)) || wanted == Squash(DspEffectKey(i))) return i;
    return -1;
}

EffectValues::EffectValues() { reset(); }

// Relaxed stores: each value is atomic on its own, with no ordering between parameters.
void EffectValues::reset() {
    for (int n = 0; n < kEffectParamCount; ++n)
        values_[static_cast<size_t>(n)].store(kTable[static_cast<size_t>(n)].def, std::memory_order_relaxed);
}

void EffectValues::store(int number, float value) {
    // Numbers out of range are ignored.
    if (Valid(number)) values_[static_cast<size_t>(number)].store(value, std::memory_order_relaxed);
}

float EffectValues::live(int number) const {
    // Numbers out of range read as 0.
    return Valid(number) ? values_[static_cast<size_t>(number)].load(std::memory_order_relaxed) : 0.0f;
}

}  // namespace tav
