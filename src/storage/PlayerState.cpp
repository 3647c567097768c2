/*
 * Maps PlayerState's seek-unit and stream-effect numbers to the preference flags that switch them,
 * using tables of pointers to members. It then repairs a loaded state whose unit, effect or volume
 * the preferences no longer allow.
 */
#include "storage/PlayerState.h"

#include <algorithm>

namespace tav {

namespace {

using M = AppSettings::Movement;
using E = AppSettings::Effects;

// Index i is seek unit i, so the order must follow Seek1s ... Seek10t. Chapters (12) have no
// entry.
constexpr bool M::*kSeekUnits[kSeekUnitCount] = {
    &M::Seek1s, &M::Seek5s, &M::Seek10s, &M::Seek30s, &M::Seek1m, &M::Seek5m,
    &M::Seek10m, &M::Seek30m, &M::Seek1h, &M::Seek1t, &M::Seek5t, &M::Seek10t,
};

constexpr bool E::*kStreamEffects[kStreamEffectCount] = {&E::Volume, &E::Pitch, &E::Tempo, &E::Rate};

}  // namespace

bool M::*SeekUnitFlag(int unit) {
    return unit >= 0 && unit < kSeekUnitCount ? kSeekUnits[unit] : nullptr;
}

bool IsSeekUnitEnabled(const AppSettings& settings, int unit) {
    // Checked first because SeekUnitFlag gives nullptr for 12.
    if (unit == kChapterSeekUnit) return settings.movement.ChapterSeek;
    const auto flag = SeekUnitFlag(unit);
    return flag && settings.movement.*flag;
}

bool E::*StreamEffectFlag(int effect) {
    // Numbers out of range fall back to Volume, so the result is never null.
    return kStreamEffects[effect >= 0 && effect < kStreamEffectCount ? effect : 0];
}

void KeepSeekUnitEnabled(PlayerState& state, const AppSettings& settings) {
    if (IsSeekUnitEnabled(settings, state.CurrentSeek)) return;
    // Stays when the loop finds nothing, and the loop never picks chapters. With Seek1s and Seek5s
    // off and Seek10s on, the unit becomes 2.
    state.CurrentSeek = 1;
    for (int unit = 0; unit < kSeekUnitCount; ++unit)
        if (IsSeekUnitEnabled(settings, unit)) {
            state.CurrentSeek = unit;
            return;
        }
}

void KeepCurrentEffectEnabled(PlayerState& state, const AppSettings& settings) {
    const int current = state.CurrentEffect;
    // The range test comes first because StreamEffectFlag maps 7 to Volume, which would otherwise
    // let 7 stay.
    if (current >= 0 && current < kStreamEffectCount && settings.effects.*StreamEffectFlag(current)) return;
    state.CurrentEffect = 0;
    for (int effect = 0; effect < kStreamEffectCount; ++effect)
        if (settings.effects.*StreamEffectFlag(effect)) {
            state.CurrentEffect = effect;
            return;
        }
}

void KeepPlayerStateValid(PlayerState& state, const AppSettings& settings) {
    state.Volume = std::clamp(state.Volume, 0.0f, settings.playback.AllowAmplify ? 4.0f : 1.0f);
    KeepSeekUnitEnabled(state, settings);
    KeepCurrentEffectEnabled(state, settings);
}

}  // namespace tav
