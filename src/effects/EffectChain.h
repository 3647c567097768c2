#pragma once
// The effect chain on the played stream: reverb (one of three kinds), echo,
// equaliser with preamp, compressor, stereo width, centre cancel,
// convolution, 3D audio and, last of all, the master volume. The player
// builds it on every stream it creates and removes it before freeing one.
// UI thread.

#include "playback/engine/Engine.h"

namespace tav {

enum DspEffect : int {
    kDspReverb = 0,
    kDspEcho = 1,
    kDspEq = 2,
    kDspCompressor = 3,
    kDspStereoWidth = 4,
    kDspCenterCancel = 5,
    kDspConvolution = 6,
    kDspSpatial = 7,
};
constexpr int kDspEffectCount = 8;

// "Reverb", "Echo", "EQ", "Compressor", "Stereo Width", "Center Cancel",
// "Convolution", "3D Audio".
const char* DspEffectName(int effect);

// Attaches to stream every effect that should be present and is not attached
// yet; the master volume, as last published, always comes last.
void BuildEffectChain(engine::Handle stream);
// Removes every attached effect, the volume included, from the played stream.
void RemoveEffectChain();

// Stores the flag; with a played stream, turning an effect on attaches it
// and turning it off removes it.
void SetDspEnabled(int effect, bool on);
// Effect 0: a reverb is chosen; others: their flag.
bool IsDspEnabled(int effect);
// The stored flag itself (for effect 0 it does not decide whether a reverb
// is attached).
bool DspFlag(int effect);

// 0 off, 1 Freeverb, 2 DX8 reverb, 3 I3DL2 reverb (others ignored): the
// attached reverb goes and the chosen one comes.
void SetReverbChoice(int choice);
int ReverbChoice();

// Updates the running effect after parameter `number` (4 ... 37) was stored.
void ApplyEffectParam(int number, float value);

// Hands the volume (1.0 = 100 %) and the mute state to the mixing thread
// (call after changing either).
void PublishVolume(float volume, bool muted);

}  // namespace tav
