#include "effects/EffectChain.h"

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "effects/EffectParams.h"
#include "effects/SpatialHooks.h"
#include "effects/dsp/FxTypes.h"
#include "effects/dsp/StereoDsp.h"
#include "i18n/Translate.h"
#include "platform/Ui.h"
#include "playback/engine/Engine.h"
#include "storage/AppSettings.h"
#include "storage/Settings.h"

namespace tav {

using namespace engine;

namespace {

constexpr int kVolumePriority = -2000000000;  // after every other effect
constexpr int kEffectPriority = 0;

// What the volume callback reads on the mixing thread.
std::atomic<float> gVolume{1.0f};
// The volume and mute the player last published (UI thread).
float gPublishedVolume = 1.0f;
bool gPublishedMute = false;

// Per-attachment state of the own callbacks. Set on the UI thread while the
// callback is detached; afterwards touched only by the mixing thread.
struct VolumeState {
    float last = 1.0f;
};
struct WidthState {
    uint32_t chans = 0;
    dsp::StereoWidthState width;
};
struct StereoState {
    uint32_t chans = 0;
};

struct Chain {
    std::array<bool, kDspEffectCount> enabled{};
    Handle stream = 0;
    uint32_t chans = 0;
    float rate = 0.0f;
    Handle reverb = 0, echo = 0, preamp = 0, compressor = 0;
    std::array<Handle, 3> bands{};  // bass, mid, treble
    Handle width = 0, centre = 0, convolution = 0, spatial = 0, volume = 0;
    VolumeState volumeState;
    WidthState widthState;
    StereoState centreState, convolutionState, spatialState;
    // Made on the first attachment, kept for the life of the process.
    std::unique_ptr<dsp::CenterCancel> centreEngine;
};

Chain& C() {
    static Chain chain;
    return chain;
}

float P(int n) { return LiveEffectParam(n); }

// ---- Own callbacks (mixing thread) ----------------------------------------------------------

// Squared gain: 50 % is a quarter of the amplitude, 400 % sixteen times. A
// change is spread over the buffer.
void VolumeDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<VolumeState*>(user);
    const float v = gVolume.load(std::memory_order_relaxed);
    const float g = v * v;
    const float from = st->last;
    st->last = g;
    if (from == 1.0f && g == 1.0f) return;  // untouched, bit for bit
    const uint32_t frames = bytes / 8, n = bytes / 4;
    if (from == g || frames == 0) {
        for (uint32_t i = 0; i < n; ++i) buffer[i] *= g;
        return;
    }
    // Interleaved stereo is what the chain carries; any layout ramps per sample.
    const float step = (g - from) / static_cast<float>(n);
    float k = from;
    for (uint32_t i = 0; i < n; ++i) {
        k = (i + 1 == n) ? g : k + step;
        buffer[i] *= k;
    }
}

void WidthDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<WidthState*>(user);
    if (st->chans != 2) return;
    dsp::ProcessStereoWidth(buffer, bytes / 8, 2, P(26) / 100.0f, st->width);
}

void CentreDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<StereoState*>(user);
    if (st->chans != 2 || !C().centreEngine) return;
    C().centreEngine->process(buffer, bytes / 8, 2, P(27) / 100.0f);
}

void ConvolutionDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<StereoState*>(user);
    if (st->chans == 2) ProcessConvolution(buffer, bytes / 8, 2);
}

void SpatialDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<StereoState*>(user);
    if (st->chans == 2) ProcessSpatial(buffer, bytes / 8, 2);
}

// ---- Parameter records from the parameter values ------------------------------------------

