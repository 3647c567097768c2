#pragma once
// What a file's tags say for gapless playback and loudness levelling, read
// from the text values its metadata gives (untrusted: any text at all).
#include <cstdint>
#include <functional>
#include <optional>

#include "playback/engine/Engine.h"

namespace tav::engine {

// ReplayGain (REPLAYGAIN_TRACK_GAIN "-6.54 dB", REPLAYGAIN_ALBUM_GAIN and
// their peaks) or Opus' R128_TRACK_GAIN / R128_ALBUM_GAIN (Q7.8 steps towards
// -23 LUFS), as gains towards ReplayGain 2's -18 LUFS. get gives a key's value
// (keys in any case), or null. Nothing when no gain is given or none reads.
std::optional<ReplayGainInfo> ReplayGainFromTags(const std::function<const char*(const char* key)>& get);

// iTunes' gapless information, " 00000000 00000840 000001CA 00000000003F31F6 ...":
// the priming and the frames of audio. False when it does not read or is out
// of all reason.
bool ParseItunSmpb(const char* text, int64_t* priming, int64_t* frames);

}  // namespace tav::engine
