/*
 * Builds and tears down the effect chain on one playing stream, and pushes parameter changes into
 * the attached pieces. buildChain attaches the engine effect units (reverb, echo, equaliser,
 * compressor) and this file's own callbacks at one priority, then the level stage and the master
 * volume at lower priorities. Each piece whose handle is already set is skipped, so buildChain can
 * run again to add newly enabled effects. Each own callback gets a state struct in
 * EffectChainState as its user pointer; the UI thread writes it before attaching, and afterwards
 * only the mixing thread uses it. setDspParam stores a value and applyParam updates the attached
 * unit; Detach and removeChain remove handles and zero them.
 */
#include "effects/EffectChain.h"

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

#include "effects/Effects.h"
#include "effects/dsp/FxTypes.h"
#include "effects/dsp/StereoDsp.h"
#include "i18n/Translate.h"
#include "platform/Ui.h"
#include "playback/engine/Engine.h"
#include "storage/AppSettings.h"

namespace tav {

using namespace engine;

namespace {

constexpr int kVolumePriority = -2000000000;  // after every other effect
constexpr int kLevelPriority = -1000000000;   // after the effects, before the volume
// Every effect unit and own callback shares this priority.
constexpr int kEffectPriority = 0;

// Per-attachment state of the own callbacks, each handed over as the user
// pointer with what it reads. Set on the UI thread while the callback is
// detached; afterwards touched only by the mixing thread.
struct VolumeState {
    // Points at the chain's volumeLevel; it holds the unsquared volume.
    const std::atomic<float>* volume = nullptr;
    // The squared gain the previous buffer ended on; the next ramp starts from it.
    float last = 1.0f;
};
struct LevelState {
    LevelStage* stage = nullptr;
    // Zero makes LevelDsp leave the buffer alone.
    uint32_t chans = 0;
};
struct WidthState {
    const EffectValues* values = nullptr;
    uint32_t chans = 0;
    // Smoothing state carried from buffer to buffer, seeded with the width in force when the
    // callback is attached.
    dsp::StereoWidthState width;
};
struct CentreState {
    const EffectValues* values = nullptr;
    // Owned by EffectChainState::centreEngine; only borrowed here.
    dsp::CenterCancel* engine = nullptr;
    uint32_t chans = 0;
};
struct ConvolutionState {
    ConvolutionReverb* reverb = nullptr;
    uint32_t chans = 0;
};
struct SpatialState {
    SpatialAudio* audio = nullptr;
    uint32_t chans = 0;
};

}  // namespace

struct EffectChainState {
    explicit EffectChainState(const EffectValues& v) : values(v) {}

    const EffectValues& values;
    // Switches by effect number. isDspEnabled answers for reverb from the reverb algorithm setting
    // rather than entry 0.
    std::array<bool, kDspEffectCount> enabled{};
    // Zero while no chain is built; every handle below belongs to this stream and is 0 when not
    // attached.
    Handle stream = 0;
    uint32_t chans = 0;
    float rate = 0.0f;
    Handle reverb = 0, echo = 0, preamp = 0, compressor = 0;
    std::array<Handle, 3> bands{};  // bass, mid, treble
    Handle width = 0, centre = 0, convolutionDsp = 0, spatialDsp = 0, volume = 0, level = 0;
    VolumeState volumeState;
    LevelState levelState;
    WidthState widthState;
    CentreState centreState;
    ConvolutionState convolutionState;
    SpatialState spatialState;
    // Made on the first attachment, kept for the life of the chain.
    std::unique_ptr<dsp::CenterCancel> centreEngine;
    // What the volume callback reads on the mixing thread.
    std::atomic<float> volumeLevel{1.0f};
    // The volume and mute the player last published (UI thread).
    float publishedVolume = 1.0f;
    bool publishedMute = false;
};

namespace {

// ---- Own callbacks (mixing thread) ----------------------------------------------------------

// Squared gain: 50 % is a quarter of the amplitude, 400 % sixteen times. A
// change is spread over the buffer.
void VolumeDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<VolumeState*>(user);
    const float v = st->volume->load(std::memory_order_relaxed);
    const float g = v * v;
    // last is updated before processing, so the next buffer ramps from where this one ends.
    const float from = st->last;
    st->last = g;
    if (from == 1.0f && g == 1.0f) return;  // untouched, bit for bit
    // frames counts stereo frames. It only detects a buffer shorter than one frame, which then
    // takes the flat gain.
    const uint32_t frames = bytes / 8, n = bytes / 4;
    if (from == g || frames == 0) {
        for (uint32_t i = 0; i < n; ++i) buffer[i] *= g;
        return;
    }
    // Interleaved stereo is what the chain carries; any layout ramps per sample.
    const float step = (g - from) / static_cast<float>(n);
    float k = from;
    for (uint32_t i = 0; i < n; ++i) {
        // The last sample takes g exactly, so rounding in the running sum never leaves the next
        // buffer off target.
        k = (i + 1 == n) ? g : k + step;
        buffer[i] *= k;
    }
}

void LevelDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<LevelState*>(user);
    // 4096 bytes of stereo is 4096 / 8 = 512 frames. A chans of 0 means the stage was never
    // prepared.
    if (st->chans) st->stage->process(buffer, bytes / (4 * st->chans));
}

void WidthDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<WidthState*>(user);
    if (st->chans != 2) return;
    // The percentage becomes a factor, read live on every buffer: 150 % passes 1.5.
    dsp::ProcessStereoWidth(buffer, bytes / 8, 2, st->values->live(kParamStereoWidth) / 100.0f, st->width);
}

void CentreDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<CentreState*>(user);
    // Non-stereo buffers, or a missing engine, pass through unchanged.
    if (st->chans != 2 || !st->engine) return;
    st->engine->process(buffer, bytes / 8, 2, st->values->live(kParamCenterCancel) / 100.0f);
}

void ConvolutionDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<ConvolutionState*>(user);
    // Only stereo reaches the reverb; ConvolutionReverb::process checks the count again.
    if (st->chans == 2) st->reverb->process(buffer, bytes / 8, 2);
}

void SpatialDsp(Handle, Handle, float* buffer, uint32_t bytes, void* user) {
    auto* st = static_cast<SpatialState*>(user);
    // Only stereo buffers reach the 3D renderer.
    if (st->chans == 2) st->audio->process(buffer, bytes / 8, 2);
}

// ---- Parameter records from the parameter values ------------------------------------------

dsp::FreeverbParams& FillFreeverb(const EffectValues& v, dsp::FreeverbParams& f) {
    // A 30 % mix gives dry 0.7 and wet 0.9: the wet side is tripled while the dry side falls
    // linearly.
    f.dryMix = 1.0f - v.live(kParamReverbMix) / 100.0f;
    f.wetMix = v.live(kParamReverbMix) / 100.0f * 3.0f;
    f.roomSize = v.live(kParamReverbRoom) / 100.0f;
    f.damp = v.live(kParamReverbDamp) / 100.0f;
    return f;
}
dsp::Dx8ReverbParams& FillDx8(const EffectValues& v, dsp::Dx8ReverbParams& d) {
    // Passed in the parameter table's own units, with no scaling.
    d.reverbMix = v.live(kParamDx8Mix);
    d.reverbTime = v.live(kParamDx8Time);
    d.highFreqRtRatio = v.live(kParamDx8HfRatio);
    return d;
}
dsp::I3dl2ReverbParams& FillI3dl2(const EffectValues& v, dsp::I3dl2ReverbParams& r) {
    // The room level is truncated to a whole number.
    r.room = static_cast<int32_t>(v.live(kParamI3dl2Room));
    r.decayTime = v.live(kParamI3dl2Decay);
    r.diffusion = v.live(kParamI3dl2Diffusion);
    r.density = v.live(kParamI3dl2Density);
    return r;
}
dsp::EchoParams& FillEcho(const EffectValues& v, dsp::EchoParams& e) {
    e.dryMix = 1.0f - v.live(kParamEchoMix) / 100.0f;
    e.wetMix = v.live(kParamEchoMix) / 100.0f;
    e.feedback = v.live(kParamEchoFeedback) / 100.0f;
    // Milliseconds become seconds: 300 ms gives 0.3.
    e.delay = v.live(kParamEchoDelay) / 1000.0f;
    return e;
}
dsp::CompressorParams& FillCompressor(const EffectValues& v, dsp::CompressorParams& c) {
    c.gain = v.live(kParamCompGain);
    c.threshold = v.live(kParamCompThreshold);
    c.ratio = v.live(kParamCompRatio);
    c.attack = v.live(kParamCompAttack);
    c.release = v.live(kParamCompRelease);
    return c;
}
dsp::VolumeParams Preamp(const EffectValues& values) {
    dsp::VolumeParams v;
    v.channel = dsp::kAllChannels;
    // Decibels to amplitude: 0 dB gives 1, and -6 dB gives 10^(-0.3), about 0.50.
    v.volume = std::pow(10.0f, values.live(kParamEqPreamp) / 20.0f);
    return v;
}

