/*
 * Describes the main menu bar and the tray menu as data trees of MenuEntry, and formats the texts
 * their items show. Item and Check copy each command's shortcut text from MenuShortcutText when
 * the entry is made. MainMenu and TrayMenu each build their tree once, into a function-local
 * static, and hand out a reference to it. MenuItemLabel later joins an entry's label and shortcut
 * with a tab, translating named punctuation keys. RecentFileItemText numbers the entries that go
 * into the Recent Files submenu.
 */
#include "resources/MainMenu.h"

#include "commands/KeyBindings.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"

namespace tav {

namespace {

using K = MenuEntry::Kind;
using C = Command;

// The words the key bindings name punctuation keys by in menus.
const char* const kNamedKeys[] = {"Comma", "Period", "Minus", "Equal"};

// The shortcut shown comes from the key bindings; the video menu's items
// do without (its commands act only on a video).
enum class Shown { Shortcut, NoShortcut };

// The shortcut text is read when the entry is made, and MainMenu makes its entries only once, so
// the shown texts are the ones the bindings gave on that first call.
MenuEntry Item(Command c, const char* text, Shown shown = Shown::Shortcut) {
    return {K::Item, Id(c), text, {}, shown == Shown::Shortcut ? MenuShortcutText(c) : std::string()};
}
// A check item always carries its shortcut; no menu here leaves one out.
MenuEntry Check(Command c, const char* text) { return {K::Check, Id(c), text, {}, MenuShortcutText(c)}; }
// Id 0 and empty text; TranslateMenu passes separators over.
MenuEntry Separator() { return {K::Separator, 0, "", {}, {}}; }
// An item shown as it is written, never translated, without a shortcut.
MenuEntry AsWritten(Command c, const char* text) { return {K::Item, Id(c), text, {}, {}}; }
// Submenus carry id 0 and are found by their position, not by an id. The Recent Files popup is
// built empty and filled at run time.
MenuEntry Popup(const char* text, std::vector<MenuEntry> children) {
    return {K::Submenu, 0, text, std::move(children), {}};
}

// TranslateMenu pairs each Submenu entry with the built menu's submenus in order, so the order of
// the popups here, and the Recent Files popup inside File, must match the menu built from this
// list.
std::vector<MenuEntry> Build() {
    return {
        Popup("&File",
              {
                  Item(C::OpenFiles, "&Open..."),
                  Item(C::AddFolder, "Add Fo&lder..."),
                  Item(C::PlaylistManager, "&Playlist..."),
                  Item(C::OpenUrl, "Open &URL..."),
                  Item(C::YouTube, "&YouTube..."),
                  Item(C::Radio, "&Radio..."),
                  Item(C::AddStreamToFavorites, "&Add Stream to Favorites..."),
                  Item(C::Podcasts, "Po&dcasts..."),
                  Item(C::Scheduler, "&Schedule..."),
                  Item(C::SongHistory, "Song &History..."),
                  Separator(),
                  Popup(kRecentFilesMenuText, {}),
                  Separator(),
                  Item(C::HideToTray, "Hide to &Tray"),
                  Item(C::Options, "Opt&ions..."),
                  Separator(),
                  Item(C::Exit, "E&xit"),
              }),
        Popup("&Playback",
              {
                  Item(C::Play, "&Play"),
                  Item(C::Pause, "Pa&use"),
                  Item(C::PlayPause, "Play/Pause"),
                  Item(C::Stop, "&Stop"),
                  Separator(),
                  Item(C::Previous, "P&revious"),
                  Item(C::Next, "&Next"),
                  Check(C::ToggleShuffle, "S&huffle"),
                  Item(C::CycleRepeat, "R&epeat"),
                  Item(C::SleepTimerMenu, "Sleep T&imer..."),
                  Item(C::CycleLevelling, "Loudness Le&velling"),
                  Separator(),
                  Item(C::SeekBackward, "Seek &Backward"),
                  Item(C::SeekForward, "Seek &Forward"),
                  Item(C::SeekToBeginning, "Be&ginning"),
                  Item(C::JumpToTime, "&Jump to Time..."),
                  Separator(),
                  Item(C::VolumeUp, "V&olume Up"),
                  Item(C::VolumeDown, "Volume &Down"),
                  Separator(),
                  Item(C::SpeakElapsed, "Speak E&lapsed"),
                  Item(C::SpeakRemaining, "Speak Re&maining"),
                  Item(C::SpeakTotal, "Speak &Total"),
              }),
        Popup("&Video",
              {
                  Item(C::Fullscreen, "&Fullscreen"),
                  Separator(),
                  Item(C::CycleSubtitles, "Cycle &Subtitles", Shown::NoShortcut),
                  Item(C::LoadSubtitleFile, "&Load Subtitle File...", Shown::NoShortcut),
                  Item(C::SubtitlesOff, "Subtitles &Off", Shown::NoShortcut),
                  Separator(),
                  Item(C::CycleAudioTrack, "Cycle &Audio Track", Shown::NoShortcut),
                  Item(C::CycleAspectRatio, "Cycle Aspect &Ratio", Shown::NoShortcut),
                  Item(C::TakeScreenshot, "Take Scr&eenshot", Shown::NoShortcut),
              }),
        Popup("&Help",
              {
                  Item(C::Readme, "&Readme"),
                  Item(C::CheckForUpdates, "Check for &Updates..."),
                  Item(C::LoadedPlugins, "&Loaded Plugins..."),
                  Separator(),
                  Item(C::TestYoutubePlayback, "&Test YouTube playback"),
                  Item(C::ClearYoutubeCache, "&Clear YouTube cache..."),
              }),
    };
}

}  // namespace

// No entry has a shortcut, so MenuItemLabel returns these texts without a tab.
const std::vector<MenuEntry>& TrayMenu() {
    // "Pre&vious": "&Restore" has the r.
    static const std::vector<MenuEntry> menu = {
        AsWritten(C::TrayRestore, "&Restore"), Separator(),  AsWritten(C::PlayPause, "&Play/Pause"),
        AsWritten(C::Stop, "&Stop"),           AsWritten(C::Previous, "Pre&vious"),
        AsWritten(C::Next, "&Next"),           Separator(),  AsWritten(C::TrayExit, "E&xit"),
    };
    return menu;
}

const std::vector<MenuEntry>& MainMenu() {
    static const std::vector<MenuEntry> menu = Build();
    return menu;
}

std::string MenuItemLabel(const std::string& label, const MenuEntry& entry) {
    // Without a shortcut the label comes back as it is, with no trailing tab.
    if (entry.shortcut.empty()) return label;
    // A key named by a word is shown as text: in the interface's language.
    std::string shortcut = entry.shortcut;
    // The key is the part after the last '+': "Ctrl+Shift+Period" gives "Period", and "Comma" with
    // no '+' is its own key.
    const size_t plus = shortcut.rfind('+');
    const std::string key = plus == std::string::npos ? shortcut : shortcut.substr(plus + 1);
    for (const char* name : kNamedKeys)
        if (key == name) shortcut.replace(shortcut.size() - key.size(), key.size(), Translate(name));
    return label + "\t" + shortcut;
}

std::string RecentFileItemText(int index, const std::string& location) {
    // The mnemonic digit wraps after nine: index 0 gives "&1", index 8 gives "&9", index 9 gives
    // "&0", and index 10 would give "&1" again.
    return "&" + std::to_string((index + 1) % 10) + " " + FileNameOf(location);
}

}  // namespace tav
