/*
 * Loads an impulse response through the engine, splits it into a left and a right side, and turns
 * it into convolver spectra at the rate a stream plays at. load keeps the decoded sides in a
 * shared Response and drops the cached spectra. If a stream was already prepared, it calls prepare
 * again so the new room is heard. prepare gets spectra from spectraFor, which resamples only when
 * the rates differ, and publishes a fresh Convolver through running_. process runs on the mixing
 * thread and only reads whatever Convolver running_ holds.
 */
#include "effects/Convolution.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "effects/EffectParams.h"
#include "effects/Handover.h"
#include "effects/dsp/Convolver.h"
#include "playback/engine/Engine.h"

namespace tav {

namespace {

// Decoding channel, freed on every way out.
struct DecodeStream {
    engine::Handle h;
    // A zero handle means nothing was opened, so only a real stream is freed; every early return
    // in load releases it this way.
    ~DecodeStream() {
        if (h) engine::StreamFree(h);
    }
};

// Band-limited resampling of one side; the gain is kept (a response at a
// lower rate has fewer, larger taps). Empty on failure.
std::vector<float> Resample(const std::vector<float>& in, uint32_t from, uint32_t to) {
    // Mono float in, mono float out, so only the rate changes. On a failed allocation or init the
    // context is freed and the empty result tells the caller to give up.
    SwrContext* swr = nullptr;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, static_cast<int>(to), &mono, AV_SAMPLE_FMT_FLT,
                            static_cast<int>(from), 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
        swr_free(&swr);
        return {};
    }
    // Room for the converted samples plus slack for what the filter delays and flushes. For
    // example, 48000 samples from 48000 to 44100 Hz get 44100 + 4096 = 48196 slots.
    const int64_t capacity = static_cast<int64_t>(in.size()) * to / from + 4096;
    std::vector<float> out(static_cast<size_t>(capacity));
    const auto* src = reinterpret_cast<const uint8_t*>(in.data());
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    int made = swr_convert(swr, &dst, static_cast<int>(capacity), &src, static_cast<int>(in.size()));
    if (made >= 0) {
        // Flush what the filter still holds.
        dst = reinterpret_cast<uint8_t*>(out.data() + made);
        // A null input drains the samples the filter has delayed into the space left. A failure
        // here turns the whole result into a failure (made = -1).
        const int rest = swr_convert(swr, &dst, static_cast<int>(capacity - made), nullptr, 0);
        made = rest < 0 ? -1 : made + rest;
    }
    swr_free(&swr);
    if (made <= 0) return {};
    out.resize(static_cast<size_t>(made));
    // The gain is from / to. Going from 96000 to 48000 Hz halves the tap count and doubles each
    // tap (gain 2), which keeps the response's overall level.
    const float gain = static_cast<float>(from) / static_cast<float>(to);
    for (float& s : out) s *= gain;
    return out;
}

}  // namespace

// Both sides always have the same length; for a one-channel file the right side is a copy of the
// left.
struct ConvolutionReverb::Response {
    ImpulseResponseInfo info;
    std::vector<float> left, right;  // at info.rate
};

ConvolutionReverb::ConvolutionReverb(const EffectValues& values) : values_(values) {}

ConvolutionReverb::~ConvolutionReverb() = default;

// Throws std::bad_alloc; null when resampling fails.
std::shared_ptr<const dsp::ConvolverSpectra> ConvolutionReverb::spectraFor(uint32_t rate) {
    // The cache is hit only for the same rate. load resets spectra_, so a new response never picks
    // up spectra made from the old one.
    if (spectra_ && spectraRate_ == rate) return spectra_;
    const Response& r = *response_;
    std::shared_ptr<const dsp::ConvolverSpectra> made;
    if (r.info.rate == rate) {
        made = dsp::MakeConvolverSpectra(r.left, r.right);
    } else {
        const std::vector<float> left = Resample(r.left, r.info.rate, rate);
        // A one-channel response is resampled once and the result is copied to the right side.
        const std::vector<float> right = r.info.chans == 1 ? left : Resample(r.right, r.info.rate, rate);
        // If either side fails, null is returned and the cache is left as it was, so the next
        // preparation tries again.
        if (left.empty() || right.empty()) return nullptr;
        made = dsp::MakeConvolverSpectra(left, right);
    }
    spectra_ = made;
    spectraRate_ = rate;
    return made;
}

