#pragma once
// What the effect keys do: the cycle the bracket keys move through, the
// adjustment commands, the toggles and their spoken texts, and setting a
// parameter, which for Volume, Pitch, Tempo and Rate goes to the player.
// Each works on the player it is given: its settings and its effects. UI
// thread only.
#include <string>
#include <vector>

#include "effects/EffectParams.h"

namespace tav {

class Player;

// Every parameter back to its default; the current parameter back to 0.
void ResetEffectParameters(Player& player);
// Clamps (for Volume to 1, or 4 with AllowAmplify), stores and applies at
// once: the master volume, the tempo processor's pitch and tempo, the
// stream's rate (neither on a live stream), or the DSP chain's parameter.
// A value that is not a number is ignored.
void SetEffectParam(Player& player, int number, float value);
// The value now in force (0 for numbers outside the table).
float GetEffectParam(const Player& player, int number);
// The parameter numbers the bracket keys visit, in table order.
std::vector<int> BuildCycleList(const Player& player);
// The current parameter as the commands find it (the first of the cycle
// when the current one has left it); -1 when the cycle is empty.
int CurrentEffectParam(Player& player);

void MoveInCycle(Player& player, int direction);    // commands 230 (-1), 231 (+1)
void AdjustCurrent(Player& player, int direction);  // commands 232 (+1), 233 (-1)
void ResetCurrentToDefault(Player& player);         // 234
void SetCurrentToMinimum(Player& player);           // 235
void SetCurrentToMaximum(Player& player);           // 236
void ToggleStreamEffect(Player& player, int k);     // 240 ... 243: Volume, Pitch, Tempo, Rate
void NextReverbChoice(Player& player);              // 244
void ToggleDspEffect(Player& player, int effect);   // 245 ... 249, 252, 251: effects 1 ... 7

// The spoken text of a parameter at a value ("Volume 80%", "Pitch +3 semitones").
std::string FormatEffectValue(int number, float value);
// Speaks the current parameter when Speech/Effect is on.
void SpeakEffectValue(Player& player);

bool StreamEffectEnabled(const Player& player, int k);
void SetStreamEffectEnabled(Player& player, int k, bool on);

// Start-up, after the settings file's DSP sections were read into the
// player's effects: every stored enable flag through setDspEnabled, every
// stored parameter through SetEffectParam.
void ApplyStoredDspSettings(Player& player);

}  // namespace tav
