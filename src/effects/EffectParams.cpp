#include "effects/EffectParams.h"

#include "effects/Convolution.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "effects/Convolution.h"
#include "effects/EffectChain.h"
#include "i18n/Translate.h"
#include "platform/Ui.h"
#include "playback/Player.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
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

enum : int {
    kVolume = 0, kPitch = 1, kTempo = 2, kRate = 3,
    kHfRatio = 8, kEqBass = 18, kEqMid = 19, kEqTreble = 20,
    kRotation = 32, kMode = 33, kRearSpeaker = 34,
};

// The reverb rows of each reverb choice (1 Freeverb, 2 DX8, 3 I3DL2).
constexpr int kReverbFirst[4] = {0, 4, 7, 10};
constexpr int kReverbLast[4] = {-1, 6, 9, 13};

// Read by the DSP callbacks without a lock: each value is one 32-bit float.
std::array<std::atomic<float>, kEffectParamCount> gParams;
int gCurrent = 0;

bool& StreamFlag(int k) {
    auto& e = Settings().effects;
    switch (k) {
        case 1: return e.Pitch;
        case 2: return e.Tempo;
        case 3: return e.Rate;
        default: return e.Volume;
    }
}

float VolumeMax() { return Settings().playback.AllowAmplify ? 4.0f : 1.0f; }
float RowMax(int p) { return p == kVolume ? VolumeMax() : kTable[static_cast<size_t>(p)].max; }

bool Valid(int p) { return p >= 0 && p < kEffectParamCount; }

bool LiveStream() { return Session().isLive; }

void ApplyStreamParam(int p, float v) {
    Player& player = ThePlayer();
    switch (p) {
        case kVolume: player.setVolume(v); break;
        case kPitch: player.setPitch(v); break;
        case kTempo: player.setTempo(v); break;
        case kRate: player.setRate(v); break;
        default: break;
    }
}

// Finds the current parameter: the first of the cycle when it is not in it.
// -1 when the cycle is empty.
int FindCurrent(const std::vector<int>& list) {
    if (list.empty()) return -1;
    if (std::find(list.begin(), list.end(), gCurrent) == list.end()) gCurrent = list.front();
    return gCurrent;
}

bool RefusedOnLiveStream(int p) {
    if ((p == kTempo || p == kRate) && LiveStream()) {
        Speak(Translate("Not available for live streams"));
        return true;
    }
    return false;
}

// "%.0f" for whole values; a fraction keeps up to three decimals, so that
// 0.5 is not spoken as 0.
std::string Number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
    std::string s = buf;
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

std::string Squash(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (!std::isspace(c)) out += static_cast<char>(std::tolower(c));
    return out;
}

void SetCurrentTo(float EffectParamInfo::*field) {
    const int p = FindCurrent(BuildCycleList());
    if (p < 0 || RefusedOnLiveStream(p)) return;
    float v = kTable[static_cast<size_t>(p)].*field;
    if (p == kVolume && field == &EffectParamInfo::max) v = VolumeMax();
    SetEffectParam(p, v);
    SpeakEffectValue();
}

struct DefaultsAtStart {
    DefaultsAtStart() { ResetEffectParameters(); }
} gDefaultsAtStart;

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

void ResetEffectParameters() {
    for (int n = 0; n < kEffectParamCount; ++n)
        gParams[static_cast<size_t>(n)].store(kTable[static_cast<size_t>(n)].def, std::memory_order_relaxed);
    gCurrent = 0;
}

void SetEffectParam(int number, float value) {
    if (!Valid(number) || !std::isfinite(value)) return;
    const EffectParamInfo& row = kTable[static_cast<size_t>(number)];
    const float v = std::clamp(value, row.min, RowMax(number));
    gParams[static_cast<size_t>(number)].store(v, std::memory_order_relaxed);
    if (row.group == kStreamEffectGroup) {
        ApplyStreamParam(number, v);
        return;
    }
    StoredDsp().params[static_cast<size_t>(number)] = v;
    ApplyEffectParam(number, v);
}

float GetEffectParam(int number) {
    if (!Valid(number)) return 0.0f;
    const auto& pb = Settings().playback;
    switch (number) {
        case kVolume: return pb.Volume;
        case kPitch: return pb.Pitch;
        case kTempo: return pb.Tempo;
        case kRate: return pb.Rate;
        default: return gParams[static_cast<size_t>(number)].load(std::memory_order_relaxed);
    }
}

float LiveEffectParam(int number) {
    return Valid(number) ? gParams[static_cast<size_t>(number)].load(std::memory_order_relaxed) : 0.0f;
}

std::vector<int> BuildCycleList() {
    std::vector<int> list;
    const int choice = ReverbChoice();
    for (int n = 0; n < kEffectParamCount; ++n) {
        const int group = kTable[static_cast<size_t>(n)].group;
        bool in = false;
        if (group == kStreamEffectGroup)
            in = StreamFlag(n);
        else if (group == kDspReverb)
            in = choice > 0 && n >= kReverbFirst[choice] && n <= kReverbLast[choice];
        else
            in = IsDspEnabled(group);
        if (in) list.push_back(n);
    }
    return list;
}

int CurrentEffectParam() { return FindCurrent(BuildCycleList()); }

