#pragma once
// What the effect keys do: the cycle the bracket keys move through, the
// adjustment commands, the toggles and their spoken texts, and setting a
// parameter, which for Volume, Pitch, Tempo and Rate goes to the player.
// UI thread only.
#include <string>
#include <vector>

#include "effects/EffectParams.h"

namespace tav {

// Every parameter back to its default; the current parameter back to 0.
void ResetEffectParameters();
// Clamps (for Volume to 1, or 4 with AllowAmplify), stores and applies at
// once: the master volume, the tempo processor's pitch and tempo, the
// stream's rate (neither on a live stream), or the DSP chain's parameter.
// A value that is not a number is ignored.
void SetEffectParam(int number, float value);
// The value now in force (0 for numbers outside the table).
float GetEffectParam(int number);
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