bool ConvolutionReverb::load(const std::string& path) {
    using namespace engine;
    // A decode-only float stream: samples come out as 4-byte floats, which every byte-to-sample
    // division below relies on.
    DecodeStream stream{StreamCreateFile(path, kStreamDecode | kSampleFloat)};
    if (!stream.h) return false;
    ChannelInfo ci;
    // Rates outside 1000 ... 768000 Hz are refused. A stream without channels is refused too,
    // because the deinterleaving divides by the channel count.
    if (!ChannelGetInfo(stream.h, &ci) || ci.chans < 1 || ci.freq < 1000 || ci.freq > 768000) return false;
    const int64_t length = ChannelGetLength(stream.h);
    // The length is in bytes. Zero, an error, or a size over the limit fails before anything is
    // read.
    if (length < 1 || length > kMaxImpulseBytes) return false;

    // The reported length may be an estimate: read to the end, never past the limit.
    std::vector<float> data;
    try {
        // Reserves one float per 4 reported bytes, plus a frame of spare room.
        data.reserve(static_cast<size_t>(length / 4) + ci.chans);
        // Each read asks for up to 16384 frames of all channels.
        std::vector<float> chunk(16384 * ci.chans);
        for (;;) {
            const int32_t got = ChannelGetData(stream.h, chunk.data(), static_cast<uint32_t>(chunk.size() * 4));
            if (got < 0) {
                // A negative result ends the read normally only when the engine reports the end of
                // the stream; any other error fails the load.
                if (ErrorGetCode() != kErrEnded) return false;
                break;
            }
            if (got == 0) break;
            // The check comes before appending, so the buffer never grows past kMaxImpulseBytes
            // even when the reported length was too small.
            if (static_cast<int64_t>(data.size()) * 4 + got > kMaxImpulseBytes) return false;
            // got counts bytes, so got / 4 floats are appended.
            data.insert(data.end(), chunk.begin(), chunk.begin() + got / 4);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Integer division drops a trailing partial frame.
    const size_t frames = data.size() / ci.chans;
    if (frames == 0) return false;

    auto r = std::make_shared<Response>();
    try {
        r->left.resize(frames);
        if (ci.chans > 1) r->right.resize(frames);
        // Deinterleaves: in a 6-channel file, frame f takes floats 6f and 6f + 1, and channels 2
        // ... 5 are ignored.
        for (size_t f = 0; f < frames; ++f) {
            r->left[f] = data[f * ci.chans];
            if (ci.chans > 1) r->right[f] = data[f * ci.chans + 1];
        }
        if (ci.chans == 1) r->right = r->left;
    } catch (const std::bad_alloc&) {
        return false;
    }
    r->info = ImpulseResponseInfo{true, path, ci.freq, ci.chans, frames};

    // The previous response stays until this point, so every failure above leaves it in force.
    response_ = std::move(r);
    spectra_.reset();
    spectraRate_ = 0;
    // A stream that plays through the convolution hears the new room now.
    if (streamRate_) prepare(static_cast<float>(streamRate_));
    return true;
}

// With nothing loaded, the defaults come back: not loaded, an empty path, 44100 Hz, 2 channels, 0
// frames.
ImpulseResponseInfo ConvolutionReverb::info() const { return response_ ? response_->info : ImpulseResponseInfo{}; }

void ConvolutionReverb::prepare(float rate) {
    const auto r = static_cast<uint32_t>(rate);
    // Rates under 1000 Hz are ignored; streamRate_ and the running convolver stay as they were.
    if (r < 1000) return;
    streamRate_ = r;
    // streamRate_ is kept even without a response, so a later load can prepare at once.
    if (!response_) return;
    std::unique_ptr<dsp::Convolver> next;
    try {
        if (auto spectra = spectraFor(r)) next = std::make_unique<dsp::Convolver>(std::move(spectra));
    } catch (const std::bad_alloc&) {
        // On out-of-memory, or when spectraFor returns null, next stays empty and that empty
        // convolver is published; process skips a null one.
        next.reset();
    }
    // Fresh delay lines for every stream and every response.
    running_.publish(std::move(next));
}

void ConvolutionReverb::process(float* interleaved, uint32_t frames, uint32_t chans) {
    // Buffers with other channel counts pass through unchanged.
    if (chans != 2) return;
    // Mix and gain are read live on every buffer, so changing them needs no new preparation.
    Handover<dsp::Convolver>::Use use(running_);
    if (dsp::Convolver* c = use.get())
        c->process(interleaved, frames, values_.live(kParamConvolutionMix), values_.live(kParamConvolutionGain));
}

}  // namespace tav
