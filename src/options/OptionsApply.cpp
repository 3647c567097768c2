/*
 * Connects the options dialog to the running player. CaptureOptionsState takes the settings plus
 * the effect and device state the player holds itself, and ProgramOptionsActions binds each apply
 * operation to the core. ApplyOptionsState copies the new settings in, uses the settings schema to
 * work out which kinds of change occurred, and runs the matching actions in a fixed order before
 * saving. Actions are plain std::function members, so any one may be left empty and is then
 * skipped.
 */
#include "options/OptionsApply.h"

#include <set>

#include "commands/Command.h"
#include "filetypes/FileTypes.h"
#include "effects/Effects.h"
#include "i18n/Translate.h"
#include "platform/Ui.h"
#include "controls/Volume.h"
#include "playlist/Core.h"
#include "playlist/PlaylistState.h"
#include "playback/engine/Engine.h"
#include "speech/AnnouncementQueue.h"
#include "storage/Database.h"
#include "storage/PlayerState.h"
#include "storage/Settings.h"
#include "storage/SettingsSchema.h"

namespace tav {

OptionsState CaptureOptionsState(const Core& core) {
    OptionsState s;
    const Effects& fx = core.player.effects();
    s.settings = core.settings;
    // The reverb choice comes from the live effects, not the settings copy, so the dialog shows
    // what is playing.
    s.settings.effects.ReverbAlgorithm = fx.reverbChoice();
    for (int i = 0; i < kDspEffectCount; ++i) s.dsp[static_cast<size_t>(i)] = fx.dspFlag(i);
    for (const DeviceMenuItem& d : DeviceMenuItems(core.player))
        if (d.checked) s.device = d.command - Id(Command::DeviceFirst);
    s.convolutionIR = fx.stored().ConvolutionIR;
    return s;
}

OptionsActions ProgramOptionsActions(Core& core) {
    OptionsActions a;
    // Every action captures core by reference, so the actions must not outlive it.
    a.refreshTitle = [&core] { core.player.notifyTrackChanged(); };
    a.switchDevice = [&core](int device) { SwitchToDevice(core, device); };
    a.capVolume = [&core] {
        // Reads core.settings, which ApplyOptionsState has already overwritten, so the new
        // AllowAmplify decides.
        if (!core.settings.playback.AllowAmplify && core.player.state().Volume > 1.0f) SetVolume(core.player, 1.0f);
    };
    a.keepSeekUnit = [&core] { KeepSeekUnitEnabled(core.player.state(), core.settings); };
    a.keepCurrentEffect = [&core] { KeepCurrentEffectEnabled(core.player.state(), core.settings); };
    a.registerFileTypes = [](bool on) {
        if (on) RegisterAllFileTypes();
        else UnregisterAllFileTypes();
    };
    a.setReverb = [&core](int choice) { core.player.effects().setReverbChoice(choice); };
    a.setLevelling = [&core](int mode) { core.player.setLevelling(mode); };
    a.setDsp = [&core](int effect, bool on) { core.player.effects().setDspEnabled(effect, on); };
    a.setImpulseResponse = [&core](const std::string& path) {
        Effects& fx = core.player.effects();
        fx.stored().ConvolutionIR = path;
        // An empty path is stored but no load is attempted.
        if (!path.empty()) fx.convolution().load(path);
    };
    a.configureOutput = [](int bufferMs, int periodMs) {
        engine::SetConfig(engine::Config::BufferMs, bufferMs);
        engine::SetConfig(engine::Config::UpdatePeriodMs, periodMs);
    };
    a.legacyVolumeChanged = [&core](bool legacy) {
        const PlaybackSession& s = core.player.session();
        // With no playing stream there is no chain to rebuild; the setting alone changes.
        if (!s.playStream) return;
        // The chain is made again: with legacy volume the stream's own volume
        // attribute carries the volume, otherwise the last effect does.
        core.player.effects().removeChain();
        // The stream attribute goes back to 1.0 so that only the last effect scales the volume.
        if (!legacy) engine::ChannelSetAttribute(s.playStream, engine::kAttribVol, 1.0f);
        core.player.effects().buildChain(s.playStream);
    };
    a.save = [&core] { return SaveSettings(core); };
    return a;
}

bool ApplyOptionsState(AppSettings& settings, const OptionsState& before, const OptionsState& after,
                       const OptionsActions& act) {
    const AppSettings& now = after.settings;
    // Copied first, so actions that read core.settings see the new values.
    settings = now;
    if (act.setImpulseResponse && after.convolutionIR != before.convolutionIR)
        act.setImpulseResponse(after.convolutionIR);

    // What the changed keys call for; the output is configured on every OK.
    std::set<SettingChange> due{SettingChange::Output};
    AppSettings was = before.settings, is = now;
    // Rows whose value lives in the player state, and rows that call for nothing, are skipped.
    // Because due is a set, several changed keys of one kind still run their action once.
    for (const SettingRow& row : SettingsSchema())
        if (!row.inState && row.change != SettingChange::None && !SameSetting(row, {&was}, {&is}))
            due.insert(row.change);
    const auto run = [&](SettingChange c, const auto& action) {
        if (due.count(c) && action) action();
    };
    run(SettingChange::Title, act.refreshTitle);
    // Only a positive device index that differs from before causes a switch; index 0 is never
    // switched to from here.
    if (act.switchDevice && after.device > 0 && after.device != before.device) act.switchDevice(after.device);
    run(SettingChange::VolumeCap, act.capVolume);
    run(SettingChange::SeekUnit, act.keepSeekUnit);
    if (due.count(SettingChange::FileTypes) && act.registerFileTypes)
        act.registerFileTypes(now.playback.RegisterFileTypes);
    run(SettingChange::CurrentEffect, act.keepCurrentEffect);
    if (due.count(SettingChange::Reverb) && act.setReverb) act.setReverb(now.effects.ReverbAlgorithm);
    if (due.count(SettingChange::Levelling) && act.setLevelling) act.setLevelling(now.playback.Levelling);
    // The DSP flags are compared one by one rather than through the schema; slot 0 is never looked
    // at.
    if (act.setDsp)
        for (int effect : {1, 2, 3, 4, 5, 6, 7}) {
            const auto i = static_cast<size_t>(effect);
            if (after.dsp[i] != before.dsp[i]) act.setDsp(effect, after.dsp[i]);
        }
    if (due.count(SettingChange::Output) && act.configureOutput)
        act.configureOutput(now.advanced.BufferSize, now.advanced.UpdatePeriod);
    if (due.count(SettingChange::LegacyVolume) && act.legacyVolumeChanged)
        act.legacyVolumeChanged(now.advanced.LegacyVolume);
    // The code is normalised the same way SetLanguage does, so a change that ends in the language
    // already in use does nothing.
    if (due.count(SettingChange::Language) && act.languageChanged &&
        (now.general.Language == "fr" ? "fr" : "en") != CurrentLanguage())
        act.languageChanged(now.general.Language);
    // Without a save action the apply counts as successful.
    return act.save ? act.save() : true;
}

void ResetListOrders() {
    ResetRadioFavoriteOrder();
    ResetPodcastOrder();
    Speak(Translate("Order reset to alphabetical"));
}

}  // namespace tav