dsp::FreeverbParams& FillFreeverb(dsp::FreeverbParams& f) {
    f.dryMix = 1.0f - P(4) / 100.0f;
    f.wetMix = P(4) / 100.0f * 3.0f;
    f.roomSize = P(5) / 100.0f;
    f.damp = P(6) / 100.0f;
    return f;
}
dsp::Dx8ReverbParams& FillDx8(dsp::Dx8ReverbParams& d) {
    d.reverbMix = P(9);
    d.reverbTime = P(7);
    d.highFreqRtRatio = P(8);
    return d;
}
dsp::I3dl2ReverbParams& FillI3dl2(dsp::I3dl2ReverbParams& r) {
    r.room = static_cast<int32_t>(P(10));
    r.decayTime = P(11);
    r.diffusion = P(12);
    r.density = P(13);
    return r;
}
dsp::EchoParams& FillEcho(dsp::EchoParams& e) {
    e.dryMix = 1.0f - P(16) / 100.0f;
    e.wetMix = P(16) / 100.0f;
    e.feedback = P(15) / 100.0f;
    e.delay = P(14) / 1000.0f;
    return e;
}
dsp::CompressorParams& FillCompressor(dsp::CompressorParams& c) {
    c.gain = P(25);
    c.threshold = P(21);
    c.ratio = P(22);
    c.attack = P(23);
    c.release = P(24);
    return c;
}
dsp::VolumeParams Preamp() {
    dsp::VolumeParams v;
    v.channel = dsp::kAllChannels;
    v.volume = std::pow(10.0f, P(17) / 20.0f);
    return v;
}

// Reads an effect's parameters back, lets fill change them, writes them.
template <typename Params, typename Fill>
void Update(Handle fx, Fill fill) {
    Params p;
    if (fx && FXGetParameters(fx, &p)) FXSetParameters(fx, &fill(p));
}

template <typename Params>
Handle AttachFx(uint32_t type, const Params& params) {
    const Handle h = ChannelSetFX(C().stream, type, kEffectPriority);
    if (h) FXSetParameters(h, &params);
    return h;
}

void AttachReverb() {
    Chain& c = C();
    switch (ReverbChoice()) {
        case 1: {
            dsp::FreeverbParams f;
            f.width = 1.0f;
            f.mode = 0;
            f.channel = dsp::kAllChannels;
            c.reverb = AttachFx(dsp::kFxFreeverb, FillFreeverb(f));
            break;
        }
        case 2: {
            dsp::Dx8ReverbParams d;
            d.inGain = 0.0f;
            c.reverb = AttachFx(dsp::kFxDx8Reverb, FillDx8(d));
            break;
        }
        case 3: {
            dsp::I3dl2ReverbParams r;
            r.roomHf = 0;
            r.roomRolloffFactor = 0.0f;
            r.decayHfRatio = 0.83f;
            r.reflections = -2602;
            r.reflectionsDelay = 0.007f;
            r.reverb = 200;
            r.reverbDelay = 0.011f;
            r.hfReference = 5000.0f;
            c.reverb = AttachFx(dsp::kFxI3dl2Reverb, FillI3dl2(r));
            break;
        }
        default: break;
    }
}

dsp::PeakEqParams Band(double centre, int gainParam) {
    dsp::PeakEqParams b;
    b.band = 0;
    b.bandwidth = 2.5f;
    b.q = 0.0f;
    b.center = static_cast<float>(centre);
    b.gain = P(gainParam);
    b.channel = dsp::kAllChannels;
    return b;
}

void AttachEq() {
    Chain& c = C();
    if (!c.preamp) c.preamp = AttachFx(dsp::kFxVolume, Preamp());
    const auto& adv = Settings().advanced;
    const double centres[3] = {adv.EQBassFreq, adv.EQMidFreq, adv.EQTrebleFreq};
    for (int i = 0; i < 3; ++i)
        if (!c.bands[static_cast<size_t>(i)])
            c.bands[static_cast<size_t>(i)] = AttachFx(dsp::kFxPeakEq, Band(centres[i], 18 + i));
}

Handle AttachDsp(DspProc proc, void* user, int priority) { return ChannelSetDSP(C().stream, proc, user, priority); }

void RemoveFx(Handle& h) {
    if (h) ChannelRemoveFX(C().stream, h);
    h = 0;
}
void RemoveDsp(Handle& h) {
    if (h) ChannelRemoveDSP(C().stream, h);
    h = 0;
}

