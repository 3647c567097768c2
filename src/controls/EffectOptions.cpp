/*
 * Applies command-line effect options through the same player operations the keys use, and loads a
 * settings file's effect state into a player. LoadEffectSettingsFrom checks that the file reads,
 * makes it the active settings file, then reloads the settings, the stored DSP state and the
 * parameters in that order. ApplyEffectOption checks each option's value and returns an error
 * text, or an empty one on success.
 */
#include "controls/EffectOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "effects/Effects.h"
#include "controls/EffectControls.h"
#include "playback/Player.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"

namespace tav {

namespace {

bool ParseFloat(const std::string& text, float* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // The whole text must be the number. "1.5x" fails on the leftover character, and so does a
    // value out of range (errno set), "inf" or "nan".
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || !end || *end != 0 || !std::isfinite(v)) return false;
    *out = static_cast<float>(v);
    return true;
}

}  // namespace

bool LoadEffectSettingsFrom(Player& player, const std::string& path) {
    IniFile probe;
    // The probe is loaded only to prove the file can be read before the active settings file is
    // switched to it.
    if (!probe.load(path)) return false;
    UseSettingsFile(path);
    LoadSettings(player.settings(), player.state());
    std::vector<std::string> recent;  // not wanted here
    LoadDspSettings(player.effects().stored(), recent);
    ResetEffectParameters(player);
    ApplyStoredDspSettings(player);
    return true;
}

std::string ApplyEffectOption(Player& player, const std::string& option, const std::string& value) {
    Effects& fx = player.effects();
    if (option == "--set") {
        // The split is at the first '=': "Echo=0.5" gives the name "Echo" and the number text
        // "0.5".
        const size_t eq = value.find('=');
        if (eq == std::string::npos) return "--set wants NAME=VALUE, not " + value;
        const int n = FindEffectParam(value.substr(0, eq));
        if (n < 0) return "no effect parameter is called " + value.substr(0, eq);
        float v = 0.0f;
        if (!ParseFloat(value.substr(eq + 1), &v)) return "not a number: " + value.substr(eq + 1);
        SetEffectParam(player, n, v);
        return "";
    }
    if (option == "--enable") {
        const int effect = FindDspEffect(value);
        if (effect < 0) return "no effect is called " + value;
        // A reverb is heard when one is chosen: Freeverb unless --reverb says otherwise.
        if (effect == kDspReverb && fx.reverbChoice() == 0) fx.setReverbChoice(1);
        fx.setDspEnabled(effect, true);
        return "";
    }
    if (option == "--ir") {
        // Loaded once the engine runs (it decodes the file).
        fx.stored().ConvolutionIR = value;
        return "";
    }
    if (option == "--reverb") {
        float v = 0.0f;
        // Only whole numbers from 0 to 3 pass. "2.5" fails because truncating it to int changes
        // it, and "-1" fails the range check.
        if (!ParseFloat(value, &v) || v < 0 || v > 3 || v != static_cast<float>(static_cast<int>(v)))
            return "--reverb wants 0, 1, 2 or 3";
        fx.setReverbChoice(static_cast<int>(v));
        return "";
    }
    return "unknown option " + option;
}

}  // namespace tav
