#pragma once
// The settings file's DSP sections as a player's effects keep them:
// DSPEffects (each effect's switch, by the key of its row of the DSP effect
// table, and the impulse-response file) and DSPParams (each DSP parameter, by
// the key its row of the parameter table names). They are read, with the
// recent files, once the effects exist, and written with every save of the
// settings. UI thread only.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "effects/EffectChain.h"
#include "effects/EffectParams.h"
#include "storage/AppSettings.h"
#include "storage/PlayerState.h"

namespace tav {

class IniFile;

struct StoredDspSettings {
    // Set by LoadDspSettings. Before that SaveSettings leaves DSPEffects,
    // DSPParams and RecentFiles as the file has them, so a save made before
    // the main window exists cannot wipe them.
    bool loaded = false;
    std::array<bool, kDspEffectCount> enabled{};
    std::string ConvolutionIR;
    // By parameter number; empty = not in the file (the built-in default
    // stays). The stream effects (before kFirstDspParam) are never kept here.
    std::array<std::optional<double>, kEffectParamCount> params;
};

void ReadDspSettings(const IniFile& ini, StoredDspSettings& dsp, std::vector<std::string>& recent);
void WriteDspSettings(IniFile& ini, const StoredDspSettings& dsp, const std::vector<std::string>& recent);
// Reads DSPEffects, ConvolutionIR and DSPParams into dsp (and marks it
// loaded) and the recent files into recent (non-empty values, at most ten).
void LoadDspSettings(StoredDspSettings& dsp, std::vector<std::string>& recent);

// Writes the preferences, the player state, the stored DSP state and the
// recent files (the last two once the DSP state is loaded) in one save.
// False (and a line in the log) when the file cannot be written; the old
// file stays.
bool SaveSettings(const AppSettings& settings, const PlayerState& state, const StoredDspSettings& dsp,
                  const std::vector<std::string>& recent);

}  // namespace tav
