// The output: SDL2 device, the update thread that keeps every playing
// stream's buffer filled, and the mixer that the audio callback runs. The
// callback takes no lock, allocates nothing and does no I/O: it only copies
// from the streams' rings.
#include <SDL2/SDL.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/Log.h"
#include "playback/engine/Internal.h"

namespace tav::engine {

using namespace detail;

namespace {

// Bounds both the owning list and the callback's array. OutputStart refuses a further stream with
// kErrMem.
constexpr size_t kMaxActive = 64;
// The most input frames FillTo asks a stream for per read.
constexpr uint32_t kBlockFrames = 1024;
// The most frames one Mix call handles (the recording tap's scratch size).
constexpr uint32_t kMixChunk = 4096;
// How long an offline render waits for room in a recording tap.
constexpr auto kTapWait = std::chrono::seconds(10);

// A single process-wide instance, reached through O().
struct Output {
    std::mutex api;  // init state and the playing list
    bool inited = false;
    bool offline = false;
    bool sdlAudio = false;
    bool dummy = false;
    int device = -1;
    uint32_t freq = 44100;
    SDL_AudioDeviceID dev = 0;

    // Shared pointers keep channels alive while the update thread services them. The callback sees
    // only the raw pointers in active.
    std::vector<std::shared_ptr<Channel>> playing;  // owners, for the update thread

    // Read by the audio callback; changed only under the mix lock.
    std::array<Channel*, kMaxActive> active{};
    size_t activeCount = 0;
    // Takes the place of SDL's device lock when no device is open (offline rendering), so
    // LockMix/UnlockMix work in both modes.
    std::mutex offlineMix;

    // The recording tap and the output mute, read by the mixer.
    std::atomic<TapRing*> tap{nullptr};
    std::atomic<bool> muted{false};
    // Scratch space for the unscaled mix sent to the tap. Its size is why Mix never takes more
    // than kMixChunk frames.
    std::array<float, kMixChunk * 2> tapMix{};