// Reads an effect's parameters back, lets fill change them, writes them.
template <typename Params, typename Fill>
void Update(const EffectValues& v, Handle fx, Fill fill) {
    Params p;
    // The unit's current parameters are read first, so fields that fill leaves alone keep what
    // they were attached with. Nothing happens when the handle is 0 or the read fails.
    if (fx && FXGetParameters(fx, &p)) FXSetParameters(fx, &fill(v, p));
}

template <typename Params>
Handle AttachFx(const EffectChainState& c, uint32_t type, const Params& params) {
    // A failed attach returns 0 and the caller stores it, so the next buildChain tries again.
    const Handle h = ChannelSetFX(c.stream, type, kEffectPriority);
    if (h) FXSetParameters(h, &params);
    return h;
}

// Choices 1 ... 3 pick the algorithm; any other value attaches nothing. The fields set directly
// here are fixed for the life of the unit, because later updates touch only what the Fill
// functions write.
void AttachReverb(EffectChainState& c, int choice) {
    const EffectValues& v = c.values;
    switch (choice) {
        case 1: {
            dsp::FreeverbParams f;
            f.width = 1.0f;
            f.mode = 0;
            f.channel = dsp::kAllChannels;
            c.reverb = AttachFx(c, dsp::kFxFreeverb, FillFreeverb(v, f));
            break;
        }
        case 2: {
            dsp::Dx8ReverbParams d;
            d.inGain = 0.0f;
            c.reverb = AttachFx(c, dsp::kFxDx8Reverb, FillDx8(v, d));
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
            c.reverb = AttachFx(c, dsp::kFxI3dl2Reverb, FillI3dl2(v, r));
            break;
        }
        default: break;
    }
}

// One peaking band at the centre frequency from the advanced settings, with a fixed bandwidth and
// its gain from parameter gainParam.
dsp::PeakEqParams Band(const EffectValues& v, double centre, int gainParam) {
    dsp::PeakEqParams b;
    b.band = 0;
    b.bandwidth = 2.5f;
    b.q = 0.0f;
    b.center = static_cast<float>(centre);
    b.gain = v.live(gainParam);
    b.channel = dsp::kAllChannels;
    return b;
}

// Attaches only what is missing, so a partly attached equaliser is completed rather than doubled.
// kParamEqBass + i gives the bass, mid and treble gains because those numbers are consecutive.
void AttachEq(EffectChainState& c, const AppSettings& settings) {
    if (!c.preamp) c.preamp = AttachFx(c, dsp::kFxVolume, Preamp(c.values));
    const auto& adv = settings.advanced;
    const double centres[3] = {adv.EQBassFreq, adv.EQMidFreq, adv.EQTrebleFreq};
    for (int i = 0; i < 3; ++i)
        if (!c.bands[static_cast<size_t>(i)])
            c.bands[static_cast<size_t>(i)] = AttachFx(c, dsp::kFxPeakEq, Band(c.values, centres[i], kParamEqBass + i));
}

Handle AttachDsp(const EffectChainState& c, DspProc proc, void* user, int priority) {
    return ChannelSetDSP(c.stream, proc, user, priority);
}

// The handle is zeroed either way, so buildChain sees the piece as missing.
void RemoveFx(const EffectChainState& c, Handle& h) {
    if (h) ChannelRemoveFX(c.stream, h);
    h = 0;
}
void RemoveDsp(const EffectChainState& c, Handle& h) {
    if (h) ChannelRemoveDSP(c.stream, h);
    h = 0;
}

