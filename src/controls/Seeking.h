#pragma once
// Moving through the media: the movement units that comma and period cycle
// through, Left and Right by the current unit, the two seek primitives every
// other module uses, chapter navigation and the jump-to-time text.
#include <span>
#include <string>
#include <string_view>

#include "storage/AppSettings.h"
#include "storage/PlayerState.h"

namespace tav {

struct Core;
class Player;

// One row of the fixed unit table, at its unit's number (the settings'
// numbering: SeekUnitFlag says which key switches it). Index 12, the chapter
// unit, has no row.
struct MovementUnit {
    double amount;             // seconds, or playlist entries when countsTracks
    const char* spokenName;    // English; spoken through Translate
    int checkBoxId;            // its check box on the Options dialog's Movement tab
    bool countsTracks;
};

inline constexpr int kMovementUnitRows = kSeekUnitCount;  // units 0 ... 11
inline constexpr int kChapterUnit = kChapterSeekUnit;
inline constexpr int kChapterCheckBoxId = 900;

std::span<const MovementUnit, kMovementUnitRows> MovementUnits();

// The unit's enabling key is on (ChapterSeek for 12); false outside 0 ... 12.
bool IsMovementUnitEnabled(const AppSettings& settings, int unit);
// Enabled and usable now: track units need two playlist entries, the
// chapter unit needs chapters in what is loaded.
bool IsMovementUnitAvailable(const Core& core, int unit);
// "1 chapter" for 12, the row's name for 0 ... 11, empty otherwise (English).
std::string MovementUnitName(int unit);
// The row's amount for 0 ... 11, otherwise 5.
double MovementUnitAmount(int unit);

// Commands 220 (-1) and 221 (+1): the next available unit in that direction,
// without wrapping, spoken. Does not save the settings.
void CycleMovementUnit(Core& core, int direction);
// Commands 205 (-1) and 206 (+1): move by the current unit (seeking goes
// through Player::seekBy and seekTo).
void MoveByCurrentUnit(Core& core, int sign);
void SeekBackward(Core& core);       // 205
void SeekForward(Core& core);        // 206
void SeekToBeginning(Core& core);    // 216
void SpeakMovementUnit(Core& core);  // 250

// Chapter navigation; false when nothing was done.
bool NextChapter(Player& player);
bool PreviousChapter(Player& player);

// The jump-to-time text: "h:mm:ss", "m:ss" (minutes and seconds after a
// colon below 60) or a number of seconds, blanks around the parts allowed and
// nothing else. -1 when it is none of them. At most 64 characters are read.
double ParseJumpTime(std::string_view text);
// The dialog's OK: seeks to the parsed time and says it ("1:23"), or says why
// not: an invalid time, a time past the end, a live stream, nothing playing.
void JumpToTime(Player& player, std::string_view text);

}  // namespace tav
