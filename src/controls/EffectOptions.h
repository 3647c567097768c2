#pragma once
// The effect options of tavrolune-render, applied through the same
// operations the player's keys use, so what is rendered is what is heard.
#include <string>

namespace tav {

class Player;

// Reads the settings file's effect state into the player as it does at
// start-up (its settings, DSP effects and parameters). False when the file
// cannot be read.
bool LoadEffectSettingsFrom(Player& player, const std::string& path);

// option is "--set" (value NAME=VALUE: a parameter by table name, settings
// key or number), "--enable" (value an effect: Reverb, Echo, EQ, Compressor,
// StereoWidth, CenterCancel, Convolution, SpatialAudio) or "--reverb" (value
// 0 ... 3) or "--ir" (value an impulse-response file for the convolution).
// Returns an error text, empty on success.
std::string ApplyEffectOption(Player& player, const std::string& option, const std::string& value);

}  // namespace tav
