// The channel API: creating and freeing streams, positions, data, attributes,
// tags, syncs, DSP and effect units, SoundFonts.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "playback/engine/Internal.h"
#include "platform/Paths.h"

namespace tav::engine {

using namespace detail;

namespace detail {

// Reads up to frames from the generator, then runs the channel's DSP entries over the n frames
// actually read, in list order. InsertDsp keeps that list highest priority first, so this order is
// the priority order. A read of 0 frames skips every entry. ChannelGetData calls this under
// ch->mutex, which serialises it with attaching and removing entries.
uint32_t Channel::readProcessed(float* out, uint32_t frames) {
    const uint32_t n = gen->read(out, frames);
    if (n == 0) return 0;
    const uint32_t ch = gen->chans();
    for (auto& d : dsp) {
        if (d.proc)
            d.proc(d.handle, handle, out, n * ch * 4, d.user);
        else if (d.fx)
            d.fx->process(out, n, ch);
    }
    return n;
}

// Copies the matching entries under syncMutex and calls them after the lock is released, so a
// procedure can add or remove syncs on this channel. Each call checks freed first, so once the
// channel is freed, the remaining procedures are skipped.
void Channel::fireSyncs(uint32_t type, uint32_t data) {
    std::vector<SyncEntry> due;
    {
        std::lock_guard l(syncMutex);
        for (auto& s : syncs)
            if (s.type == type) due.push_back(s);
    }
    for (auto& s : due)
        if (!freed) s.proc(s.handle, handle, data, s.user);
}

}  // namespace detail

namespace {

// Lengths come from files: a product that would not fit saturates instead of
// wrapping.
int64_t FramesToBytes(int64_t frames, uint32_t bytesPerFrame) {
    // Saturates at the largest multiple of bytesPerFrame that fits. For example, with 8 bytes per
    // frame, any frame count above INT64_MAX / 8 gives (INT64_MAX / 8) * 8.
    if (frames > INT64_MAX / bytesPerFrame) return INT64_MAX / bytesPerFrame * bytesPerFrame;
    return frames * bytesPerFrame;
}

// Every channel gets kSampleFloat. Only channels without kStreamDecode get a Playback, and later
// calls treat a present play as meaning the channel is played, not decoded.
std::shared_ptr<Channel> NewChannel(uint32_t flags) {
    auto ch = std::make_shared<Channel>();
    ch->handle = NewHandle();
    ch->flags = flags | kSampleFloat;
    if (!(flags & kStreamDecode)) ch->play.reset(NewPlayback());
    return ch;
}

Handle Publish(const std::shared_ptr<Channel>& ch) {
    RegisterChannel(ch);
    SetError(kOk);
    return ch->handle;
}

// On a miss it sets kErrHandle itself, so callers just return their failure value.
std::shared_ptr<Channel> Get(Handle h) {
    auto ch = FindChannel(h);
    if (!ch) SetError(kErrHandle);
    return ch;
}

}  // namespace

// Paths that look like MIDI go to the MIDI creator with the same flags. The generator is opened
// before the channel is made, so a failed open creates no channel.
Handle StreamCreateFile(const std::string& path, uint32_t flags) {
    if (!OutputInitialized()) return Fail(kErrInit, Handle{0});
    if (LooksLikeMidi(path)) return MidiStreamCreateFile(path, flags);
    int error = kOk;
    auto gen = OpenFileGenerator(path, &error);
    if (!gen) return Fail(error, Handle{0});
    auto ch = NewChannel(flags);
    ch->gen = std::move(gen);
    return Publish(ch);
}

Handle StreamCreateUrl(const std::string& url, uint32_t flags) {
    if (!OutputInitialized()) return Fail(kErrInit, Handle{0});
    if (!StartsWithNoCase(url, "http://") && !StartsWithNoCase(url, "https://"))
        return Fail(kErrFileOpen, Handle{0});
    auto ch = NewChannel(flags);
    int error = kOk;
    auto gen = OpenUrlGenerator(url, flags, ch.get(), &error);
    if (!gen) return Fail(error, Handle{0});
    ch->gen = std::move(gen);
    return Publish(ch);
}

Handle MidiStreamCreateFile(const std::string& path, uint32_t flags) {
    if (!OutputInitialized()) return Fail(kErrInit, Handle{0});
    int error = kOk;
    // The font path is read once, here. A later MidiSetDefaultFont leaves existing streams alone;
    // MidiStreamSetFont changes one.
    auto gen = OpenMidiGenerator(path, (flags & kMidiSincInter) != 0, DefaultMidiFontPath(), &error);
    if (!gen) return Fail(error, Handle{0});
    auto ch = NewChannel(flags);
    ch->gen = std::move(gen);
    return Publish(ch);
}

Handle StreamCreate(uint32_t freq, uint32_t chans, uint32_t flags, StreamProc proc, void* user) {
    if (!OutputInitialized()) return Fail(kErrInit, Handle{0});
    // A null procedure or a channel count outside 1 ... 8 is kErrIllParam. A rate outside 100 ...
    // 768000 Hz is kErrFormat.
    if (!proc || chans < 1 || chans > 8) return Fail(kErrIllParam, Handle{0});
    if (freq < 100 || freq > 768000) return Fail(kErrFormat, Handle{0});
    auto ch = NewChannel(flags);
    ch->gen = MakeProcGenerator(ch.get(), freq, chans, proc, user);
    return Publish(ch);
}

Handle TempoCreate(Handle source, uint32_t flags) {
    auto src = Get(source);
    if (!src) return 0;
    if (!src->isDecode()) return Fail(kErrDecode, Handle{0});
    // The exchange sets the flag even when it succeeds, so a source can drive one tempo stream. A
    // second TempoCreate on it fails with kErrAlready.
    if (src->drivenByStream.exchange(true)) return Fail(kErrAlready, Handle{0});
    // kFxFreeSource is kept off the new channel's flags. Instead it is recorded as ownedSource,
    // which FreeChannel frees after the tempo stream.
    auto ch = NewChannel(flags & ~kFxFreeSource);
    ch->gen = MakeTempoGenerator(src);
    if (flags & kFxFreeSource) ch->ownedSource = src;
    return Publish(ch);
}

namespace detail {
void FreeChannel(const std::shared_ptr<Channel>& ch) {
    // The exchange makes freeing idempotent, so only the first caller does the work. The handle is
    // unregistered first, so new lookups fail while teardown goes on.
    if (ch->freed.exchange(true)) return;
    UnregisterChannel(ch->handle);
    if (ch->play) OutputRemove(ch.get());
    {
        // A refill running now finishes before this returns, and none starts
        // after it: a stream procedure's owner may be deleted once the stream is freed.
        std::lock_guard l(ch->mutex);
        if (ch->gen) ch->gen->releaseOwned();
    }
    // Recursion frees a chain of owned sources, for example a tempo stream over its decoding
    // source.
    if (ch->ownedSource) FreeChannel(ch->ownedSource);
}
}  // namespace detail

bool StreamFree(Handle stream) {
    auto ch = Get(stream);
    if (!ch) return false;
    FreeChannel(ch);
    SetError(kOk);
    return true;
}

bool ChannelGetInfo(Handle channel, ChannelInfo* info) {
    auto ch = Get(channel);
    if (!ch || !info) return false;
    std::lock_guard l(ch->mutex);
    // Reads through gen unconditionally; flags always include kSampleFloat.
    info->freq = ch->gen->rate();
    info->chans = ch->gen->chans();
    info->flags = ch->flags;
    SetError(kOk);
    return true;
}

int64_t ChannelGetLength(Handle channel) {
    auto ch = Get(channel);
    if (!ch) return -1;
    std::lock_guard l(ch->mutex);
    const int64_t len = ch->gen->lengthFrames();
    // A negative generator length means the length is unknown, as for a live stream.
    if (len < 0) return Fail(kErrNotAvail, int64_t{-1});
    SetError(kOk);
    return FramesToBytes(len, ch->bytesPerFrame());
}

int64_t ChannelGetPosition(Handle channel) {
    auto ch = Get(channel);
    if (!ch) return -1;
    std::lock_guard l(ch->mutex);
    // A played channel reports the frame the output is hearing. A decoding channel reports the
    // generator's read position.
    const int64_t pos = ch->play ? OutputHeardPosition(*ch) : ch->gen->positionFrames();
    SetError(kOk);
    return FramesToBytes(pos, ch->bytesPerFrame());
}

bool ChannelSetPosition(Handle channel, int64_t bytes, uint32_t mode) {
    (void)mode;  // the processing buffers are always flushed
    auto ch = Get(channel);
    if (!ch) return false;
    if (bytes < 0) return Fail(kErrPosition, false);
    std::lock_guard l(ch->mutex);
    // Integer division drops a partial frame. For example, with 8 bytes per frame, 12 bytes seek
    // to frame 1. When the length is negative, no upper bound is checked.
    const int64_t frame = bytes / ch->bytesPerFrame();
    const int64_t len = ch->gen->lengthFrames();
    if (len >= 0 && frame > len) return Fail(kErrPosition, false);
    if (!ch->gen->seekFrames(frame)) return false;
    // Clearing endSyncFired lets the end sync fire again after a seek.
    ch->endSyncFired = false;
    if (ch->play) {
        // The output buffer is discarded and restarted at the generator's new position. A playing
        // stream is refilled at once rather than waiting for the next refill period.
        OutputFlush(*ch, ch->gen->positionFrames());
        if (ch->play->state == kPlaying) OutputFill(*ch);
    }
    SetError(kOk);
    return true;
}

double ChannelBytes2Seconds(Handle channel, int64_t bytes) {
    auto ch = Get(channel);
    if (!ch) return -1.0;
    std::lock_guard l(ch->mutex);
    SetError(kOk);
    // Uses the generator's rate, not the kAttribFreq playback rate. For example, 88200 bytes at 8
    // bytes per frame and 44100 Hz give 11025 frames, which is 0.25 s.
    return static_cast<double>(bytes) / ch->bytesPerFrame() / ch->gen->rate();
}

int64_t ChannelSeconds2Bytes(Handle channel, double seconds) {
    auto ch = Get(channel);
    if (!ch) return -1;
    std::lock_guard l(ch->mutex);
    SetError(kOk);
    // Rounds to the nearest frame: 1.5 s at 44100 Hz gives 66150 frames. The test below also turns
    // NaN and negative values into 0.
    double frames = std::floor(seconds * ch->gen->rate() + 0.5);
    if (!(frames >= 0)) frames = 0;
    // Capping the frame count before the cast keeps the double-to-int64 conversion in range, and
    // keeps the byte product well under INT64_MAX.
    const double most = static_cast<double>(INT64_MAX / ch->bytesPerFrame() / 2);
    return FramesToBytes(static_cast<int64_t>(std::min(frames, most)), ch->bytesPerFrame());
}

int32_t ChannelGetData(Handle channel, void* buffer, uint32_t length) {
    auto ch = Get(channel);
    if (!ch) return -1;
    if (!ch->isDecode()) return Fail(kErrNotAvail, -1);
    // The float flag is optional, so it is stripped before the length is used. Output is always
    // float either way.
    length &= ~kDataFloat;
    bool endNow = false;
    uint32_t n = 0;
    {
        std::lock_guard l(ch->mutex);
        const uint32_t frames = length / ch->bytesPerFrame();
        n = ch->readProcessed(static_cast<float*>(buffer), frames);
        // End is declared only when nothing was read and the generator has ended. The end sync is
        // due only the first time.
        if (n == 0 && ch->gen->ended()) {
            endNow = !ch->endSyncFired;
            ch->endSyncFired = true;
        }
    }
    // Fired after ch->mutex is released, so a sync procedure may call channel functions that take
    // that mutex.
    if (endNow) ch->fireSyncs(kSyncEnd, 0);
    // Every read at the end returns -1 with kErrEnded, whether or not the sync just fired. A read
    // of 0 frames before the end returns 0 with kOk.
    if (n == 0 && !endNow && ch->endSyncFired) return Fail(kErrEnded, -1);
    if (n == 0 && endNow) return Fail(kErrEnded, -1);
    SetError(kOk);
    return static_cast<int32_t>(n * ch->bytesPerFrame());
}

int ChannelIsActive(Handle channel) {
    auto ch = Get(channel);
    // An invalid handle reads as stopped, with kErrHandle set by Get.
    if (!ch) return kStopped;
    SetError(kOk);
    if (ch->isDecode()) {
        std::lock_guard l(ch->mutex);
        return ch->gen->ended() ? kStopped : kPlaying;
    }
    const int st = ch->play->state;
    // Stalled is reported only while the state is playing.
    if (st == kPlaying && ch->play->stalled) return kStalled;
    return st;
}

bool ChannelPlay(Handle channel, bool restart) {
    auto ch = Get(channel);
    if (!ch) return false;
    if (ch->isDecode()) return Fail(kErrDecode, false);
    {
        std::lock_guard l(ch->mutex);
        Playback& p = *ch->play;
        // The stream counts as finished once the generator has ended and everything read has
        // reached endAt. A finished stream is rewound even without restart.
        const bool ended = p.genEnded && p.readTotal >= p.endAt;
        if (restart || ended) {
            // The output is flushed only if the rewind succeeded.
            if (ch->gen->seekFrames(0)) OutputFlush(*ch, 0);
            ch->endSyncFired = false;
        }
    }
    if (!OutputStart(ch)) return false;
    SetError(kOk);
    return true;
}

bool ChannelPause(Handle channel) {
    auto ch = Get(channel);
    if (!ch) return false;
    if (ch->isDecode()) return Fail(kErrDecode, false);
    int expected = kPlaying;
    // The compare-exchange pauses only a playing stream. A paused or stopped one fails with
    // kErrNoPlay.
    if (!ch->play->state.compare_exchange_strong(expected, kPaused)) return Fail(kErrNoPlay, false);
    SetError(kOk);
    return true;
}

bool ChannelStop(Handle channel) {
    auto ch = Get(channel);
    if (!ch) return false;
    if (ch->isDecode()) return Fail(kErrDecode, false);
    // Only the state changes here: the generator position and buffer are left alone. ChannelPlay
    // rewinds only on restart or after the end.
    ch->play->state = kStopped;
    SetError(kOk);
    return true;
}

bool ChannelSetAttribute(Handle channel, uint32_t attrib, float value) {
    auto ch = Get(channel);
    if (!ch) return false;
    // NaN and infinities are rejected for every attribute, before the switch.
    if (!std::isfinite(value)) return Fail(kErrIllParam, false);
    std::lock_guard l(ch->mutex);
    switch (attrib) {
        case kAttribFreq:
            // 0 is accepted for the rate; any other value must be 100 ... 768000 Hz.
            if (value != 0 && (value < 100 || value > 768000)) return Fail(kErrIllParam, false);
            ch->freqAttr = value;
            break;
        // Volume is floored at 0; no upper limit is applied here.
        case kAttribVol: ch->volume = std::max(0.0f, value); break;
        case kAttribBuffer:
            if (!ch->play) return Fail(kErrNotAvail, false);
            ch->bufferAttr = std::max(0.0f, value);
            break;
        case kAttribBitrate:
        // Bitrate and VBR are read-only.
        case kAttribVbr: return Fail(kErrIllType, false);
        default:
            // Other attributes, such as the tempo ones, go to the generator. The generator reports
            // whether it knows them.
            if (!ch->gen->setAttribute(attrib, value)) return Fail(kErrIllType, false);
    }
    SetError(kOk);
    return true;
}

bool ChannelGetAttribute(Handle channel, uint32_t attrib, float* value) {
    auto ch = Get(channel);
    if (!ch || !value) return false;
    std::lock_guard l(ch->mutex);
    switch (attrib) {
        case kAttribFreq: *value = static_cast<float>(ch->playRate()); break;
        case kAttribVol: *value = ch->volume; break;
        case kAttribBuffer:
            *value = ch->bufferAttr >= 0 ? ch->bufferAttr : Cfg().bufferMs / 1000.0f;
            break;
        case kAttribBitrate: *value = static_cast<float>(ch->gen->bitrateKbps()); break;
        case kAttribVbr: *value = ch->gen->vbr() ? 1.0f : 0.0f; break;
        default:
            if (!ch->gen->getAttribute(attrib, value)) return Fail(kErrIllType, false);
    }
    SetError(kOk);
    return true;
}

std::optional<std::string> ChannelGetTagBlock(Handle channel, TagType type) {
    auto ch = Get(channel);
    if (!ch) return std::nullopt;
    std::optional<std::string> r;
    Channel* up = nullptr;
    {
        std::lock_guard l(ch->mutex);
        r = ch->gen->tagBlock(type);
        // The upstream pointer is taken under the lock. The recursion below runs after the lock is
        // released, so this channel's mutex is never held while upstream's is taken.
        up = ch->gen->upstream();
    }
    // A stream without the tag asks the channel it reads from, which may in turn ask its own
    // upstream.
    if (!r && up) return ChannelGetTagBlock(up->handle, type);
    if (!r) return Fail(kErrNotAvail, std::optional<std::string>{});
    SetError(kOk);
    return r;
}

std::optional<std::vector<std::string>> ChannelGetTagList(Handle channel, TagType type) {
    auto ch = Get(channel);
    if (!ch) return std::nullopt;
    std::optional<std::vector<std::string>> r;
    Channel* up = nullptr;
    {
        std::lock_guard l(ch->mutex);
        r = ch->gen->tagList(type);
        up = ch->gen->upstream();
    }
    // Same fallback to the upstream channel as for tag blocks.
    if (!r && up) return ChannelGetTagList(up->handle, type);
    if (!r) return Fail(kErrNotAvail, std::optional<std::vector<std::string>>{});
    SetError(kOk);
    return r;
}

bool ChannelGetReplayGain(Handle channel, ReplayGainInfo* info) {
    auto ch = Get(channel);
    if (!ch || !info) return false;
    std::lock_guard l(ch->mutex);
    const auto r = ch->gen->replayGain();
    if (!r) return Fail(kErrNotAvail, false);
    *info = *r;
    SetError(kOk);
    return true;
}

Handle ChannelSetSync(Handle channel, uint32_t type, uint64_t param, SyncProc proc, void* user) {
    (void)param;
    auto ch = Get(channel);
    if (!ch) return 0;
    // param is ignored, and only end and meta syncs are accepted.
    if (!proc || (type != kSyncEnd && type != kSyncMeta)) return Fail(kErrIllType, Handle{0});
    const Handle h = NewHandle();
    {
        std::lock_guard l(ch->syncMutex);
        ch->syncs.push_back({h, type, proc, user});
    }
    // Recording the owner lets the sync handle be traced back to this channel.
    RegisterSub(h, channel);
    SetError(kOk);
    return h;
}

bool ChannelRemoveSync(Handle channel, Handle sync) {
    auto ch = Get(channel);
    if (!ch) return false;
    std::lock_guard l(ch->syncMutex);
    auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(), [&](auto& s) { return s.handle == sync; });
    if (it == ch->syncs.end()) return Fail(kErrHandle, false);
    ch->syncs.erase(it);
    UnregisterSub(sync);
    SetError(kOk);
    return true;
}

