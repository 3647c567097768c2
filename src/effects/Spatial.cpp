// 3D audio: the HRTF set read with libmysofa, resampled to the stream's
// rate, and the binaural renderer handed to the mixing thread.
#include <mysofa.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "effects/EffectParams.h"
#include "effects/Handover.h"
#include "effects/SpatialHooks.h"
#include "effects/dsp/Binaural.h"

namespace tav {

namespace {

constexpr size_t kMaxFilterTaps = 16384;
constexpr const char* kDefaultSofa = "/usr/share/libmysofa/default.sofa";

// Formats into a 256-character buffer, so longer text is cut short; b defaults to 0 and is passed
// even when the format has only one %d.
std::string Format(const char* fmt, int a, int b = 0) {
    char text[256];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// Reads the SOFA file at rate. Null with the error text set on failure.
std::shared_ptr<const dsp::HrtfSet> LoadHrtf(const std::string& path, uint32_t rate, std::string* error) {
    // A missing or unreadable file is reported by name and folder:
    // "/usr/share/libmysofa/default.sofa" gives "default.sofa" from "/usr/share/libmysofa", and a
    // path without a slash gives the folder ".".
    if (path.empty() || access(path.c_str(), R_OK) != 0) {
        const size_t slash = path.find_last_of('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
        *error = "Failed to load " + name + " from " + folder + "/ folder. Make sure " + name + " is in the " +
                 folder + " folder.";
        return nullptr;
    }
    int length = 0, err = 0;
    // The set is opened resampled to rate but not normalised; length receives the filter length,
    // which is checked against N below.
    MYSOFA_EASY* easy = mysofa_open_no_norm(path.c_str(), static_cast<float>(rate), &length, &err);
    // Closes easy if it is still open, sets the error text and returns null; after the close
    // further down, easy is null, so fail does not close it twice.
    const auto fail = [&](int code) {
        if (easy) mysofa_close(easy);
        *error = Format("HRTF creation failed (error %d, sample rate %d Hz). The audio format may be unsupported.",
                        code, static_cast<int>(rate));
        return nullptr;
    };
    // When the open reports success but returns no handle, the internal error code is given
    // instead of MYSOFA_OK.
    if (!easy || err != MYSOFA_OK) return fail(err != MYSOFA_OK ? err : MYSOFA_INTERNAL_ERROR);
    const MYSOFA_HRTF* h = easy->hrtf;
    // Every size the file claims is checked before it is used.
    if (!h || h->R != 2 || h->M == 0 || h->N == 0 || h->N > kMaxFilterTaps || static_cast<int>(h->N) != length ||
        h->SourcePosition.elements != h->M * 3 || h->DataIR.elements != h->M * 2 * h->N || !h->SourcePosition.values ||
        !h->DataIR.values)
        return fail(MYSOFA_INVALID_DIMENSIONS);
    // Delays (in samples), when the set keeps them apart from the filters.
    const MYSOFA_ARRAY& delay = h->DataDelay;
    // Delays are kept either one per measurement and ear (M*2 values) or as one pair shared by
    // all; any other layout counts as no delay.
    const bool perMeasurement = delay.values && delay.elements == h->M * 2;
    const bool shared = delay.values && delay.elements == 2;
    auto delayOf = [&](size_t m, int ear) -> size_t {
        float d = 0.0f;
        if (perMeasurement) d = delay.values[m * 2 + static_cast<size_t>(ear)];
        else if (shared) d = delay.values[ear];
        // Zero, negative, NaN and infinite delays count as 0; others are rounded and capped at
        // kMaxFilterTaps.
        if (!(d > 0.0f) || !std::isfinite(d)) return 0;
        return std::min<size_t>(static_cast<size_t>(std::lround(d)), kMaxFilterTaps);
    };
    size_t maxDelay = 0;
    for (size_t m = 0; m < h->M; ++m) maxDelay = std::max({maxDelay, delayOf(m, 0), delayOf(m, 1)});
    // Every filter is padded by the largest delay so each shifted response fits: N 256 with a
    // largest delay of 12 gives 268 taps.
    const size_t taps = h->N + maxDelay;
    std::shared_ptr<const dsp::HrtfSet> set;
    try {
        // SOFA: x ahead, y left, z up; here: x right, y up, z back.
        std::vector<float> dirs(h->M * 3);
        for (size_t m = 0; m < h->M; ++m) {
            const float* p = &h->SourcePosition.values[m * 3];
            dirs[m * 3] = -p[1];
            dirs[m * 3 + 1] = p[2];
            dirs[m * 3 + 2] = -p[0];
        }
        std::vector<float> irs(h->M * 2 * taps, 0.0f);
        for (size_t m = 0; m < h->M; ++m)
            for (int ear = 0; ear < 2; ++ear) {
                const float* src = &h->DataIR.values[(m * 2 + static_cast<size_t>(ear)) * h->N];
                // Each response starts at its own delay within its padded slot; the rest of the
                // slot stays zero.
                float* dst = &irs[(m * 2 + static_cast<size_t>(ear)) * taps + delayOf(m, ear)];
                std::copy(src, src + h->N, dst);
            }
        set = dsp::MakeHrtfSet(rate, dirs, irs, taps);
    } catch (const std::bad_alloc&) {
        return fail(MYSOFA_NO_MEMORY);
    }
    mysofa_close(easy);
    easy = nullptr;
    // MakeHrtfSet refusing the data is reported as invalid dimensions.
    if (!set) return fail(MYSOFA_INVALID_DIMENSIONS);
    return set;
}

}  // namespace

std::string SpatialHrtfPath() {
    const char* env = std::getenv("TAVROLUNE_SOFA");
    // An empty variable counts as unset.
    return env && *env ? env : kDefaultSofa;
}

SpatialAudio::SpatialAudio(const EffectValues& values) : values_(values) {}

SpatialAudio::~SpatialAudio() = default;

bool SpatialAudio::start(float rate, std::string* error) {
    std::string ignored;
    // A null error is allowed: the text then goes to a local string.
    if (!error) error = &ignored;
    error->clear();
    const auto r = static_cast<uint32_t>(rate);
    // Rates below 1000 or above 768000 Hz are refused before any file is read.
    if (r < 1000 || r > 768000) {
        *error = Format("HRTF creation failed (error %d, sample rate %d Hz). The audio format may be unsupported.",
                        MYSOFA_INVALID_FORMAT, static_cast<int>(r));
        return false;
    }
    const std::string path = SpatialHrtfPath();
    // The set is reused only for the same rate and path; it is dropped first, so after a failed
    // load nothing is cached and the next start tries again.
    if (!hrtf_ || hrtf_->rate != r || hrtfPath_ != path) {
        hrtf_.reset();
        auto set = LoadHrtf(path, r, error);
        if (!set) return false;
        hrtf_ = std::move(set);
        hrtfPath_ = path;
    }
    std::unique_ptr<dsp::SpatialRenderer> renderer;
    try {
        renderer = std::make_unique<dsp::SpatialRenderer>(hrtf_);
    } catch (const std::bad_alloc&) {
        *error = Format("Binaural effect (L) creation failed (error %d).", MYSOFA_NO_MEMORY);
        return false;
    }
    // A fresh renderer for every attachment: nothing of an earlier stream is heard.
    running_.publish(std::move(renderer));
    return true;
}

void SpatialAudio::process(float* interleaved, uint32_t frames, uint32_t chans) {
    if (chans != 2) return;
    // The blend parameter is a percentage capped at 1: 50 gives 0.5; zero or NaN skips the
    // renderer entirely.
    const float blend = std::min(values_.live(kParamSpatialBlend) / 100.0f, 1.0f);
    if (!(blend > 0.0f)) return;  // untouched, and no delay either
    // Counting this call in before the pointer is read keeps publish from freeing the renderer
    // while process uses it.
    Handover<dsp::SpatialRenderer>::Use use(running_);
    dsp::SpatialRenderer* r = use.get();
    if (!r) return;
    dsp::SpatialParams p;
    p.width = values_.live(kParamSpatialWidth);
    p.rotation = values_.live(kParamSpatialRotation);
    // Mode and rear are stored as floats; the 0.5 threshold turns them into switches.
    p.surround = values_.live(kParamSpatialMode) >= 0.5f;
    p.rear = values_.live(kParamSpatialRear) >= 0.5f;
    p.x = values_.live(kParamSpatialX);
    p.y = values_.live(kParamSpatialY);
    p.z = values_.live(kParamSpatialZ);
    r->process(interleaved, frames, blend, p);
}

}  // namespace tav
