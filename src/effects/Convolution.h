#pragma once
// The convolution reverb's impulse response: decoded through the engine,
// resampled to the stream's rate and handed to the mixing thread. UI thread,
// except process.
#include <cstdint>
#include <memory>
#include <string>

#include "effects/Handover.h"

namespace tav {

namespace dsp {
class Convolver;
struct ConvolverSpectra;
}  // namespace dsp

class EffectValues;

struct ImpulseResponseInfo {
    bool loaded = false;
    std::string path;
    uint32_t rate = 44100, chans = 2;
    uint64_t frames = 0;
};

// One player's convolution reverb; its mix and gain are parameters 28 and
// 29 of values.
class ConvolutionReverb {
public:
    explicit ConvolutionReverb(const EffectValues& values);
    ~ConvolutionReverb();
    ConvolutionReverb(const ConvolutionReverb&) = delete;
    ConvolutionReverb& operator=(const ConvolutionReverb&) = delete;

    // Decodes path (any format the engine opens) as the response. False,
    // with the previous response kept, when the file cannot be opened or
    // read, holds no samples or more than 100 MiB of float samples. With one
    // channel both sides use it; with more, channels 0 and 1. While a stream
    // plays through the convolution, the new response takes over at once.
    bool load(const std::string& path);
    ImpulseResponseInfo info() const;

    // Readies the convolution for a stream rate (fresh delay lines); nothing
    // is heard until a response is loaded.
    void prepare(float rate);
    // Mixing thread: in place, two-channel only; allocates nothing and never
    // waits.
    void process(float* interleaved, uint32_t frames, uint32_t chans);

private:
    struct Response;
    // The spectra of the current response at rate (made when missing).
    std::shared_ptr<const dsp::ConvolverSpectra> spectraFor(uint32_t rate);

    const EffectValues& values_;
    std::shared_ptr<const Response> response_;
    // The spectra of the response for spectraRate_, reused by every new stream at that rate.
    std::shared_ptr<const dsp::ConvolverSpectra> spectra_;
    uint32_t spectraRate_ = 0;
    uint32_t streamRate_ = 0;  // of the last preparation; 0 before any
    Handover<dsp::Convolver> running_;
};

// The largest response accepted, in bytes of float samples.
constexpr int64_t kMaxImpulseBytes = 104857600;

}  // namespace tav