// Removes what belongs to one effect.
void Detach(EffectChainState& c, int effect) {
    switch (effect) {
        case kDspReverb: RemoveFx(c, c.reverb); break;
        case kDspEcho: RemoveFx(c, c.echo); break;
        case kDspEq:
            RemoveFx(c, c.preamp);
            for (Handle& b : c.bands) RemoveFx(c, b);
            break;
        case kDspCompressor: RemoveFx(c, c.compressor); break;
        case kDspStereoWidth: RemoveDsp(c, c.width); break;
        case kDspCenterCancel: RemoveDsp(c, c.centre); break;
        case kDspConvolution: RemoveDsp(c, c.convolutionDsp); break;
        case kDspSpatial: RemoveDsp(c, c.spatialDsp); break;
        default: break;
    }
}

// Drops handles without removing anything from the engine; they belonged to a stream the chain no
// longer tracks.
void ForgetHandles(EffectChainState& c) {
    c.reverb = c.echo = c.preamp = c.compressor = 0;
    c.bands = {};
    c.width = c.centre = c.convolutionDsp = c.spatialDsp = c.volume = c.level = 0;
}

}  // namespace

namespace {

struct DspEffectInfo {
    DspEffect number;
    const char* name;  // as spoken
    const char* key;   // its switch in section DSPEffects
};
// Row i describes effect i. The check below guarantees this, so DspEffectName and DspEffectKey can
// index by number.
constexpr DspEffectInfo kDspEffects[kDspEffectCount] = {
    {kDspReverb, "Reverb", "Reverb"},
    {kDspEcho, "Echo", "Echo"},
    {kDspEq, "EQ", "EQ"},
    {kDspCompressor, "Compressor", "Compressor"},
    {kDspStereoWidth, "Stereo Width", "StereoWidth"},
    {kDspCenterCancel, "Center Cancel", "CenterCancel"},
    {kDspConvolution, "Convolution", "Convolution"},
    {kDspSpatial, "3D Audio", "SpatialAudio"},
};
constexpr bool EachEffectAtItsNumber() {
    for (int i = 0; i < kDspEffectCount; ++i)
        if (kDspEffects[i].number != i) return false;
    return true;
}
static_assert(EachEffectAtItsNumber(), "a DSP effect row is out of its place");

}  // namespace

const char* DspEffectName(int effect) {
    // An out-of-range number gives an empty name, while DspEffectKey gives nullptr.
    return effect >= 0 && effect < kDspEffectCount ? kDspEffects[effect].name : "";
}

const char* DspEffectKey(int effect) {
    return effect >= 0 && effect < kDspEffectCount ? kDspEffects[effect].key : nullptr;
}

// convolution_ and spatial_ keep a reference to values_, which the mixing-thread callbacks read.
Effects::Effects(AppSettings& settings)
    : settings_(settings),
      convolution_(values_),
      spatial_(values_),
      chain_(std::make_unique<EffectChainState>(values_)) {}

// Removing the chain first means no callback is left on the stream holding pointers into this
// object.
Effects::~Effects() { removeChain(); }

void Effects::setDspParam(int number, float value) {
    // Stream-group parameters are refused here. Any other value goes to the live values, to
    // stored_, and into the attached unit.
    if (number < 0 || number >= kEffectParamCount || EffectParamRow(number).group == kStreamEffectGroup) return;
    values_.store(number, value);
    stored_.params[static_cast<size_t>(number)] = value;
    applyParam(number, value);
}

void Effects::storeDspFlags() {
    for (int i = 0; i < kDspEffectCount; ++i) stored_.enabled[static_cast<size_t>(i)] = isDspEnabled(i);
}

void Effects::publishVolume(float volume, bool muted) {
    EffectChainState& c = *chain_;
    c.publishedVolume = volume;
    c.publishedMute = muted;
    // The raw volume is stored; VolumeDsp squares it on the mixing thread.
    c.volumeLevel.store(volume, std::memory_order_relaxed);
    // Mute silences the speakers, not a recording (a scheduled recording
    // plays muted): the mixer applies it after handing the mix over.
    SetOutputMute(muted);
}

