#include "effects/EffectParams.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "effects/EffectChain.h"
#include "storage/Settings.h"

namespace tav {

namespace {

constexpr std::array<EffectParamInfo, kEffectParamCount> kTable{{
    {"Volume", "%", 0, 4, 0.02f, 1, -1},
    {"Pitch", " semitones", -12, 12, 1, 0, -1},
    {"Tempo", "%", -75, 200, 5, 0, -1},
    {"Rate", "x", 0.25f, 4, 0.01f, 1, -1},
    {"Reverb Mix", "%", 0, 100, 5, 30, 0},
    {"Reverb Room", "%", 0, 100, 5, 50, 0},
    {"Reverb Damp", "%", 0, 100, 5, 50, 0},
    {"DX8 Reverb Time", "ms", 1, 3000, 100, 1000, 0},
    {"DX8 HF Ratio", "", 0.001f, 0.999f, 0.1f, 0.5f, 0},
    {"DX8 Reverb Mix", "dB", -96, 0, 3, -10, 0},
    {"I3DL2 Room", "mB", -10000, 0, 500, -1000, 0},
    {"I3DL2 Decay", "s", 0.1f, 20, 0.5f, 1.49f, 0},
    {"I3DL2 Diffusion", "%", 0, 100, 5, 100, 0},
    {"I3DL2 Density", "%", 0, 100, 5, 100, 0},
    {"Echo Delay", "ms", 10, 2000, 50, 300, 1},
    {"Echo Feedback", "%", 0, 90, 5, 40, 1},
    {"Echo Mix", "%", 0, 100, 5, 30, 1},
    {"EQ Preamp", "dB", -15, 0, 1, 0, 2},
    {"EQ Bass", "dB", -15, 15, 1, 0, 2},
    {"EQ Mid", "dB", -15, 15, 1, 0, 2},
    {"EQ Treble", "dB", -15, 15, 1, 0, 2},
    {"Comp Threshold", "dB", -60, 0, 3, -20, 3},
    {"Comp Ratio", ":1", 1, 20, 1, 4, 3},
    {"Comp Attack", "ms", 0.01f, 500, 10, 20, 3},
    {"Comp Release", "ms", 10, 2000, 50, 200, 3},
    {"Comp Gain", "dB", -20, 20, 1, 0, 3},
    {"Stereo Width", "%", 0, 200, 10, 100, 4},
    {"Center Cancel", "%", -100, 100, 10, 0, 5},
    {"Conv Mix", "%", 0, 100, 5, 50, 6},
    {"Conv Gain", "dB", -20, 20, 1, 0, 6},
    {"3D Blend", "%", 0, 100, 5, 100, 7},
    {"3D Width", " deg", 15, 90, 5, 45, 7},
    {"3D Rotation", " deg", -180, 180, 5, 0, 7},
    {"3D Mode", "", 0, 1, 1, 0, 7},
    {"3D Rear Speaker", "", 0, 1, 1, 1, 7},
    {"3D Listener X", "", -50, 50, 1, 0, 7},
    {"3D Listener Y", "", -50, 50, 1, 0, 7},
    {"3D Listener Z", "", -50, 50, 1, 0, 7},
}};

bool Valid(int p) { return p >= 0 && p < kEffectParamCount; }

std::string Squash(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (!std::isspace(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

}  // namespace

const EffectParamInfo& EffectParamRow(int number) {
    return kTable[static_cast<size_t>(std::clamp(number, 0, kEffectParamCount - 1))];
}

int FindEffectParam(const std::string& text) {
    if (!text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        const long n = text.size() <= 3 ? std::strtol(text.c_str(), nullptr, 10) : -1;
        return Valid(static_cast<int>(n)) ? static_cast<int>(n) : -1;
    }
    const std::string wanted = Squash(text);
    if (wanted.empty()) return -1;
    for (int n = 0; n < kEffectParamCount; ++n) {
        if (Squash(kTable[static_cast<size_t>(n)].name) == wanted) return n;
        if (const char* key = DspParamKey(n); key && Squash(key) == wanted) return n;
    }
    return -1;
}

int FindDspEffect(const std::string& text) {
    const std::string wanted = Squash(text);
    for (int i = 0; i < kDspEffectCount; ++i)
        if (wanted == Squash(DspEffectName(i)) || wanted == Squash(DspEffectKey(i))) return i;
    return -1;
}

EffectValues::EffectValues() { reset(); }

void EffectValues::reset() {
    for (int n = 0; n < kEffectParamCount; ++n)
        values_[static_cast<size_t>(n)].store(kTable[static_cast<size_t>(n)].def, std::memory_order_relaxed);
}

void EffectValues::store(int number, float value) {
    if (Valid(number)) values_[static_cast<size_t>(number)].store(value, std::memory_order_relaxed);
}

float EffectValues::live(int number) const {
    return Valid(number) ? values_[static_cast<size_t>(number)].load(std::memory_order_relaxed) : 0.0f;
}

}  // namespace tav