// Removes what belongs to one effect.
void Detach(int effect) {
    Chain& c = C();
    switch (effect) {
        case kDspReverb: RemoveFx(c.reverb); break;
        case kDspEcho: RemoveFx(c.echo); break;
        case kDspEq:
            RemoveFx(c.preamp);
            for (Handle& b : c.bands) RemoveFx(b);
            break;
        case kDspCompressor: RemoveFx(c.compressor); break;
        case kDspStereoWidth: RemoveDsp(c.width); break;
        case kDspCenterCancel: RemoveDsp(c.centre); break;
        case kDspConvolution: RemoveDsp(c.convolution); break;
        case kDspSpatial: RemoveDsp(c.spatial); break;
        default: break;
    }
}

void StoreDspFlags() {
    for (int i = 0; i < kDspEffectCount; ++i) StoredDsp().enabled[static_cast<size_t>(i)] = IsDspEnabled(i);
}

void ForgetHandles(Chain& c) {
    c.reverb = c.echo = c.preamp = c.compressor = 0;
    c.bands = {};
    c.width = c.centre = c.convolution = c.spatial = c.volume = 0;
}

}  // namespace

const char* DspEffectName(int effect) {
    static const char* const kNames[kDspEffectCount] = {"Reverb",       "Echo",          "EQ",          "Compressor",
                                                         "Stereo Width", "Center Cancel", "Convolution", "3D Audio"};
    return effect >= 0 && effect < kDspEffectCount ? kNames[effect] : "";
}

void PublishVolume(float volume, bool muted) {
    gPublishedVolume = volume;
    gPublishedMute = muted;
    gVolume.store(volume, std::memory_order_relaxed);
    // Mute silences the speakers, not a recording (a scheduled recording
    // plays muted): the mixer applies it after handing the mix over.
    SetOutputMute(muted);
}

void BuildEffectChain(Handle s) {
    if (!s) return;
    Chain& c = C();
    if (c.stream != s) ForgetHandles(c);  // handles belong to one stream
    c.stream = s;
    ChannelInfo info;
    if (!ChannelGetInfo(s, &info)) return;
    c.chans = info.chans;
    c.rate = static_cast<float>(info.freq);
    dsp::RegisterDspEffects();

    // 1 ... 4: the effect units.
    if (ReverbChoice() != 0 && !c.reverb) AttachReverb();
    if (c.enabled[kDspEcho] && !c.echo) {
        dsp::EchoParams e;
        e.stereo = 1;
        e.channel = dsp::kAllChannels;
        c.echo = AttachFx(dsp::kFxEcho, FillEcho(e));
    }
    if (c.enabled[kDspEq]) AttachEq();
    if (c.enabled[kDspCompressor] && !c.compressor) {
        dsp::CompressorParams p;
        p.channel = dsp::kAllChannels;
        c.compressor = AttachFx(dsp::kFxCompressor, FillCompressor(p));
    }
    // 5 ... 8: the own callbacks; their state is set while they are detached.
    if (c.enabled[kDspStereoWidth] && !c.width) {
        // Starts at the width in force: a ramp is for changes, not for the start.
        c.widthState = WidthState{c.chans, {P(26) / 100.0f}};
        c.width = AttachDsp(WidthDsp, &c.widthState, kEffectPriority);
    }
    if (c.enabled[kDspCenterCancel] && !c.centre) {
        // Made here rather than on the mixing thread, which must not allocate.
        if (!c.centreEngine) c.centreEngine = std::make_unique<dsp::CenterCancel>();
        c.centreEngine->reset();
        c.centreState = StereoState{c.chans};
        c.centre = AttachDsp(CentreDsp, &c.centreState, kEffectPriority);
    }
    if (c.enabled[kDspConvolution] && !c.convolution) {
        PrepareConvolution(c.rate);
        c.convolutionState = StereoState{c.chans};
        c.convolution = AttachDsp(ConvolutionDsp, &c.convolutionState, kEffectPriority);
    }
    if (c.enabled[kDspSpatial] && !c.spatial) {
        std::string error;
        if (StartSpatial(c.rate, &error)) {
            c.spatialState = StereoState{c.chans};
            c.spatial = AttachDsp(SpatialDsp, &c.spatialState, kEffectPriority);
        } else {
            if (!error.empty()) ShowMessageBox(error, BoxIcon::Error, Translate("3D Audio Error"));
            c.enabled[kDspSpatial] = false;
            StoreDspFlags();
        }
    }
    // 9: the master volume.
    PublishVolume(gPublishedVolume, gPublishedMute);
    if (Settings().advanced.LegacyVolume) {
        const float v = gPublishedVolume;
        ChannelSetAttribute(s, kAttribVol, gPublishedMute ? 0.0f : v * v);
        return;
    }
    if (!c.volume) {
        c.volumeState = VolumeState{gPublishedMute ? 0.0f : gPublishedVolume * gPublishedVolume};
        c.volume = AttachDsp(VolumeDsp, &c.volumeState, kVolumePriority);
    }
}