    std::thread updater;
    std::mutex updMutex;
    std::condition_variable updCv;
    // Read and written only under updMutex.
    bool stopUpdater = false;
};

Output& O() {
    static Output o;
    return o;
}

// With a device open, SDL's lock keeps the audio callback out. Otherwise offlineMix keeps
// RenderOutput's mixing out.
void LockMix() {
    if (O().dev)
        SDL_LockAudioDevice(O().dev);
    else
        O().offlineMix.lock();
}
void UnlockMix() {
    if (O().dev)
        SDL_UnlockAudioDevice(O().dev);
    else
        O().offlineMix.unlock();
}

// The log curve gives v = 1 → 1 (0 dB), v = 0.5 → 10^-2.5 (−50 dB) and v near 0 → about 10^-5.
// Values above 1 amplify: v = 1.2 gives 10. Zero and negative volumes are silent on both curves.
float Gain(float v) {
    if (v <= 0) return 0.0f;
    if (Cfg().volumeCurveLog) return std::pow(10.0f, (v - 1.0f) * 5.0f);  // 0 ... 1 spans 100 dB
    return v;
}

// dst[k] += src[k] * gain over count floats.
void AddScaled(float* dst, const float* src, uint64_t count, float gain) {
    for (uint64_t k = 0; k < count; ++k) dst[k] += src[k] * gain;
}

// Mixes every playing stream into out (stereo frames, at most kMixChunk).
// Audio callback context. Returns the most frames any stream delivered.
uint32_t Mix(float* out, uint32_t frames) {
    Output& o = O();
    std::memset(out, 0, sizeof(float) * 2 * frames);
    // Loaded once per call. SetOutputTap swaps it only under the mix lock, so the pointer stays
    // valid for the whole call.
    TapRing* tap = o.tap.load(std::memory_order_acquire);
    // The recording gets every stream at gain 1, so per-stream volume and the output mute do not
    // affect it.
    float* rec = tap ? o.tapMix.data() : nullptr;
    if (rec) std::memset(rec, 0, sizeof(float) * 2 * frames);
    bool wake = false;
    uint64_t most = 0;
    for (size_t i = 0; i < o.activeCount; ++i) {
        Channel* ch = o.active[i];
        Playback& p = *ch->play;
        if (p.state.load(std::memory_order_acquire) != kPlaying) continue;
        const uint64_t r = p.readTotal.load(std::memory_order_relaxed);
        const uint64_t w = p.writeTotal.load(std::memory_order_acquire);
        // Takes what has been written but not yet read, capped at the request. Example: w − r =
        // 300 with frames = 1024 gives n = 300, leaving a shortfall.
        const uint64_t n = std::min<uint64_t>(w - r, frames);
        const float g = Gain(ch->volume.load(std::memory_order_relaxed));
        // At most two runs: up to the end of the ring, then from its start.
        const uint64_t at = r % p.capacity;
        const uint64_t first = std::min(n, p.capacity - at);
        const float* a = &p.ring[static_cast<size_t>(at * 2)];
        const float* b = p.ring.data();
        AddScaled(out, a, first * 2, g);
        AddScaled(out + first * 2, b, (n - first) * 2, g);
        if (rec) {
            AddScaled(rec, a, first * 2, 1.0f);
            AddScaled(rec + first * 2, b, (n - first) * 2, 1.0f);
        }
        // The release store hands the consumed space back to the writer, which reads readTotal
        // under the channel's fill.
        p.readTotal.store(r + n, std::memory_order_release);
        most = std::max(most, n);
        // A short delivery is either the end, when the reader has reached endAt (set only after
        // the generator ended), or an underrun, which is marked stalled. A full delivery clears
        // stalled.
        if (n < frames) {
            if (r + n >= p.endAt.load(std::memory_order_acquire)) {
                // The stream stops itself here, and endHeard lets Service fire the end sync on the
                // engine thread.
                p.state.store(kStopped, std::memory_order_release);
                p.endHeard.store(true, std::memory_order_release);
                wake = true;
            } else {
                p.stalled.store(true, std::memory_order_relaxed);
            }
        } else {
            p.stalled.store(false, std::memory_order_relaxed);
        }
    }
    // One wake per call, after the loop, however many streams ended.
    if (wake) o.updCv.notify_one();
    // Streams that delivered fewer than most frames count as silence for the rest, since rec was
    // zeroed. A full tap drops the whole block.
    if (rec && most) tap->write(rec, static_cast<uint32_t>(most));
    // Muting happens after the tap write, so recording goes on while the output is silent.
    if (o.muted.load(std::memory_order_relaxed)) std::memset(out, 0, sizeof(float) * 2 * frames);
    return static_cast<uint32_t>(most);
}

// len is in bytes. A stereo float frame is 8 bytes, so len / 8 frames are mixed in pieces of at
// most kMixChunk. Frames no stream filled stay zeroed by Mix.
void AudioCallback(void*, Uint8* stream, int len) {
    float* out = reinterpret_cast<float*>(stream);
    for (uint32_t left = static_cast<uint32_t>(len) / 8; left > 0;) {
        const uint32_t n = std::min(left, kMixChunk);
        Mix(out, n);
        out += n * 2;
        left -= n;
    }
}

// The frames must fit the free space; readTotal is not checked here. writeTotal is published with
// release only after the copy, so Mix's acquire load sees the samples.
void WriteRing(Playback& p, const float* stereo, uint64_t frames) {
    uint64_t w = p.writeTotal.load(std::memory_order_relaxed);
    for (uint64_t done = 0; done < frames;) {
        const uint64_t at = w % p.capacity;
        const uint64_t chunk = std::min(frames - done, p.capacity - at);
        std::memcpy(&p.ring[static_cast<size_t>(at * 2)], stereo + done * 2, static_cast<size_t>(chunk * 2 * sizeof(float)));
        done += chunk;
        w += chunk;
    }
    p.writeTotal.store(w, std::memory_order_release);
}

// Each marker pairs a ring write total with the generator position reached there. When all
// kMarkers slots are full, the oldest becomes base, which coarsens the position estimate but keeps
// it moving forward.
void PushMarker(Playback& p, int64_t genPos) {
    if (p.markerCount == Playback::kMarkers) {
        p.base = p.markers[p.markerHead];
        p.markerHead = (p.markerHead + 1) % Playback::kMarkers;
        --p.markerCount;
    }
    p.markers[(p.markerHead + p.markerCount) % Playback::kMarkers] = {p.writeTotal.load(), genPos};
    ++p.markerCount;
}

// The resampler is reused while input rate and channel count stay the same. Mono keeps a mono
// output layout; anything else gets the default stereo layout.
bool EnsureSwr(Playback& p, uint32_t inRate, uint32_t chans, uint32_t outRate) {
    if (p.swr && p.swrInRate == inRate && p.swrInChans == chans) return true;
    swr_free(&p.swr);
    AVChannelLayout in{}, outL{};
    av_channel_layout_default(&in, chans == 1 ? 1 : static_cast<int>(chans));
    // Mono is resampled as mono and then doubled, so it plays at full level on both sides.
    av_channel_layout_default(&outL, chans == 1 ? 1 : 2);
    if (swr_alloc_set_opts2(&p.swr, &outL, AV_SAMPLE_FMT_FLT, static_cast<int>(outRate), &in, AV_SAMPLE_FMT_FLT,
                            static_cast<int>(inRate), 0, nullptr) < 0 ||
        swr_init(p.swr) < 0) {
        swr_free(&p.swr);
        return false;
    }
    p.swrInRate = inRate;
    p.swrInChans = chans;
    return true;
}

// Converts n input frames (chans at inRate; n = 0 drains the resampler) to
// stereo at the output rate and writes them to the ring.
void Convert(Playback& p, const float* in, uint32_t n, uint32_t inRate, uint32_t chans) {
    const uint32_t outRate = O().freq;
    // Direct path: same rate, mono or stereo, and no resampler holding samples.
    if (inRate == outRate && chans <= 2 && !p.swr) {
        if (n == 0) return;
        if (chans == 2) {
            WriteRing(p, in, n);
        } else {
            p.outBuf.resize(static_cast<size_t>(n) * 2);
            for (uint32_t i = 0; i < n; ++i) p.outBuf[2 * i] = p.outBuf[2 * i + 1] = in[i];
            WriteRing(p, p.outBuf.data(), n);
        }
        return;
    }
    // The resampler is drained with its own old parameters first so its delayed samples are not
    // lost, then freed, then the block takes the direct path.
    if (n > 0 && inRate == outRate && chans <= 2 && p.swr) {
        // Back to the native rate: drain what the resampler holds, then go direct.
        Convert(p, nullptr, 0, p.swrInRate, p.swrInChans);
        swr_free(&p.swr);
        Convert(p, in, n, inRate, chans);
        return;
    }
    // A drain with no resampler has nothing to flush.
    if (!p.swr && n == 0) return;
    // If the resampler cannot be set up, the block is dropped.
    if (n > 0 && !EnsureSwr(p, inRate, chans, outRate)) return;
    // Follows the resampler's input channels rather than chans, which also holds for drain calls.
    const uint32_t swrOutChans = p.swrInChans == 1 ? 1 : 2;
    // Expected output frames plus 512 of slack for samples held inside the resampler. Example: n =
    // 1024, 44100 → 48000: 1114 + 512 = 1626.
    const int cap = static_cast<int>(static_cast<uint64_t>(n) * outRate / std::max(1u, p.swrInRate) + 512);
    std::vector<float>& tmp = p.outBuf;
    tmp.resize(static_cast<size_t>(cap) * 2);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(tmp.data())};
    const uint8_t* inPlanes[1] = {reinterpret_cast<const uint8_t*>(in)};
    const int got = swr_convert(p.swr, outPlanes, cap, n ? inPlanes : nullptr, static_cast<int>(n));
    if (got <= 0) return;
    if (swrOutChans == 1) {
        // Mono is widened in place from back to front, so each source sample is read before its
        // slot is overwritten. At i = 0, tmp[0] and tmp[1] both take tmp[0].
        for (int i = got - 1; i >= 0; --i) tmp[static_cast<size_t>(2 * i)] = tmp[static_cast<size_t>(2 * i + 1)] = tmp[static_cast<size_t>(i)];
    }
    WriteRing(p, tmp.data(), static_cast<uint64_t>(got));
}

// Buffer length in ms from the settings, lowered by the stream's bufferAttr (in seconds) when it
// is non-negative, never under 20 ms, and never above capacity − 4096 frames. Example: bufferMs
// 500, bufferAttr 0.1 at 48000 Hz gives 4800 frames.
uint64_t TargetFrames(const Channel& ch) {
    int ms = Cfg().bufferMs;
    if (ch.bufferAttr >= 0) ms = std::min(ms, static_cast<int>(ch.bufferAttr * 1000));
    ms = std::max(ms, 20);
    return std::min<uint64_t>(static_cast<uint64_t>(ms) * O().freq / 1000, ch.play->capacity - 4096);
}

void FillTo(Channel& ch, uint64_t target) {
    Playback& p = *ch.play;
    // After the generator ended, nothing more is read until OutputFlush clears genEnded.
    if (p.genEnded) return;
    const uint32_t chans = ch.gen->chans();
    // With nothing buffered and no markers, the heard position is re-anchored at the generator's
    // current position.
    if (p.markerCount == 0 && p.writeTotal == p.readTotal) p.base = {p.writeTotal.load(), ch.gen->positionFrames()};
    for (;;) {
        const uint64_t buffered = p.writeTotal - p.readTotal;
        if (buffered >= target) break;
        const uint32_t inRate = ch.playRate();
        const uint64_t room = target - buffered;
        // The missing output frames are converted to input frames and clamped to 1 … kBlockFrames.
        // Example: room 4800 at output 48000 with input 44100 gives 4410, clamped to 1024.
        const uint32_t want = static_cast<uint32_t>(std::clamp<uint64_t>(room * inRate / O().freq, 1, kBlockFrames));
        p.inBuf.resize(static_cast<size_t>(want) * chans);
        const uint32_t n = ch.readProcessed(p.inBuf.data(), want);
        if (n > 0) {
            Convert(p, p.inBuf.data(), n, inRate, chans);
            PushMarker(p, ch.gen->positionFrames());
        }
        // A short read ends this fill. If the generator has ended, the resampler is drained, the
        // last marker is stretched over the drained frames, and endAt lets Mix recognise the true
        // end.
        if (n < want) {
            if (ch.gen->ended()) {
                Convert(p, nullptr, 0, inRate, chans);
                if (p.markerCount) p.markers[(p.markerHead + p.markerCount - 1) % Playback::kMarkers].ringEnd = p.writeTotal;
                p.genEnded = true;
                p.endAt = p.writeTotal.load();
            }
            break;
        }
    }
}

// Keeps one stream's buffer filled and runs its due syncs. Engine thread.
void Service(const std::shared_ptr<Channel>& ch, uint64_t minFrames) {
    // A stream that has been freed is not touched again.
    if (ch->freed) return;
    bool metaOwn = false, metaUp = false;
    Channel* up = nullptr;
    int64_t heard = 0;
    {
        std::lock_guard l(ch->mutex);
        // Filled to the larger of the configured target and minFrames, and only while playing.
        if (ch->play->state == kPlaying) FillTo(*ch, std::max(TargetFrames(*ch), minFrames));
        // Computed under the channel mutex because it pops markers and moves base.
        heard = OutputHeardPosition(*ch);
        metaOwn = ch->gen->heardUpTo(heard);
        up = ch->gen->upstream();
    }
    // The upstream channel's mutex is taken only after the stream's own is released, so the two
    // are never held together.
    if (up) {
        std::lock_guard l(up->mutex);
        metaUp = up->gen->heardUpTo(heard);
    }
    // Syncs are fired with no lock held.
    if (metaOwn) ch->fireSyncs(kSyncMeta, 0);
    if (metaUp && up && !up->freed) up->fireSyncs(kSyncMeta, 0);
    // exchange clears the flag, so each end that Mix reports fires kSyncEnd once.
    if (ch->play->endHeard.exchange(false)) ch->fireSyncs(kSyncEnd, 0);
}

// Copies the list under api so servicing runs without that lock. The copies also keep each channel
// alive.
std::vector<std::shared_ptr<Channel>> Playing() {
    std::lock_guard l(O().api);
    return O().playing;
}

// Wakes every updatePeriodMs, or sooner when Mix reports an end, WakeUpdater is called or Free
// stops the loop. The stop flag is checked under updMutex.
void UpdaterLoop() {
    Output& o = O();
    for (;;) {
        {
            std::unique_lock l(o.updMutex);
            o.updCv.wait_for(l, std::chrono::milliseconds(Cfg().updatePeriodMs.load()));
            if (o.stopUpdater) return;
        }
        for (auto& ch : Playing()) Service(ch, 0);
    }
}

// SDL's own SIGINT and SIGTERM handlers turn the signals into events nobody
// reads: the program would never end when told to.
bool InitSdlAudio() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// Devices are numbered from 1 onto SDL's list. Any other number leaves name null, which opens the
// default device. When SDL lists nothing, only device 1 is accepted, as the default. Passing no
// allowed changes makes SDL convert, so the callback always gets stereo float at o.freq.
bool OpenSdl(int device) {
    Output& o = O();
    if (!o.sdlAudio) {
        if (!InitSdlAudio()) return false;
        o.sdlAudio = true;
    }
    const char* name = nullptr;
    if (device >= 1) {
        const int n = SDL_GetNumAudioDevices(0);
        if (n > 0) {
            if (device > n) return false;
            name = SDL_GetAudioDeviceName(device - 1, 0);
        } else if (device != 1) {
            return false;
        }
    }
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(o.freq);
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = AudioCallback;
    o.dev = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
    return o.dev != 0;
}

void CloseSdl() {
    Output& o = O();
    if (o.dev) SDL_CloseAudioDevice(o.dev);
    o.dev = 0;
    if (o.sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    o.sdlAudio = false;
}

}  // namespace

namespace detail {

// Frees the resampler if the stream still holds one.
Playback::~Playback() { swr_free(&swr); }

bool OutputInitialized() {
    std::lock_guard l(O().api);
    return O().inited;
}

uint32_t OutputRate() { return O().freq; }

// Capacity is fixed here. The buffer time is at least 1000 ms, plus 8192 frames of slack. Example:
// bufferMs 500 at 48000 Hz gives 48000 + 8192 = 56192 frames, and twice that many floats.
Playback* NewPlayback() {
    auto* p = new Playback();
    // Room for the longest buffer the settings allow (URL streams ask for a
    // second) plus slack for the resampler.
    const int ms = std::max(Cfg().bufferMs.load(), 1000);
    p->capacity = static_cast<uint64_t>(ms) * O().freq / 1000 + 8192;
    p->ring.assign(static_cast<size_t>(p->capacity * 2), 0.0f);
    return p;
}

// The stream is prefilled before it is registered, so the callback has audio from its first pass.
bool OutputStart(const std::shared_ptr<Channel>& ch) {
    {
        std::lock_guard l(ch->mutex);
        FillTo(*ch, TargetFrames(*ch));
    }
    Output& o = O();
    {
        std::lock_guard l(o.api);
        if (!o.inited) return Fail(kErrInit, false);
        // Starting a stream that is already listed does not add it twice to either list.
        if (std::find(o.playing.begin(), o.playing.end(), ch) == o.playing.end()) {
            if (o.playing.size() >= kMaxActive) return Fail(kErrMem, false);
            o.playing.push_back(ch);
        }
        LockMix();
        if (std::find(o.active.begin(), o.active.begin() + static_cast<long>(o.activeCount), ch.get()) ==
            o.active.begin() + static_cast<long>(o.activeCount))
            o.active[o.activeCount++] = ch.get();
        ch->play->stalled = false;
        ch->play->state = kPlaying;
        UnlockMix();
    }
    WakeUpdater();
    return true;
}

// keep is declared before the lock guard, so the last reference may be dropped only after api is
// released.
void OutputRemove(Channel* ch) {
    Output& o = O();
    std::shared_ptr<Channel> keep;  // released after the locks
    std::lock_guard l(o.api);
    auto it = std::find_if(o.playing.begin(), o.playing.end(), [&](auto& c) { return c.get() == ch; });
    if (it != o.playing.end()) {
        keep = *it;
        o.playing.erase(it);
    }
    // Without an initialized output only the owning entry is dropped, and the state is left
    // unchanged.
    if (!o.inited) return;
    LockMix();
    for (size_t i = 0; i < o.activeCount; ++i)
        if (o.active[i] == ch) {
            // Removal swaps in the last entry, so the order of active is not kept.
            o.active[i] = o.active[--o.activeCount];
            break;
        }
    ch->play->state = kStopped;
    UnlockMix();
}

// Buffered audio is discarded by moving readTotal up to writeTotal under the mix lock, so a
// running callback is not cut off mid-read. The end state and markers are cleared, base is
// anchored at newPos, and the resampler is freed so no old samples carry over.
void OutputFlush(Channel& ch, int64_t newPos) {
    Playback& p = *ch.play;
    LockMix();
    p.readTotal.store(p.writeTotal.load());
    UnlockMix();
    p.endAt = UINT64_MAX;
    p.endHeard = false;
    p.genEnded = false;
    p.stalled = false;
    p.markerCount = 0;
    p.markerHead = 0;
    p.base = {p.writeTotal.load(), newPos};
    swr_free(&p.swr);
}

void OutputFill(Channel& ch) { FillTo(ch, TargetFrames(ch)); }

// Pops every marker the reader has passed, making it the new base, then interpolates linearly
// towards the next marker. Example: base (ring 1000, pos 500), marker (ring 2000, pos 1400), r =
// 1500 gives 950.
int64_t OutputHeardPosition(Channel& ch) {
    Playback& p = *ch.play;
    const uint64_t r = p.readTotal.load(std::memory_order_acquire);
    while (p.markerCount > 0 && p.markers[p.markerHead].ringEnd <= r) {
        p.base = p.markers[p.markerHead];
        p.markerHead = (p.markerHead + 1) % Playback::kMarkers;
        --p.markerCount;
    }
    // With no marker ahead, or the reader not yet past base, the base position is returned as it
    // stands.
    if (p.markerCount == 0 || r <= p.base.ringEnd) return p.base.genPos;
    const auto& m = p.markers[p.markerHead];
    const double frac = static_cast<double>(r - p.base.ringEnd) / static_cast<double>(m.ringEnd - p.base.ringEnd);
    return p.base.genPos + static_cast<int64_t>(frac * static_cast<double>(m.genPos - p.base.genPos));
}

void WakeUpdater() { O().updCv.notify_one(); }

}  // namespace detail

// Index 0 describes the no-sound output, marked current only when initialized offline. Higher
// indices follow SDL's list from 1. When SDL lists nothing, only 1 exists and it is the default.
bool GetDeviceInfo(int index, DeviceInfo* info) {
    if (!info || index < 0) return Fail(kErrDevice, false);
    Output& o = O();
    std::lock_guard l(o.api);
    if (index == 0) {
        *info = {"No sound", "", true, false, o.inited && o.offline};
        SetError(kOk);
        return true;
    }
    if (!o.sdlAudio) {
        if (!InitSdlAudio()) return Fail(kErrDevice, false);
        o.sdlAudio = true;
    }
    const int n = SDL_GetNumAudioDevices(0);
    std::string name;
    if (n > 0) {
        if (index > n) return Fail(kErrDevice, false);
        const char* nm = SDL_GetAudioDeviceName(index - 1, 0);
        name = nm ? nm : "";
    } else {
        // Some drivers list nothing but open their default device.
        if (index > 1) return Fail(kErrDevice, false);
        name = "Default";
    }
    char* defName = nullptr;
    SDL_AudioSpec spec;
    bool isDefault = n <= 0 || index == 1;
    if (n > 0 && SDL_GetDefaultAudioInfo(&defName, &spec, 0) == 0 && defName) {
        isDefault = name == defName;
        SDL_free(defName);
    }
    const char* drv = SDL_GetCurrentAudioDriver();
    *info = {name, drv ? drv : "", true, isDefault, o.inited && !o.offline && o.device == index};
    SetError(kOk);
    return true;
}

// Device 0 opens no SDL device and starts no update thread; RenderOutput drives the mixing then.
// Any other device gets the update thread, and the device is unpaused last.
bool Init(int device, int freq) {
    Output& o = O();
    std::lock_guard l(o.api);
    if (o.inited) return Fail(kErrAlready, false);
    if (freq < 8000 || freq > 384000) return Fail(kErrFormat, false);
    o.freq = static_cast<uint32_t>(freq);
    o.dummy = false;
    if (device == 0) {
        o.offline = true;
    } else {
        o.offline = false;
        if (!OpenSdl(device)) {
            const char* forced = std::getenv("SDL_AUDIODRIVER");
            // Falling back to the dummy driver is allowed only for the default device, and only
            // when SDL_AUDIODRIVER is unset or empty.
            const bool canFallBack = device == -1 && !(forced && *forced);
            CloseSdl();
            if (!canFallBack) return Fail(device == -1 ? kErrInit : kErrDevice, false);
            // No sound device at all: keep the program usable, silently.
            if (SDL_AudioInit("dummy") != 0) return Fail(kErrInit, false);
            o.sdlAudio = true;
            if (!OpenSdl(-1)) {
                CloseSdl();
                return Fail(kErrInit, false);
            }
            o.dummy = true;
            WriteLog("AUDIO", "No sound device could be opened; using the silent dummy output");
        }
        o.stopUpdater = false;
        o.updater = std::thread(UpdaterLoop);
        SDL_PauseAudioDevice(o.dev, 0);
    }
    o.device = device;
    o.inited = true;
    SetError(kOk);
    return true;
}

bool Free() {
    Output& o = O();
    {
        std::lock_guard l(o.api);
        if (!o.inited) return Fail(kErrInit, false);
    }
    // api is not held while the streams are freed.
    for (auto& ch : AllChannels()) StreamFree(ch->handle);
    {
        std::lock_guard l(o.updMutex);
        o.stopUpdater = true;
    }
    o.updCv.notify_all();
    if (o.updater.joinable()) o.updater.join();
    std::lock_guard l(o.api);
    // Pausing first stops callbacks before the device closes.
    if (o.dev) SDL_PauseAudioDevice(o.dev, 1);
    CloseSdl();
    o.activeCount = 0;
    o.playing.clear();
    o.inited = false;
    o.offline = false;
    o.device = -1;
    SetError(kOk);
    return true;
}

// At least kMixChunk frames, so an empty tap always takes one whole Mix block.
TapRing::TapRing(uint32_t capacityFrames)
    : ring_(static_cast<size_t>(std::max<uint32_t>(capacityFrames, kMixChunk)) * 2, 0.0f),
      capacity_(std::max<uint32_t>(capacityFrames, kMixChunk)) {}

uint64_t TapRing::buffered() const {
    return written_.load(std::memory_order_acquire) - read_.load(std::memory_order_acquire);
}

uint64_t TapRing::room() const { return capacity_ - buffered(); }

// Writing is all or nothing: a block that does not fit is dropped and its frames are added to
// dropped_. Only the mixer writes.
void TapRing::write(const float* stereo, uint32_t frames) {
    const uint64_t w = written_.load(std::memory_order_relaxed);
    if (capacity_ - (w - read_.load(std::memory_order_acquire)) < frames) {
        dropped_.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    const uint64_t at = w % capacity_;
    const uint64_t first = std::min<uint64_t>(frames, capacity_ - at);
    std::memcpy(&ring_[static_cast<size_t>(at * 2)], stereo, static_cast<size_t>(first * 2 * sizeof(float)));
    // When the block does not wrap, this copy has length zero.
    std::memcpy(ring_.data(), stereo + first * 2, static_cast<size_t>((frames - first) * 2 * sizeof(float)));
    written_.store(w + frames, std::memory_order_release);
}

// The reading side: returns up to maxFrames and frees their space with a release store.
uint32_t TapRing::read(float* stereo, uint32_t maxFrames) {
    const uint64_t r = read_.load(std::memory_order_relaxed);
    const uint64_t n = std::min<uint64_t>(written_.load(std::memory_order_acquire) - r, maxFrames);
    const uint64_t at = r % capacity_;
    const uint64_t first = std::min<uint64_t>(n, capacity_ - at);
    std::memcpy(stereo, &ring_[static_cast<size_t>(at * 2)], static_cast<size_t>(first * 2 * sizeof(float)));
    std::memcpy(stereo + first * 2, ring_.data(), static_cast<size_t>((n - first) * 2 * sizeof(float)));
    read_.store(r + n, std::memory_order_release);
    return static_cast<uint32_t>(n);
}

void SetOutputTap(TapRing* tap) {
    // The mix lock waits for a running callback (or render) to finish.
    LockMix();
    // Once this returns with a different tap, the old one is no longer used by Mix and may be
    // destroyed.
    O().tap.store(tap, std::memory_order_release);
    UnlockMix();
}

void SetOutputMute(bool muted) { O().muted.store(muted, std::memory_order_relaxed); }
bool GetOutputMute() { return O().muted.load(std::memory_order_relaxed); }
uint32_t GetOutputRate() { return O().freq; }

int GetDevice() {
    std::lock_guard l(O().api);
    if (!O().inited) return Fail(kErrInit, -1);
    SetError(kOk);
    return O().device;
}

bool UsingDummyDriver() {
    std::lock_guard l(O().api);
    return O().inited && O().dummy;
}

// Offline only. Each chunk fills every playing stream to at least the chunk, mixes it under the
// mix lock, then runs Service so syncs fire. Returns the frames produced.
uint32_t RenderOutput(float* out, uint32_t frames) {
    {
        std::lock_guard l(O().api);
        if (!O().inited || !O().offline) return Fail(kErrNotAvail, 0u);
    }
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t chunk = std::min<uint32_t>(frames - done, kMixChunk);
        auto list = Playing();
        for (auto& ch : list) {
            std::lock_guard l(ch->mutex);
            if (ch->play->state == kPlaying) FillTo(*ch, std::max<uint64_t>(TargetFrames(*ch), chunk));
        }
        LockMix();
        // Rendering runs faster than real time: give a recording the time to
        // take what it has (the tap cannot be detached meanwhile).
        if (TapRing* tap = O().tap.load()) {
            const auto until = std::chrono::steady_clock::now() + kTapWait;
            while (tap->room() < chunk && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const uint32_t got = Mix(out + static_cast<size_t>(done) * 2, chunk);
        UnlockMix();
        for (auto& ch : list) Service(ch, 0);
        done += got;
        // Mix returns the most frames any stream delivered, so a short chunk means every stream
        // ended or stalled.
        if (got < chunk) break;  // ended or stalled: the rest is not audio
    }
    SetError(kOk);
    return done;
}

}  // namespace tav::engine
