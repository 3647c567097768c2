/*
 * Turns the text values of a file's tags into loudness gains and gapless counts.
 * ReplayGainFromTags asks the callback for each key and parses every value with ParseNumber, which
 * rejects missing, non-finite or out-of-range numbers. ReplayGain gains take precedence over Opus
 * R128 ones. ParseItunSmpb reads four hexadecimal fields and checks them against fixed limits.
 */
#include "playback/engine/MediaTags.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tav::engine {

namespace {

// "-6.54 dB", "+1.2", " 0.98": the number it starts with, with a point
// whatever the locale; false when there is none or it is out of range.
bool ParseNumber(const char* text, double low, double high, double* out) {
    if (!text) return false;
    while (*text == ' ' || *text == '\t') ++text;
    // std::from_chars accepts a leading '-' but not '+', so the plus is skipped here.
    if (*text == '+') ++text;
    double v = 0;
    // Fixed format without locale: anything after the number, such as " dB", is left unread, and
    // only the absence of any digits fails.
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), v, std::chars_format::fixed);
    if (error != std::errc() || end == text || !std::isfinite(v) || v < low || v > high) return false;
    *out = v;
    return true;
}

}  // namespace

std::optional<ReplayGainInfo> ReplayGainFromTags(const std::function<const char*(const char* key)>& get) {
    ReplayGainInfo info;
    double v = 0;
    if (ParseNumber(get("REPLAYGAIN_TRACK_GAIN"), -60, 60, &v)) {
        info.hasTrack = true;
        info.trackGain = static_cast<float>(v);
    }
    if (ParseNumber(get("REPLAYGAIN_ALBUM_GAIN"), -60, 60, &v)) {
        info.hasAlbum = true;
        info.albumGain = static_cast<float>(v);
    }
    // Opus: 5 dB below ReplayGain's reference.
    if (!info.hasTrack && ParseNumber(get("R128_TRACK_GAIN"), -32768, 32767, &v)) {
        info.hasTrack = true;
        // R128 gains are Q7.8 steps, so -512 is -2 dB, and adding 5 dB gives 3.
        info.trackGain = static_cast<float>(v / 256.0 + 5.0);
    }
    if (!info.hasAlbum && ParseNumber(get("R128_ALBUM_GAIN"), -32768, 32767, &v)) {
        info.hasAlbum = true;
        info.albumGain = static_cast<float>(v / 256.0 + 5.0);
    }
    if (ParseNumber(get("REPLAYGAIN_TRACK_PEAK"), 0, 100, &v)) info.trackPeak = static_cast<float>(v);
    if (ParseNumber(get("REPLAYGAIN_ALBUM_PEAK"), 0, 100, &v)) info.albumPeak = static_cast<float>(v);
    // Peaks alone are not enough; at least one gain must have parsed.
    if (!info.hasTrack && !info.hasAlbum) return std::nullopt;
    return info;
}

bool ParseItunSmpb(const char* text, int64_t* priming, int64_t* frames) {
    unsigned long long v[4] = {};
    // Any text after the fourth field is ignored.
    if (!text || std::sscanf(text, " %llx %llx %llx %llx", &v[0], &v[1], &v[2], &v[3]) != 4) return false;
    // Priming over a million frames, a zero frame count or one above 2^40 is refused.
    if (v[1] > 1000000 || v[3] == 0 || v[3] > (1ull << 40)) return false;
    *priming = static_cast<int64_t>(v[1]);
    *frames = static_cast<int64_t>(v[3]);
    return true;
}

}  // namespace tav::engine
