#pragma once
// The convolution reverb's impulse response: decoded through the engine,
// resampled to the stream's rate and handed to the mixing thread. UI thread.
#include <cstdint>
#include <string>

namespace tav {

// Decodes path (any format the engine opens) as the response. False, with
// the previous response kept, when the file cannot be opened or read, holds
// no samples or more than 100 MiB of float samples. With one channel both
// sides use it; with more, channels 0 and 1. While a stream plays through
// the convolution, the new response takes over at once.
bool LoadImpulseResponse(const std::string& path);

struct ImpulseResponseInfo {
    bool loaded = false;
    std::string path;
    uint32_t rate = 44100, chans = 2;
    uint64_t frames = 0;
};
ImpulseResponseInfo CurrentImpulseResponse();

// The largest response accepted, in bytes of float samples.
constexpr int64_t kMaxImpulseBytes = 104857600;

}  // namespace tav
