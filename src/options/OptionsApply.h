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
    std::function<void(float volume)> applyVolume;
    std::function<void(bool on)> registerFileTypes;  // on: register, off: remove
    std::function<void(int choice)> setReverb;
    std::function<void(int effect, bool on)> setDsp;
    // The convolution's response file changed (path may be empty).
    std::function<void(const std::string& path)> setImpulseResponse;
    std::function<void(int bufferMs, int updatePeriodMs)> configureOutput;
    std::function<void(bool legacy)> legacyVolumeChanged;
    std::function<void(const std::string& code)> languageChanged;
    std::function<bool()> save;
};
OptionsActions ProgramOptionsActions(Core& core);

// Makes `after` the program's state: `settings` (the record the program
// plays with) and the convolution's response file, then the actions for what
// differs from `before`, in this order: window title, output device, volume
// cap, file types, reverb, DSP effects 1 ... 5, convolution, 3D audio, output
// buffer and period (always), legacy volume, language; finally the save.
// Returns the save's result.
bool ApplyOptionsState(AppSettings& settings, const OptionsState& before, const OptionsState& after,
                       const OptionsActions& actions);

// The Advanced tab's button: both orders back to alphabetical; spoken.
void ResetListOrders();

}  // namespace tav