namespace {

void InsertDsp(Channel& ch, DspEntry e) {
    e.order = ch.dspOrder++;
    // Inserts before the first entry of strictly lower priority, so equal priorities keep their
    // attach order. For example, priorities [5, 2] plus a new 2 become [5, 2, new].
    auto pos = std::find_if(ch.dsp.begin(), ch.dsp.end(), [&](const DspEntry& d) { return d.priority < e.priority; });
    ch.dsp.insert(pos, std::move(e));
}

bool RemoveDsp(Handle channel, Handle h, bool wantFx) {
    auto ch = Get(channel);
    if (!ch) return false;
    std::lock_guard l(ch->mutex);
    auto it = std::find_if(ch->dsp.begin(), ch->dsp.end(), [&](auto& d) { return d.handle == h; });
    // A DSP handle cannot be removed as an effect, nor the other way round. Either mismatch is
    // reported as kErrHandle.
    if (it == ch->dsp.end() || (it->fx != nullptr) != wantFx) return Fail(kErrHandle, false);
    // Erasing under ch->mutex means readProcessed is not running this entry once the call returns.
    ch->dsp.erase(it);
    UnregisterSub(h);
    SetError(kOk);
    return true;
}

std::mutex gFxMutex;
// Registry of effect factories by type. Registering a type again replaces its factory.
std::unordered_map<uint32_t, FxFactory>& FxTypes() {
    static std::unordered_map<uint32_t, FxFactory> m;
    return m;
}

}  // namespace