void MoveInCycle(int direction) {
    const std::vector<int> list = BuildCycleList();
    if (list.empty()) {
        Speak(Translate("No parameters available"));
        return;
    }
    const auto at = std::find(list.begin(), list.end(), gCurrent);
    const int i = at == list.end() ? 0 : static_cast<int>(at - list.begin());
    gCurrent = list[static_cast<size_t>(std::clamp(i + direction, 0, static_cast<int>(list.size()) - 1))];
    SpeakEffectValue();
}

void AdjustCurrent(int direction) {
    const int p = FindCurrent(BuildCycleList());
    if (p < 0 || RefusedOnLiveStream(p)) return;
    const EffectParamInfo& row = kTable[static_cast<size_t>(p)];
    const float step = p == kVolume ? Settings().playback.VolumeStep : row.step;
    const float max = RowMax(p);
    float v = GetEffectParam(p);
    if (p == kRate && Settings().effects.RateStepMode == 1) {
        constexpr float kSemitone = 1.0594631f;
        v = direction > 0 ? v * kSemitone : v / kSemitone;
        v = std::clamp(v, row.min, max);
    } else {
        v += static_cast<float>(direction) * step;
        if (p == kRotation) {
            while (v > max) v -= max - row.min;
            while (v < row.min) v += max - row.min;
        } else if (p == kMode || p == kRearSpeaker) {
            const float period = max - row.min + row.step;
            while (v > max) v -= period;
            while (v < row.min) v += period;
        } else {
            v = std::clamp(v, row.min, max);
        }
    }
    SetEffectParam(p, v);
    SpeakEffectValue();
}

void ResetCurrentToDefault() { SetCurrentTo(&EffectParamInfo::def); }
void SetCurrentToMinimum() { SetCurrentTo(&EffectParamInfo::min); }
void SetCurrentToMaximum() { SetCurrentTo(&EffectParamInfo::max); }

std::string FormatEffectValue(int number, float v) {
    if (!Valid(number)) return "";
    const EffectParamInfo& row = kTable[static_cast<size_t>(number)];
    char text[64];
    switch (number) {
        case kVolume:
            std::snprintf(text, sizeof text, "%s %d%s", row.name, static_cast<int>(v * 100.0f + 0.5f), row.unit);
            break;
        case kPitch:
        case kEqBass:
        case kEqMid:
        case kEqTreble:
            // A value that rounds to zero is "+0", never "-0".
            std::snprintf(text, sizeof text, "%s %+.0f%s", row.name,
                          std::fabs(v) < 0.5f ? 0.0 : static_cast<double>(v), row.unit);
            break;
        case kRate: std::snprintf(text, sizeof text, "%s %.2f%s", row.name, static_cast<double>(v), row.unit); break;
        case kMode: std::snprintf(text, sizeof text, "3D Mode: %s", v >= 0.5f ? "5.1 Surround" : "Binaural"); break;
        case kRearSpeaker: std::snprintf(text, sizeof text, "3D Rear Speaker: %s", v >= 0.5f ? "On" : "Off"); break;
        default: std::snprintf(text, sizeof text, "%s %s%s", row.name, Number(v).c_str(), row.unit); break;
    }
    return text;
}

void SpeakEffectValue() {
    if (!Settings().speech.Effect) return;
    const int p = FindCurrent(BuildCycleList());
    if (p < 0) return;
    Speak(FormatEffectValue(p, GetEffectParam(p)));
}

bool StreamEffectEnabled(int k) { return k >= 0 && k <= 3 && StreamFlag(k); }

void SetStreamEffectEnabled(int k, bool on) {
    if (k >= 0 && k <= 3) StreamFlag(k) = on;
}

void ToggleStreamEffect(int k) {
    if (k < 0 || k > 3) return;
    bool& flag = StreamFlag(k);
    flag = !flag;
    Speak(std::string(kTable[static_cast<size_t>(k)].name) + (flag ? " enabled" : " disabled"));
}

void NextReverbChoice() {
    static const char* const kNames[4] = {"Off", "Freeverb", "DX8 Reverb", "I3DL2 Reverb"};
    const int choice = (ReverbChoice() + 1) % 4;
    SetReverbChoice(choice);
    Speak(std::string("Reverb: ") + kNames[choice]);
}

void ToggleDspEffect(int effect) {
    if (effect < 1 || effect >= kDspEffectCount) return;
    SetDspEnabled(effect, !IsDspEnabled(effect));
    Speak(std::string(DspEffectName(effect)) + (IsDspEnabled(effect) ? " enabled" : " disabled"));
}

void ApplyStoredDspSettings() {
    const StoredDspSettings& stored = StoredDsp();
    const auto enabled = stored.enabled;
    const auto params = stored.params;  // copies: applying writes back into them
    // The response first, so that a convolution attached now already has it.
    if (!stored.ConvolutionIR.empty()) LoadImpulseResponse(stored.ConvolutionIR);
    for (int i = 0; i < kDspEffectCount; ++i) SetDspEnabled(i, enabled[static_cast<size_t>(i)]);
    for (int n = StoredDspSettings::kFirstParam; n < kEffectParamCount; ++n)
        if (const auto& v = params[static_cast<size_t>(n)]) SetEffectParam(n, static_cast<float>(*v));
    // Every parameter is written back at the next save, defaults included.
    for (int n = StoredDspSettings::kFirstParam; n < kEffectParamCount; ++n)
        StoredDsp().params[static_cast<size_t>(n)] = LiveEffectParam(n);
}

}  // namespace tav
