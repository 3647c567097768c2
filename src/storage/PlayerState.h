#pragma once
// What the player's keys change while it plays: the volume, pitch, tempo and
// rate, shuffle and repeat, the current seek unit and stream effect. Kept
// across runs under the settings file's keys (storage/SettingsSchema.h), but
// apart from the preferences (AppSettings): the Options dialog changes it
// only through the player's own operations, never by the preferences' rules.
// The member initializers are the defaults. UI thread only.
#include "storage/AppSettings.h"

namespace tav {

struct PlayerState {
    float Volume = 1.0f;    // fraction; the file holds whole percent
    float Pitch = 0.0f;     // semitones
    float Tempo = 0.0f;     // percent
    float Rate = 1.0f;      // factor
    bool Shuffle = false;
    int RepeatMode = 0;     // 0 off, 1 track, 2 all
    int CurrentSeek = 1;    // a seek unit: 0 ... 11 (the Seek keys in order), 12 chapters
    int CurrentEffect = 0;  // a stream effect: 0 Volume, 1 Pitch, 2 Tempo, 3 Rate
};

// The seek units of CurrentSeek: 0 ... 11 are switched by the Movement keys
// Seek1s ... Seek10t in this order, 12 (chapters) by ChapterSeek.
inline constexpr int kSeekUnitCount = 12;
inline constexpr int kChapterSeekUnit = 12;
// The preference that switches unit 0 ... 11; nullptr otherwise.
bool AppSettings::Movement::*SeekUnitFlag(int unit);
// The unit's switch is on (ChapterSeek for 12); false outside 0 ... 12.
bool IsSeekUnitEnabled(const AppSettings& settings, int unit);

// The stream effects of CurrentEffect: 0 ... 3 are switched by the Effects
// keys Volume, Pitch, Tempo and Rate.
inline constexpr int kStreamEffectCount = 4;
// The preference that puts stream effect 0 ... 3 in the effect cycle
// (Volume for numbers outside).
bool AppSettings::Effects::*StreamEffectFlag(int effect);

// The current seek unit stays while it is enabled (chapters count while
// ChapterSeek is on); otherwise it becomes the first enabled unit of 0 ...
// 11, or 1 when none is.
void KeepSeekUnitEnabled(PlayerState& state, const AppSettings& settings);
// The current stream effect stays while it is in the cycle; otherwise it
// becomes the first one that is, or 0 when none is.
void KeepCurrentEffectEnabled(PlayerState& state, const AppSettings& settings);
// What loading a file does once every key is read: the two rules above, and
// the volume within 0 ... 1 (0 ... 4 with AllowAmplify).
void KeepPlayerStateValid(PlayerState& state, const AppSettings& settings);

}  // namespace tav