Handle ChannelSetDSP(Handle channel, DspProc proc, void* user, int priority) {
    auto ch = Get(channel);
    if (!ch) return 0;
    if (!proc) return Fail(kErrIllParam, Handle{0});
    const Handle h = NewHandle();
    {
        std::lock_guard l(ch->mutex);
        DspEntry e{h, priority, 0};
        e.proc = proc;
        e.user = user;
        InsertDsp(*ch, std::move(e));
    }
    RegisterSub(h, channel);
    SetError(kOk);
    return h;
}

bool ChannelRemoveDSP(Handle channel, Handle dsp) { return RemoveDsp(channel, dsp, false); }

void RegisterFxType(uint32_t type, FxFactory factory) {
    std::lock_guard l(gFxMutex);
    FxTypes()[type] = factory;
}

Handle ChannelSetFX(Handle channel, uint32_t type, int priority) {
    auto ch = Get(channel);
    if (!ch) return 0;
    FxFactory factory = nullptr;
    {
        std::lock_guard l(gFxMutex);
        auto it = FxTypes().find(type);
        // The factory is copied out, and gFxMutex is released before the channel mutex is taken.
        if (it != FxTypes().end()) factory = it->second;
    }
    if (!factory) return Fail(kErrIllType, Handle{0});
    const Handle h = NewHandle();
    {
        std::lock_guard l(ch->mutex);
        // The unit is built for the generator's own rate and channel count. A null unit is
        // kErrFormat, and the handle number already taken goes unused.
        auto unit = factory(type, static_cast<float>(ch->gen->rate()), ch->gen->chans());
        if (!unit) return Fail(kErrFormat, Handle{0});
        DspEntry e{h, priority, 0};
        e.fx = std::move(unit);
        InsertDsp(*ch, std::move(e));
    }
    RegisterSub(h, channel);
    SetError(kOk);
    return h;
}