void RemoveEffectChain() {
    Chain& c = C();
    if (c.stream) {
        for (int effect = 0; effect < kDspEffectCount; ++effect) Detach(effect);
        RemoveDsp(c.volume);
    }
    ForgetHandles(c);
    c.stream = 0;
}

void SetDspEnabled(int effect, bool on) {
    if (effect < 0 || effect >= kDspEffectCount) return;
    Chain& c = C();
    const bool was = c.enabled[static_cast<size_t>(effect)];
    c.enabled[static_cast<size_t>(effect)] = on;
    StoreDspFlags();
    if (!c.stream || on == was) return;
    if (on) {
        BuildEffectChain(c.stream);
    } else {
        Detach(effect);
    }
}

bool IsDspEnabled(int effect) {
    if (effect == kDspReverb) return ReverbChoice() > 0;
    return effect > 0 && effect < kDspEffectCount && C().enabled[static_cast<size_t>(effect)];
}

bool DspFlag(int effect) { return effect >= 0 && effect < kDspEffectCount && C().enabled[static_cast<size_t>(effect)]; }

int ReverbChoice() {
    const int choice = Settings().effects.ReverbAlgorithm;
    return choice >= 0 && choice <= 3 ? choice : 0;
}

void SetReverbChoice(int choice) {
    if (choice < 0 || choice > 3) return;
    Chain& c = C();
    if (c.stream) RemoveFx(c.reverb);
    Settings().effects.ReverbAlgorithm = choice;
    StoreDspFlags();
    if (choice != 0 && c.stream) BuildEffectChain(c.stream);
}

void ApplyEffectParam(int number, float value) {
    Chain& c = C();
    // Without a running chain the values wait for the next build.
    if (c.stream == 0) return;
    const int choice = ReverbChoice();
    if (number >= 4 && number <= 6 && choice == 1)
        Update<dsp::FreeverbParams>(c.reverb, FillFreeverb);
    else if (number >= 7 && number <= 9 && choice == 2)
        Update<dsp::Dx8ReverbParams>(c.reverb, FillDx8);
    else if (number >= 10 && number <= 13 && choice == 3)
        Update<dsp::I3dl2ReverbParams>(c.reverb, FillI3dl2);
    else if (number >= 14 && number <= 16)
        Update<dsp::EchoParams>(c.echo, FillEcho);
    else if (number == 17 && c.preamp) {
        const dsp::VolumeParams v = Preamp();
        FXSetParameters(c.preamp, &v);
    } else if (number >= 18 && number <= 20)
        Update<dsp::PeakEqParams>(c.bands[static_cast<size_t>(number - 18)], [&](dsp::PeakEqParams& b) -> auto& {
            b.gain = value;
            return b;
        });
    else if (number >= 21 && number <= 25)
        Update<dsp::CompressorParams>(c.compressor, FillCompressor);
    // 26 ... 37: the callbacks read the values on every call (the 3D
    // renderer crossfades a change of mode or of the rear speaker).
}

}  // namespace tav