void Effects::buildChain(Handle s) {
    if (!s) return;
    EffectChainState& c = *chain_;
    const EffectValues& v = values_;
    if (c.stream != s) ForgetHandles(c);  // handles belong to one stream
    c.stream = s;
    ChannelInfo info;
    // Without channel info nothing is attached, though the stream is remembered.
    if (!ChannelGetInfo(s, &info)) return;
    c.chans = info.chans;
    c.rate = static_cast<float>(info.freq);
    dsp::RegisterDspEffects();

    // 1 ... 4: the effect units.
    if (reverbChoice() != 0 && !c.reverb) AttachReverb(c, reverbChoice());
    if (c.enabled[kDspEcho] && !c.echo) {
        dsp::EchoParams e;
        e.stereo = 1;
        e.channel = dsp::kAllChannels;
        c.echo = AttachFx(c, dsp::kFxEcho, FillEcho(v, e));
    }
    if (c.enabled[kDspEq]) AttachEq(c, settings_);
    if (c.enabled[kDspCompressor] && !c.compressor) {
        dsp::CompressorParams p;
        p.channel = dsp::kAllChannels;
        c.compressor = AttachFx(c, dsp::kFxCompressor, FillCompressor(v, p));
    }
    // 5 ... 8: the own callbacks; their state is set while they are detached.
    if (c.enabled[kDspStereoWidth] && !c.width) {
        // Starts at the width in force: a ramp is for changes, not for the start.
        c.widthState = WidthState{&v, c.chans, {v.live(kParamStereoWidth) / 100.0f}};
        c.width = AttachDsp(c, WidthDsp, &c.widthState, kEffectPriority);
    }
    if (c.enabled[kDspCenterCancel] && !c.centre) {
        // Made here rather than on the mixing thread, which must not allocate.
        if (!c.centreEngine) c.centreEngine = std::make_unique<dsp::CenterCancel>();
        // Cleared on every attachment, so a re-enabled centre cancel keeps no history from earlier
        // audio.
        c.centreEngine->reset();
        c.centreState = CentreState{&v, c.centreEngine.get(), c.chans};
        c.centre = AttachDsp(c, CentreDsp, &c.centreState, kEffectPriority);
    }
    if (c.enabled[kDspConvolution] && !c.convolutionDsp) {
        // Prepared before attaching, so the convolver already matches this stream's rate.
        convolution_.prepare(c.rate);
        c.convolutionState = ConvolutionState{&convolution_, c.chans};
        c.convolutionDsp = AttachDsp(c, ConvolutionDsp, &c.convolutionState, kEffectPriority);
    }
    if (c.enabled[kDspSpatial] && !c.spatialDsp) {
        std::string error;
        if (spatial_.start(c.rate, &error)) {
            c.spatialState = SpatialState{&spatial_, c.chans};
            c.spatialDsp = AttachDsp(c, SpatialDsp, &c.spatialState, kEffectPriority);
        } else {
            if (!error.empty()) ShowMessageBox(error, BoxIcon::Error, Translate("3D Audio Error"));
            // A failed start switches the effect off and stores that, so later builds do not retry
            // it.
            c.enabled[kDspSpatial] = false;
            storeDspFlags();
        }
    }
    // 9: the level stage, prepared for this stream while detached.
    if (!c.level) {
        // The stage is prepared for this stream's rate and channels before its callback is
        // attached.
        level_.prepare(c.rate, c.chans);
        c.levelState = LevelState{&level_, c.chans};
        c.level = AttachDsp(c, LevelDsp, &c.levelState, kLevelPriority);
    }
    // 10: the master volume.
    publishVolume(c.publishedVolume, c.publishedMute);
    // Legacy mode sets the channel's volume attribute instead of attaching a volume callback. It
    // is squared like VolumeDsp, and 0 when muted.
    if (settings_.advanced.LegacyVolume) {
        const float vol = c.publishedVolume;
        ChannelSetAttribute(s, kAttribVol, c.publishedMute ? 0.0f : vol * vol);
        return;
    }
    if (!c.volume) {
        // last starts at the squared published volume, or at 0 when muted, and the first buffer
        // ramps from there.
        c.volumeState =
            VolumeState{&c.volumeLevel, c.publishedMute ? 0.0f : c.publishedVolume * c.publishedVolume};
        c.volume = AttachDsp(c, VolumeDsp, &c.volumeState, kVolumePriority);
    }
}

