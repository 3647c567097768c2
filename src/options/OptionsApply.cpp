#include "options/OptionsApply.h"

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
#include "storage/Settings.h"

namespace tav {

OptionsState CaptureOptionsState(const Core& core) {
    OptionsState s;
    const Effects& fx = core.player.effects();
    s.settings = core.settings;
    s.settings.effects.ReverbAlgorithm = fx.reverbChoice();
    for (int i = 0; i < kDspEffectCount; ++i) s.dsp[static_cast<size_t>(i)] = fx.dspFlag(i);
    for (const DeviceMenuItem& d : DeviceMenuItems(core.player))
        if (d.checked) s.device = d.command - Id(Command::DeviceFirst);
    s.convolutionIR = fx.stored().ConvolutionIR;
    return s;
}

OptionsActions ProgramOptionsActions(Core& core) {
    OptionsActions a;
    a.refreshTitle = [&core] { core.player.notifyTrackChanged(); };
    a.switchDevice = [&core](int device) { SwitchToDevice(core, device); };
    a.applyVolume = [&core](float volume) { core.player.setVolume(volume); };
    a.registerFileTypes = [](bool on) {
        if (on) RegisterAllFileTypes();
        else UnregisterAllFileTypes();
    };
    a.setReverb = [&core](int choice) { core.player.effects().setReverbChoice(choice); };
    a.setDsp = [&core](int effect, bool on) { core.player.effects().setDspEnabled(effect, on); };
    a.setImpulseResponse = [&core](const std::string& path) {
        Effects& fx = core.player.effects();
        fx.stored().ConvolutionIR = path;
        if (!path.empty()) fx.convolution().load(path);
    };
    a.configureOutput = [](int bufferMs, int periodMs) {
        engine::SetConfig(engine::Config::BufferMs, bufferMs);
        engine::SetConfig(engine::Config::UpdatePeriodMs, periodMs);
    };
    a.legacyVolumeChanged = [&core](bool legacy) {
        const PlaybackSession& s = core.player.session();
        if (!s.playStream) return;
        // The chain is made again: with legacy volume the stream's own volume
        // attribute carries the volume, otherwise the last effect does.
        core.player.effects().removeChain();
        if (!legacy) engine::ChannelSetAttribute(s.playStream, engine::kAttribVol, 1.0f);
        core.player.effects().buildChain(s.playStream);
    };
    a.save = [&core] { return SaveSettings(core); };
    return a;
}

bool ApplyOptionsState(AppSettings& settings, const OptionsState& before, const OptionsState& after,
                       const OptionsActions& act) {
    const AppSettings& was = before.settings;
    const AppSettings& now = after.settings;
    settings = now;
    if (act.setImpulseResponse && after.convolutionIR != before.convolutionIR)
        act.setImpulseResponse(after.convolutionIR);

    if (act.refreshTitle && now.playback.ShowTitleInWindow != was.playback.ShowTitleInWindow) act.refreshTitle();
    if (act.switchDevice && after.device > 0 && after.device != before.device) act.switchDevice(after.device);
    // The ranges of the settings already capped the stored volume; the
    // output hears of it here.
    if (act.applyVolume && now.playback.Volume != was.playback.Volume) act.applyVolume(now.playback.Volume);
    if (act.registerFileTypes && now.playback.RegisterFileTypes != was.playback.RegisterFileTypes)
        act.registerFileTypes(now.playback.RegisterFileTypes);
    if (act.setReverb && now.effects.ReverbAlgorithm != was.effects.ReverbAlgorithm)
        act.setReverb(now.effects.ReverbAlgorithm);
    if (act.setDsp)
        for (int effect : {1, 2, 3, 4, 5, 6, 7}) {
            const auto i = static_cast<size_t>(effect);
            if (after.dsp[i] != before.dsp[i]) act.setDsp(effect, after.dsp[i]);
        }
    if (act.configureOutput) act.configureOutput(now.advanced.BufferSize, now.advanced.UpdatePeriod);
    if (act.legacyVolumeChanged && now.advanced.LegacyVolume != was.advanced.LegacyVolume)
        act.legacyVolumeChanged(now.advanced.LegacyVolume);
    if (act.languageChanged && now.general.Language != was.general.Language &&
        (now.general.Language == "fr" ? "fr" : "en") != CurrentLanguage())
        act.languageChanged(now.general.Language);
    return act.save ? act.save() : true;
}

void ResetListOrders() {
    ResetRadioFavoriteOrder();
    ResetPodcastOrder();
    Speak(Translate("Order reset to alphabetical"));
}

}  // namespace tav
