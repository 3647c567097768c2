/*
 * Changes, reads and speaks a player's effect parameters, each described by a table row giving its
 * group, range, step and name. The cycle list is rebuilt on each use from that table, the
 * stream-effect switches in the settings, and the effects' reverb choice and DSP enable flags.
 * Commands find the current parameter through FindCurrent and change its value through
 * SetEffectParam, which clamps it and routes it either to the player (Volume, Pitch, Tempo, Rate)
 * or to the effects' DSP parameters. They then speak the result through FormatEffectValue.
 */
#include "controls/EffectControls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "effects/Effects.h"
#include "i18n/Translate.h"
#include "playback/Player.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
#include "storage/PlayerState.h"

namespace tav {

namespace {

// The reverb rows of each reverb choice (1 Freeverb, 2 DX8, 3 I3DL2).
constexpr int kReverbFirst[4] = {0, kParamReverbMix, kParamDx8Time, kParamI3dl2Room};
// Both tables are indexed by reverb choice; choice 0 has the empty range 0 to -1, and
// BuildCycleList also requires choice > 0.
constexpr int kReverbLast[4] = {-1, kParamReverbDamp, kParamDx8Mix, kParamI3dl2Density};

// The preferences' switch of stream effect k (0 Volume ... 3 Rate), const or not.
bool& StreamFlag(Player& player, int k) { return player.settings().effects.*StreamEffectFlag(k); }
// Reads the settings flag through the member pointer that StreamEffectFlag(k) gives back.
bool StreamFlag(const Player& player, int k) { return player.settings().effects.*StreamEffectFlag(k); }

// Volume's upper bound depends on AllowAmplify instead of the table row, so clamps go through
// RowMax.
float VolumeMax(const Player& player) { return player.settings().playback.AllowAmplify ? 4.0f : 1.0f; }
float RowMax(const Player& player, int p) { return p == kParamVolume ? VolumeMax(player) : EffectParamRow(p).max; }

bool Valid(int p) { return p >= 0 && p < kEffectParamCount; }

void ApplyStreamParam(Player& player, int p, float v) {
    switch (p) {
        case kParamVolume: player.setVolume(v); break;
        case kParamPitch: player.setPitch(v); break;
        case kParamTempo: player.setTempo(v); break;
        case kParamRate: player.setRate(v); break;
        default: break;
    }
}

// Finds the current parameter: the first of the cycle when it is not in it.
// -1 when the cycle is empty.
int FindCurrent(Effects& fx, const std::vector<int>& list) {
    if (list.empty()) return -1;
    // Writes the fallback back into the effects, so a parameter that left the cycle stays replaced
    // after this call.
    if (std::find(list.begin(), list.end(), fx.currentParam()) == list.end()) fx.setCurrentParam(list.front());
    return fx.currentParam();
}
int FindCurrent(Player& player) { return FindCurrent(player.effects(), BuildCycleList(player)); }

bool RefusedOnLiveStream(const Player& player, int p) {
    // Tempo and rate cannot change on a live stream; the refusal is spoken here and the caller
    // only returns.
    if ((p == kParamTempo || p == kParamRate) && player.live()) {
        Speak(Translate("Not available for live streams"));
        return true;
    }
    return false;
}

// "%.0f" for whole values; a fraction keeps up to three decimals, so that
// 0.5 is not spoken as 0.
std::string SpokenNumber(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", static_cast<double>(v));
    std::string s = buf;
    // Traces: 0.5 gives "0.500", then "0.5"; 2 gives "2.000", "2.", "2"; a tiny negative value
    // gives "-0.000", "-0", then "0".
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

void SetCurrentTo(Player& player, float EffectParamInfo::*field) {
    const int p = FindCurrent(player);
    if (p < 0 || RefusedOnLiveStream(player, p)) return;
    float v = EffectParamRow(p).*field;
    // The table's maximum for Volume is replaced by VolumeMax, so Maximum reaches 4 only with
    // AllowAmplify.
    if (p == kParamVolume && field == &EffectParamInfo::max) v = VolumeMax(player);
    SetEffectParam(player, p, v);
    SpeakEffectValue(player);
}

}  // namespace

void ResetEffectParameters(Player& player) {
    player.effects().values().reset();
    player.effects().setCurrentParam(0);
}

void SetEffectParam(Player& player, int number, float value) {
    if (!Valid(number) || !std::isfinite(value)) return;
    const EffectParamInfo& row = EffectParamRow(number);
    // Example: Volume 5 without AllowAmplify becomes 1. Non-stream groups end at the DSP chain;
    // stream values are stored in the effects' values and then applied to the player.
    const float v = std::clamp(value, row.min, RowMax(player, number));
    if (row.group != kStreamEffectGroup) {
        player.effects().setDspParam(number, v);
        return;
    }
    player.effects().values().store(number, v);
    ApplyStreamParam(player, number, v);
}

float GetEffectParam(const Player& player, int number) {
    if (!Valid(number)) return 0.0f;
    const PlayerState& pb = player.state();
    // Stream parameters are read from the player's state, the rest from the effects' live values.
    switch (number) {
        case kParamVolume: return pb.Volume;
        case kParamPitch: return pb.Pitch;
        case kParamTempo: return pb.Tempo;
        case kParamRate: return pb.Rate;
        default: return player.effects().values().live(number);
    }
}

std::vector<int> BuildCycleList(const Player& player) {
    const Effects& fx = player.effects();
    std::vector<int> list;
    const int choice = fx.reverbChoice();
    for (int n = 0; n < kEffectParamCount; ++n) {
        const int group = EffectParamRow(n).group;
        bool in = false;
        // Stream parameters are in by their settings switch, reverb rows only within the chosen
        // reverb's range, and other groups by their DSP enable flag.
        if (group == kStreamEffectGroup)
            in = StreamFlag(player, n);
        else if (group == kDspReverb)
            in = choice > 0 && n >= kReverbFirst[choice] && n <= kReverbLast[choice];
        else
            in = fx.isDspEnabled(group);
        if (in) list.push_back(n);
    }
    return list;
}

int CurrentEffectParam(Player& player) { return FindCurrent(player); }

void MoveInCycle(Player& player, int direction) {
    const std::vector<int> list = BuildCycleList(player);
    if (list.empty()) {
        Speak(Translate("No parameters available"));
        return;
    }
    const auto at = std::find(list.begin(), list.end(), player.effects().currentParam());
    // A current parameter outside the list counts as index 0; the clamp stops at either end
    // without wrapping, so +1 on the last entry stays there.
    const int i = at == list.end() ? 0 : static_cast<int>(at - list.begin());
    player.effects().setCurrentParam(
        list[static_cast<size_t>(std::clamp(i + direction, 0, static_cast<int>(list.size()) - 1))]);
    SpeakEffectValue(player);
}

void AdjustCurrent(Player& player, int direction) {
    const int p = FindCurrent(player);
    if (p < 0 || RefusedOnLiveStream(player, p)) return;
    const EffectParamInfo& row = EffectParamRow(p);
    const AppSettings& settings = player.settings();
    // Volume steps by the user's VolumeStep setting, every other row by its table step.
    const float step = p == kParamVolume ? settings.playback.VolumeStep : row.step;
    const float max = RowMax(player, p);
    float v = GetEffectParam(player, p);
    if (p == kParamRate && settings.effects.RateStepMode == 1) {
        // One semitone is 2^(1/12), about 1.0594631, so a rate of 1.0 goes to about 1.0595 up or
        // 0.9439 down.
        constexpr float kSemitone = 1.0594631f;
        v = direction > 0 ? v * kSemitone : v / kSemitone;
        v = std::clamp(v, row.min, max);
    } else {
        v += static_cast<float>(direction) * step;
        // Rotation wraps by the span, so stepping past one end comes back in from the other: with
        // a range of 0 to 360 and step 10, 360 + 10 gives 10, and 0 - 10 gives 350.
        if (p == kParamSpatialRotation) {
            while (v > max) v -= max - row.min;
            while (v < row.min) v += max - row.min;
        } else if (p == kParamSpatialMode || p == kParamSpatialRear) {
            // Mode and rear are on/off rows; the period adds one step so the values cycle: for 0
            // to 1 with step 1 the period is 2, so 1 + 1 gives 0 and 0 - 1 gives 1.
            const float period = max - row.min + row.step;
            while (v > max) v -= period;
            while (v < row.min) v += period;
        } else {
            v = std::clamp(v, row.min, max);
        }
    }
    SetEffectParam(player, p, v);
    SpeakEffectValue(player);
}

void ResetCurrentToDefault(Player& player) { SetCurrentTo(player, &EffectParamInfo::def); }
void SetCurrentToMinimum(Player& player) { SetCurrentTo(player, &EffectParamInfo::min); }
void SetCurrentToMaximum(Player& player) { SetCurrentTo(player, &EffectParamInfo::max); }

std::string FormatEffectValue(int number, float v) {
    if (!Valid(number)) return "";
    const EffectParamInfo& row = EffectParamRow(number);
    char text[64];
    switch (number) {
        case kParamVolume:
            // Volume is spoken as a percentage rounded to the nearest whole: 0.8 gives 80.
            std::snprintf(text, sizeof text, "%s %d%s", row.name, static_cast<int>(v * 100.0f + 0.5f), row.unit);
            break;
        // These rows print with %+.0f, a sign on every value and whole numbers only, so 3 reads as
        // +3.
        case kParamPitch:
        case kParamEqBass:
        case kParamEqMid:
        case kParamEqTreble:
            // A value that rounds to zero is "+0", never "-0".
            std::snprintf(text, sizeof text, "%s %+.0f%s", row.name,
                          std::fabs(v) < 0.5f ? 0.0 : static_cast<double>(v), row.unit);
            break;
        case kParamRate:
            std::snprintf(text, sizeof text, "%s %.2f%s", row.name, static_cast<double>(v), row.unit);
            break;
        case kParamSpatialMode:
            // Values from 0.5 up read as the second choice, matching the 0 and 1 that
            // AdjustCurrent produces.
            std::snprintf(text, sizeof text, "3D Mode: %s", v >= 0.5f ? "5.1 Surround" : "Binaural");
            break;
        case kParamSpatialRear:
            std::snprintf(text, sizeof text, "3D Rear Speaker: %s", v >= 0.5f ? "On" : "Off");
            break;
        default: std::snprintf(text, sizeof text, "%s %s%s", row.name, SpokenNumber(v).c_str(), row.unit); break;
    }
    return text;
}

void SpeakEffectValue(Player& player) {
    if (!player.settings().speech.Effect) return;
    const int p = FindCurrent(player);
    if (p < 0) return;
    Speak(FormatEffectValue(p, GetEffectParam(player, p)));
}

bool StreamEffectEnabled(const Player& player, int k) {
    return k >= 0 && k < kStreamEffectCount && StreamFlag(player, k);
}

void SetStreamEffectEnabled(Player& player, int k, bool on) {
    if (k >= 0 && k < kStreamEffectCount) StreamFlag(player, k) = on;
}

void ToggleStreamEffect(Player& player, int k) {
    if (k < 0 || k >= kStreamEffectCount) return;
    bool& flag = StreamFlag(player, k);
    flag = !flag;
    Speak(std::string(EffectParamRow(k).name) + (flag ? " enabled" : " disabled"));
}

void NextReverbChoice(Player& player) {
    static const char* const kNames[4] = {"Off", "Freeverb", "DX8 Reverb", "I3DL2 Reverb"};
    Effects& fx = player.effects();
    // Steps Off, Freeverb, DX8, I3DL2 and back to Off.
    const int choice = (fx.reverbChoice() + 1) % 4;
    fx.setReverbChoice(choice);
    Speak(std::string("Reverb: ") + kNames[choice]);
}

void ToggleDspEffect(Player& player, int effect) {
    // Effect 0 and numbers from kDspEffectCount up are ignored.
    if (effect < 1 || effect >= kDspEffectCount) return;
    Effects& fx = player.effects();
    fx.setDspEnabled(effect, !fx.isDspEnabled(effect));
    Speak(std::string(DspEffectName(effect)) + (fx.isDspEnabled(effect) ? " enabled" : " disabled"));
}

void ApplyStoredDspSettings(Player& player) {
    Effects& fx = player.effects();
    StoredDspSettings& stored = fx.stored();
    const auto enabled = stored.enabled;
    const auto params = stored.params;  // copies: applying writes back into them
    // The response first, so that a convolution attached now already has it.
    if (!stored.ConvolutionIR.empty()) fx.convolution().load(stored.ConvolutionIR);
    for (int i = 0; i < kDspEffectCount; ++i) fx.setDspEnabled(i, enabled[static_cast<size_t>(i)]);
    // Only stored entries that hold a value are applied, clamped by SetEffectParam; entries
    // without one keep their current values.
    for (int n = kFirstDspParam; n < kEffectParamCount; ++n)
        if (const auto& v = params[static_cast<size_t>(n)]) SetEffectParam(player, n, static_cast<float>(*v));
    // Every parameter is written back at the next save, defaults included.
    for (int n = kFirstDspParam; n < kEffectParamCount; ++n)
        stored.params[static_cast<size_t>(n)] = fx.values().live(n);
}

}  // namespace tav