bool ChannelRemoveFX(Handle channel, Handle fx) { return RemoveDsp(channel, fx, true); }

namespace {
template <typename F>
bool WithFx(Handle fx, F&& f) {
    // The owner recorded by RegisterSub leads to the channel. The entry must still be in its list
    // and must be an effect unit.
    auto ch = FindChannel(OwnerOf(fx));
    if (!ch) return Fail(kErrHandle, false);
    std::lock_guard l(ch->mutex);
    for (auto& d : ch->dsp)
        if (d.handle == fx && d.fx) {
            // A false result from the callback, including a null params pointer, is reported as
            // kErrIllParam.
            if (!f(*d.fx)) return Fail(kErrIllParam, false);
            SetError(kOk);
            return true;
        }
    return Fail(kErrHandle, false);
}
}  // namespace

bool FXSetParameters(Handle fx, const void* params) {
    return WithFx(fx, [&](FxUnit& u) { return params && u.setParameters(params); });
}

bool FXGetParameters(Handle fx, void* params) {
    return WithFx(fx, [&](FxUnit& u) { return params && u.getParameters(params); });
}

// ---- SoundFonts -------------------------------------------------------------

namespace {
std::mutex gFontMutex;
// Font handles map to file paths. Streams load the file themselves, from the path.
std::unordered_map<Handle, std::string>& Fonts() {
    static std::unordered_map<Handle, std::string> m;
    return m;
}
// 0 means no default font.
Handle gDefaultFont = 0;
}  // namespace

