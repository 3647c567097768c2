#pragma once
// The effect types the chain attaches with engine::ChannelSetFX, and the
// parameter records FXSetParameters / FXGetParameters take for each. The
// numbers and field meanings are those of the effect interface the chain was
// designed against; RegisterDspEffects makes them known to the engine.
#include <cstdint>

namespace tav::dsp {

enum FxType : uint32_t {
    kFxI3dl2Reverb = 6,      // I3dl2ReverbParams
    kFxDx8Reverb = 8,        // Dx8ReverbParams
    kFxVolume = 0x10003,     // VolumeParams (the EQ's preamp)
    kFxPeakEq = 0x10004,     // PeakEqParams
    kFxCompressor = 0x10011, // CompressorParams
    kFxEcho = 0x10014,       // EchoParams
    kFxFreeverb = 0x10016,   // FreeverbParams
};

constexpr int32_t kAllChannels = -1;

struct FreeverbParams {
    float dryMix = 0.0f;    // 0 ... 1
    float wetMix = 1.0f;    // 0 ... 3
    float roomSize = 0.5f;  // 0 ... 1
    float damp = 0.5f;      // 0 ... 1
    float width = 1.0f;     // 0 ... 1
    int32_t mode = 0;       // 0 normal, 1 freeze
    int32_t channel = kAllChannels;
};

struct Dx8ReverbParams {
    float inGain = 0.0f;              // dB, -96 ... 0
    float reverbMix = 0.0f;           // dB, -96 ... 0
    float reverbTime = 1000.0f;       // ms, 0.001 ... 3000
    float highFreqRtRatio = 0.001f;   // 0.001 ... 0.999
};

struct I3dl2ReverbParams {
    int32_t room = -1000;             // mB, -10000 ... 0
    int32_t roomHf = -100;            // mB, -10000 ... 0
    float roomRolloffFactor = 0.0f;   // 0 ... 10 (distance model: no effect here)
    float decayTime = 1.49f;          // s, 0.1 ... 20
    float decayHfRatio = 0.83f;       // 0.1 ... 2
    int32_t reflections = -2602;      // mB, -10000 ... 1000
    float reflectionsDelay = 0.007f;  // s, 0 ... 0.3
    int32_t reverb = 200;             // mB, -10000 ... 2000
    float reverbDelay = 0.011f;       // s, 0 ... 0.1
    float diffusion = 100.0f;         // %, 0 ... 100
    float density = 100.0f;           // %, 0 ... 100
    float hfReference = 5000.0f;      // Hz, 20 ... 20000
};

struct EchoParams {
    float dryMix = 1.0f;    // gain, -2 ... 2
    float wetMix = 0.5f;    // gain, -2 ... 2
    float feedback = 0.5f;  // -1 ... 1
    float delay = 0.1f;     // s, 0 ... 6
    int32_t stereo = 0;     // 1: each channel's echo feeds back into the other
    int32_t channel = kAllChannels;
};

struct VolumeParams {
    int32_t channel = kAllChannels;
    float volume = 1.0f;    // gain factor, 0 ...
};

struct PeakEqParams {
    int32_t band = 0;
    float bandwidth = 1.0f;   // octaves; used when q is 0
    float q = 0.0f;
    float center = 1000.0f;   // Hz
    float gain = 0.0f;        // dB, -15 ... 15
    int32_t channel = kAllChannels;
};

struct CompressorParams {
    float gain = 0.0f;        // make-up gain, dB, -60 ... 60
    float threshold = -15.0f; // dB, -60 ... 0
    float ratio = 3.0f;       // 1 ... 
    float attack = 10.0f;     // ms, 0.01 ... 1000
    float release = 200.0f;   // ms, 0.01 ... 5000
    int32_t channel = kAllChannels;
};

// Registers the factories of every type above with the engine (idempotent).
void RegisterDspEffects();

}  // namespace tav::dsp
