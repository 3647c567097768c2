/*
 * Builds the key help that "?" prints and the words the console gives each command. A constant
 * table maps commands to English texts. ConsoleCommandText scans that table and translates the
 * first match. KeyHelpLines starts with the console's own four keys, taken from two parallel
 * arrays. It then walks the accelerator table, skipping repeated combinations, commands the
 * caller's filter rejects and commands with no text, and ends with a hint.
 */
#include "console/KeyHelp.h"

#include <iterator>
#include <set>
#include <utility>

#include "commands/KeyBindings.h"
#include "i18n/Translate.h"

namespace tav {

namespace {

using C = Command;

// An entry covers the commands from first to last, as InRange judges them; every entry built here
// has first equal to last, so each names one command.
struct CommandText {
    Command first;
    Command last;
    const char* text;
};

constexpr CommandText One(Command c, const char* text) { return {c, c, text}; }
// A command found by Offset from the first of a run, such as the third tag to speak,
// Offset(C::SpeakTagFirst, 2), for the album.
constexpr CommandText At(Command first, int offset, const char* text) {
    return {Offset(first, offset), Offset(first, offset), text};
}

// What each command does in the console, in the words of its key list.
constexpr CommandText kCommandTexts[] = {
    One(C::OpenFiles, "Open a file, folder or address (:open)"),
    One(C::OpenUrl, "Open an address (:open)"),
    One(C::AddFolder, "Add files or a folder to the playlist (:add)"),
    One(C::PlaylistManager, "List the playlist"),
    One(C::YouTube, "Search YouTube (:youtube)"),
    One(C::Radio, "List the favorite stations (:radio searches)"),
    One(C::AddStreamToFavorites, "Add the stream to the favorite stations"),
    One(C::Podcasts, "List the podcast subscriptions (:podcast searches)"),
    One(C::SongHistory, "List the song history"),
    One(C::PlayPause, "Play or pause"),
    One(C::Stop, "Stop"),
    One(C::Previous, "Previous track"),
    One(C::Next, "Next track"),
    One(C::SeekBackward, "Seek backward"),
    One(C::SeekForward, "Seek forward"),
    One(C::VolumeUp, "Volume up"),
    One(C::VolumeDown, "Volume down"),
    One(C::SpeakElapsed, "Speak the elapsed time"),
    One(C::SpeakRemaining, "Speak the remaining time"),
    One(C::SpeakTotal, "Speak the total time"),
    One(C::Play, "Play"),
    One(C::Pause, "Pause"),
    One(C::ToggleShuffle, "Shuffle on or off"),
    One(C::SeekToBeginning, "Back to the beginning"),
    One(C::JumpToTime, "Jump to a time (:jump)"),
    One(C::ToggleMute, "Mute on or off"),
    One(C::CycleRepeat, "Next repeat mode"),
    One(C::PreviousUnit, "Previous seek unit"),
    One(C::NextUnit, "Next seek unit"),
    One(C::PreviousEffect, "Previous effect"),
    One(C::NextEffect, "Next effect"),
    One(C::IncreaseEffect, "Increase the effect"),
    One(C::DecreaseEffect, "Decrease the effect"),
    One(C::ResetEffect, "Effect back to its default"),
    One(C::EffectToMinimum, "Effect to its minimum"),
    One(C::EffectToMaximum, "Effect to its maximum"),
    One(C::DeviceMenu, "List the output devices"),
    One(C::PresetMenu, "List the effect presets"),
    At(C::ToggleStreamEffectFirst, 0, "Volume in the effect cycle on or off"),
    At(C::ToggleStreamEffectFirst, 1, "Pitch in the effect cycle on or off"),
    At(C::ToggleStreamEffectFirst, 2, "Tempo in the effect cycle on or off"),
    At(C::ToggleStreamEffectFirst, 3, "Rate in the effect cycle on or off"),
    One(C::NextReverb, "Next reverb"),
    At(C::ToggleDspEffectFirst, 0, "Echo on or off"),
    At(C::ToggleDspEffectFirst, 1, "Equalizer on or off"),
    At(C::ToggleDspEffectFirst, 2, "Compressor on or off"),
    At(C::ToggleDspEffectFirst, 3, "Stereo width on or off"),
    At(C::ToggleDspEffectFirst, 4, "Center cancel on or off"),
    One(C::SpeakMovementUnit, "Speak the seek unit"),
    One(C::Toggle3DAudio, "3D audio on or off"),
    One(C::ToggleConvolution, "Convolution reverb on or off"),
    One(C::SpeakFileName, "Speak the file name"),
    At(C::SpeakTagFirst, 0, "Speak the title"),
    At(C::SpeakTagFirst, 1, "Speak the artist"),
    At(C::SpeakTagFirst, 2, "Speak the album"),
    At(C::SpeakTagFirst, 3, "Speak the year"),
    At(C::SpeakTagFirst, 4, "Speak the track number"),
    At(C::SpeakTagFirst, 5, "Speak the genre"),
    At(C::SpeakTagFirst, 6, "Speak the comment"),
    At(C::SpeakTagFirst, 7, "Speak the format"),
    At(C::SpeakTagFirst, 8, "Speak the duration"),
    At(C::TagDialogFirst, 0, "Show the title"),
    At(C::TagDialogFirst, 1, "Show the artist"),
    At(C::TagDialogFirst, 2, "Show the album"),
    At(C::TagDialogFirst, 3, "Show the year"),
    At(C::TagDialogFirst, 4, "Show the track number"),
    At(C::TagDialogFirst, 5, "Show the genre"),
    At(C::TagDialogFirst, 6, "Show the comment"),
    At(C::TagDialogFirst, 7, "Show the bitrate"),
    At(C::TagDialogFirst, 8, "Show the duration"),
    At(C::TagDialogFirst, 9, "Show the file name"),
    One(C::AddBookmark, "Add a bookmark"),
    One(C::Bookmarks, "List the bookmarks"),
    One(C::ToggleRecording, "Start or stop recording"),
};

// The console's own keys, before the table's, and what they do.
constexpr const char* kOwnKeyNames[] = {":", "?", "S", "Q"};
// Texts for kOwnKeyNames, index by index: the same position in both arrays describes one key.
constexpr const char* kOwnKeyTexts[] = {
    "Command line; :help lists its commands",
    "This list of keys",
    "Status line",
    "Quit",
};
static_assert(std::size(kOwnKeyNames) == std::size(kOwnKeyTexts));

}  // namespace

// A linear scan where the first entry whose range holds command wins; a command in no entry yields
// an empty string, which KeyHelpLines takes as a command to leave out.
std::string ConsoleCommandText(Command command) {
    for (size_t i = 0; i < std::size(kCommandTexts); ++i)
        if (InRange(command, kCommandTexts[i].first, kCommandTexts[i].last)) return Translate(kCommandTexts[i].text);
    return {};
}

std::vector<std::string> KeyHelpLines(const std::function<bool(Command)>& available) {
    std::vector<std::string> lines;
    // The console's own keys are listed without asking available(), before any key of the table.
    for (size_t i = 0; i < std::size(kOwnKeyNames); ++i)
        lines.push_back(std::string(kOwnKeyNames[i]) + ": " + Translate(kOwnKeyTexts[i]));
    // Modifier bits and key of every combination already met; an entry counts as met even when its
    // command is then skipped, so a later binding of the same combination never shows instead.
    std::set<std::pair<uint8_t, uint16_t>> seen;
    for (const AccelEntry& e : AcceleratorTable()) {
        // The first entry of a combination is the one that counts.
        if (!seen.insert({e.modifiers, e.key}).second) continue;
        if (!available(e.command)) continue;
        const std::string text = ConsoleCommandText(e.command);
        if (text.empty()) continue;
        // The combination is worded as in the window, through ShortcutText.
        lines.push_back(ShortcutText(e.modifiers, e.key) + ": " + text);
    }
    // Always the last line, after every key of the table.
    lines.push_back(Translate("A key the terminal cannot send: :key and its name, as in :key Ctrl+3"));
    return lines;
}

}  // namespace tav