namespace detail {
std::string DefaultMidiFontPath() {
    {
        std::lock_guard l(gFontMutex);
        // With no default set, or when its handle is not in the table, the system SoundFont is
        // used.
        auto it = Fonts().find(gDefaultFont);
        if (it != Fonts().end()) return it->second;
    }
    return SystemSoundFont();
}
}  // namespace detail

Handle MidiFontInit(const std::string& path) {
    if (!PathExists(path)) return Fail(kErrFileOpen, Handle{0});
    // A quick check that this is a RIFF sfbk file; FluidSynth loads it per stream.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return Fail(kErrFileOpen, Handle{0});
    char head[12] = {};
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    // A RIFF file starts with "RIFF", a 4-byte size and a form type; the form type must be "sfbk".
    // A file shorter than 12 bytes fails the same way.
    if (n != sizeof head || std::string(head, 4) != "RIFF" || std::string(head + 8, 4) != "sfbk")
        return Fail(kErrFileForm, Handle{0});
    const Handle h = NewHandle();
    std::lock_guard l(gFontMutex);
    Fonts()[h] = path;
    SetError(kOk);
    return h;
}

bool MidiFontFree(Handle font) {
    std::lock_guard l(gFontMutex);
    if (!Fonts().erase(font)) return Fail(kErrHandle, false);
    // Freeing the default font clears the default, so new MIDI streams fall back to the system
    // SoundFont.
    if (gDefaultFont == font) gDefaultFont = 0;
    SetError(kOk);
    return true;
}

bool MidiSetDefaultFont(Handle font) {
    std::lock_guard l(gFontMutex);
    // 0 is accepted and clears the default.
    if (font != 0 && !Fonts().count(font)) return Fail(kErrHandle, false);
    gDefaultFont = font;
    SetError(kOk);
    return true;
}

bool MidiStreamSetFont(Handle stream, Handle font) {
    std::string path;
    {
        std::lock_guard l(gFontMutex);
        auto it = Fonts().find(font);
        if (it == Fonts().end()) return Fail(kErrHandle, false);
        // The path is copied and the font lock released before the channel lock is taken, so the
        // two are never held together.
        path = it->second;
    }
    auto ch = Get(stream);
    if (!ch) return false;
    std::lock_guard l(ch->mutex);
    // Fails with kErrIllType when the generator does not accept a font.
    if (!SetMidiGeneratorFont(ch->gen.get(), path)) return Fail(kErrIllType, false);
    SetError(kOk);
    return true;
}

}  // namespace tav::engine
