#pragma once
// The numbered effect parameters (0 Volume, 1 Pitch, 2 Tempo, 3 Rate, 4 ...
// 37 the parameters of the DSP effects), the cycle the bracket keys move
// through, the adjustment commands and their spoken texts. UI thread only,
// except LiveEffectParam, which the mixing thread reads.
#include <string>
#include <vector>

namespace tav {

constexpr int kEffectParamCount = 38;
constexpr int kStreamEffectGroup = -1;

struct EffectParamInfo {
    const char* name;  // as spoken
    const char* unit;  // appended right after the number
    float min, max, step, def;
    int group;         // -1 stream effect, else the DSP effect number
};

// Row `number` (0 ... 37) of the table.
const EffectParamInfo& EffectParamRow(int number);
// A parameter by its table name ("EQ Bass"), its settings key ("EQBass") or
// its number ("18"); names compare without regard to case and spaces. -1
// when nothing matches.
int FindEffectParam(const std::string& text);

// A DSP effect by its name ("Stereo Width") or settings key ("StereoWidth"),
// without regard to case and spaces; -1 when nothing matches.
int FindDspEffect(const std::string& text);

// Every parameter back to its default; the current parameter back to 0.
void ResetEffectParameters();
// Clamps (for Volume to 1, or 4 with AllowAmplify), stores and applies at
// once: the master volume, the tempo processor's pitch and tempo, the
// stream's rate (neither on a live stream), or the DSP chain's parameter.
// A value that is not a number is ignored.
void SetEffectParam(int number, float value);
// The value now in force (0 for numbers outside the table).
float GetEffectParam(int number);
// For the mixing thread: one 32-bit read of a DSP parameter's value.
float LiveEffectParam(int number);

// The parameter numbers the bracket keys visit, in table order.
std::vector<int> BuildCycleList();
// The current parameter as the commands find it (the first of the cycle
// when the current one has left it); -1 when the cycle is empty.
int CurrentEffectParam();

void MoveInCycle(int direction);          // commands 230 (-1), 231 (+1)
void AdjustCurrent(int direction);        // commands 232 (+1), 233 (-1)
void ResetCurrentToDefault();             // 234
void SetCurrentToMinimum();               // 235
void SetCurrentToMaximum();               // 236
void ToggleStreamEffect(int k);           // 240 ... 243: Volume, Pitch, Tempo, Rate
void NextReverbChoice();                  // 244
void ToggleDspEffect(int effect);         // 245 ... 249, 252, 251: effects 1 ... 7

// The spoken text of a parameter at a value ("Volume 80%", "Pitch +3 semitones").
std::string FormatEffectValue(int number, float value);
// Speaks the current parameter when Speech/Effect is on.
void SpeakEffectValue();

bool StreamEffectEnabled(int k);
void SetStreamEffectEnabled(int k, bool on);

// Start-up, after the settings file's DSP sections were read: every stored
// enable flag through SetDspEnabled, every stored parameter through
// SetEffectParam.
void ApplyStoredDspSettings();

}  // namespace tav