void Effects::removeChain() {
    EffectChainState& c = *chain_;
    // Engine removal happens only while a stream is set; the handles are zeroed in either case.
    if (c.stream) {
        for (int effect = 0; effect < kDspEffectCount; ++effect) Detach(c, effect);
        RemoveDsp(c, c.level);
        RemoveDsp(c, c.volume);
    }
    ForgetHandles(c);
    c.stream = 0;
}

void Effects::setDspEnabled(int effect, bool on) {
    if (effect < 0 || effect >= kDspEffectCount) return;
    EffectChainState& c = *chain_;
    const bool was = c.enabled[static_cast<size_t>(effect)];
    // The switch is stored even without a stream. Turning it on rebuilds, which attaches only what
    // is missing; turning it off detaches just this effect. Setting the same state again does
    // nothing more.
    c.enabled[static_cast<size_t>(effect)] = on;
    storeDspFlags();
    if (!c.stream || on == was) return;
    if (on) {
        buildChain(c.stream);
    } else {
        Detach(c, effect);
    }
}

bool Effects::isDspEnabled(int effect) const {
    // Reverb counts as on for algorithms 1 ... 3. The effect > 0 test keeps entry 0 out of the
    // plain switch lookup.
    if (effect == kDspReverb) return reverbChoice() > 0;
    return effect > 0 && effect < kDspEffectCount && chain_->enabled[static_cast<size_t>(effect)];
}

bool Effects::dspFlag(int effect) const {
    // The raw switch, entry 0 included.
    return effect >= 0 && effect < kDspEffectCount && chain_->enabled[static_cast<size_t>(effect)];
}

int Effects::reverbChoice() const {
    const int choice = settings_.effects.ReverbAlgorithm;
    // A setting outside 0 ... 3 is treated as 0, meaning no reverb.
    return choice >= 0 && choice <= 3 ? choice : 0;
}

void Effects::setReverbChoice(int choice) {
    if (choice < 0 || choice > 3) return;
    EffectChainState& c = *chain_;
    // The old unit is removed before the setting changes; a choice of 0 leaves reverb off.
    if (c.stream) RemoveFx(c, c.reverb);
    settings_.effects.ReverbAlgorithm = choice;
    storeDspFlags();
    if (choice != 0 && c.stream) buildChain(c.stream);
}

void Effects::applyParam(int number, float value) {
    EffectChainState& c = *chain_;
    const EffectValues& v = values_;
    // Without a running chain the values wait for the next build.
    if (c.stream == 0) return;
    const int choice = reverbChoice();
    // Reverb parameters reach the unit only when they belong to the algorithm in use. For example,
    // a Freeverb mix change made while the DX8 reverb is chosen only waits in the values.
    if (number >= kParamReverbMix && number <= kParamReverbDamp && choice == 1)
        Update<dsp::FreeverbParams>(v, c.reverb, FillFreeverb);
    else if (number >= kParamDx8Time && number <= kParamDx8Mix && choice == 2)
        Update<dsp::Dx8ReverbParams>(v, c.reverb, FillDx8);
    else if (number >= kParamI3dl2Room && number <= kParamI3dl2Density && choice == 3)
        Update<dsp::I3dl2ReverbParams>(v, c.reverb, FillI3dl2);
    else if (number >= kParamEchoDelay && number <= kParamEchoMix)
        Update<dsp::EchoParams>(v, c.echo, FillEcho);
    else if (number == kParamEqPreamp && c.preamp) {
        const dsp::VolumeParams pre = Preamp(v);
        FXSetParameters(c.preamp, &pre);
    } else if (number >= kParamEqBass && number <= kParamEqTreble)
        Update<dsp::PeakEqParams>(v, c.bands[static_cast<size_t>(number - kParamEqBass)],
                                  [&](const EffectValues&, dsp::PeakEqParams& b) -> auto& {
                                      b.gain = value;
                                      return b;
                                  });
    else if (number >= kParamCompThreshold && number <= kParamCompGain)
        Update<dsp::CompressorParams>(v, c.compressor, FillCompressor);
    // Stereo width onwards: the callbacks read the values on every call (the 3D
    // renderer crossfades a change of mode or of the rear speaker).
}

}  // namespace tav
