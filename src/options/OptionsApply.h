#pragma once
// What OK does beyond storing the settings: the operations that put a changed
// setting into effect, in the order the dialog runs them, and the saving.
#include <functional>
#include <string>

#include "options/OptionsTable.h"

namespace tav {

struct Core;

// The program's state as the dialog shows it.
OptionsState CaptureOptionsState(const Core& core);

// The operations OK may run. The defaults (ProgramOptionsActions) are the
// player's own; tests give their own.
struct OptionsActions {
    std::function<void()> refreshTitle;
    std::function<void(int device)> switchDevice;
    // Without amplification, a volume above 100 % comes down to 100 % through
    // the volume operation (which says so).
    std::function<void()> capVolume;
    // The player's current seek unit onto an enabled one.
    std::function<void()> keepSeekUnit;
    std::function<void(bool on)> registerFileTypes;  // on: register, off: remove
    // The player's current stream effect onto an enabled one.
    std::function<void()> keepCurrentEffect;
    std::function<void(int choice)> setReverb;
    std::function<void(int mode)> setLevelling;
    std::function<void(int effect, bool on)> setDsp;
    // The convolution's response file changed (path may be empty).
    std::function<void(const std::string& path)> setImpulseResponse;
    std::function<void(int bufferMs, int updatePeriodMs)> configureOutput;
    std::function<void(bool legacy)> legacyVolumeChanged;
    std::function<void(const std::string& code)> languageChanged;
    std::function<bool()> save;
};
OptionsActions ProgramOptionsActions(Core& core);

// Makes `after` the program's state: `settings` (the preferences the program
// plays with) and the convolution's response file, then the actions for what
// differs from `before` (each changed key's SettingChange in the settings
// schema), in this order: window title, output device, volume cap, seek
// unit, file types, current stream effect, reverb, DSP effects 1 ... 5,
// convolution, 3D audio, output buffer and period (always), legacy volume,
// language; finally the save. The player state is left to the actions: no
// preference's rule is applied to it here. Returns the save's result.
bool ApplyOptionsState(AppSettings& settings, const OptionsState& before, const OptionsState& after,
                       const OptionsActions& actions);

// The Advanced tab's button: both orders back to alphabetical; spoken.
void ResetListOrders();

}  // namespace tav
