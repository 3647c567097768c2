/*
 * Moves a player's DSP state between the settings file and StoredDspSettings: the read fills the
 * effect switches, the impulse-response path, the DSP parameters and the recent files, and the
 * write puts them back. Loading reads the active settings file and marks the state loaded; the
 * save adds these sections to the general save only from then on.
 */
#include "effects/StoredDsp.h"

#include "storage/IniFile.h"
#include "storage/Settings.h"

namespace tav {

void ReadDspSettings(const IniFile& ini, StoredDspSettings& dsp, std::vector<std::string>& recent) {
    for (int i = 0; i < kDspEffectCount; ++i)
        dsp.enabled[static_cast<size_t>(i)] = ReadBool(ini, kDspEffectsSection, DspEffectKey(i), false);
    dsp.ConvolutionIR = ReadText(ini, kDspEffectsSection, kConvolutionIRKey, "", kPathChars);
    for (int n = kFirstDspParam; n < kEffectParamCount; ++n) {
        // Empty text, as for a key absent from the file, leaves the slot empty so the built-in
        // default stays.
        const std::string text = ReadText(ini, kDspParamsSection, EffectParamRow(n).key, "", kDecimalChars);
        auto& slot = dsp.params[static_cast<size_t>(n)];
        if (text.empty())
            slot.reset();
        else
            slot = ProfileDouble(text);
    }
    ReadRecentFiles(ini, recent);
}

void WriteDspSettings(IniFile& ini, const StoredDspSettings& dsp, const std::vector<std::string>& recent) {
    for (int i = 0; i < kDspEffectCount; ++i)
        ini.setString(kDspEffectsSection, DspEffectKey(i), dsp.enabled[static_cast<size_t>(i)] ? "1" : "0");
    ini.setString(kDspEffectsSection, kConvolutionIRKey, dsp.ConvolutionIR);
    for (int n = kFirstDspParam; n < kEffectParamCount; ++n) {
        const EffectParamInfo& row = EffectParamRow(n);
        // An empty slot writes nothing for its key; a set one is written with its row's number of
        // decimals.
        if (const auto& v = dsp.params[static_cast<size_t>(n)])
            ini.setString(kDspParamsSection, row.key, FormatFixed(*v, row.decimals));
    }
    WriteRecentFiles(ini, recent);
}

void LoadDspSettings(StoredDspSettings& dsp, std::vector<std::string>& recent) {
    IniFile ini;
    ini.load(ActiveSettingsPath());
    ReadDspSettings(ini, dsp, recent);
    // Only after this do saves write the DSP sections and recent files.
    dsp.loaded = true;
}

bool SaveSettings(const AppSettings& settings, const PlayerState& state, const StoredDspSettings& dsp,
                  const std::vector<std::string>& recent) {
    return SaveSettings(settings, state, [&](IniFile& ini) {
        // Until LoadDspSettings has run, the callback adds nothing of the DSP state.
        if (dsp.loaded) WriteDspSettings(ini, dsp, recent);
    });
}

}  // namespace tav
