#pragma once
// The numbered effect parameters (0 Volume, 1 Pitch, 2 Tempo, 3 Rate, 4 ...
// 37 the parameters of the DSP effects): their table and the values the
// effects read. The keys that change them are controls/EffectControls. UI
// thread only, except EffectValues::live, which the mixing thread reads.
#include <array>
#include <atomic>
#include <string>
#include <vector>

namespace tav {

constexpr int kEffectParamCount = 38;
constexpr int kStreamEffectGroup = -1;

struct EffectParamInfo {
    const char* name;  // as spoken
    const char* unit;  // appended right after the number
    float min, max, step, def;
    int group;         // -1 stream effect, else the DSP effect number
};

// Row `number` (0 ... 37) of the table.
const EffectParamInfo& EffectParamRow(int number);
// A parameter by its table name ("EQ Bass"), its settings key ("EQBass") or
// its number ("18"); names compare without regard to case and spaces. -1
// when nothing matches.
int FindEffectParam(const std::string& text);

// A DSP effect by its name ("Stereo Width") or settings key ("StereoWidth"),
// without regard to case and spaces; -1 when nothing matches.
int FindDspEffect(const std::string& text);

// The values of one player's parameters, each at its default to begin with.
class EffectValues {
public:
    EffectValues();
    EffectValues(const EffectValues&) = delete;
    EffectValues& operator=(const EffectValues&) = delete;

    // Every parameter's value back to its default.
    void reset();
    // Stores a value as it is (the caller has clamped it); what the mixing
    // thread reads next.
    void store(int number, float value);
    // For the mixing thread too: one 32-bit read of a parameter's value (0
    // for numbers outside the table).
    float live(int number) const;

private:
    // Read by the DSP callbacks without a lock: each value is one 32-bit float.
    std::array<std::atomic<float>, kEffectParamCount> values_;
};

}  // namespace tav
