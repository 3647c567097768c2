#include "resources/MainMenu.h"

#include "commands/KeyBindings.h"
#include "platform/Paths.h"

namespace tav {

namespace {

using K = MenuEntry::Kind;
using C = Command;

// The shortcut shown comes from the key bindings; the video menu's items
// do without (its commands act only on a video).
enum class Shown { Shortcut, NoShortcut };

MenuEntry Item(Command c, const char* text, Shown shown = Shown::Shortcut) {
    return {K::Item, Id(c), text, {}, shown == Shown::Shortcut ? MenuShortcutText(c) : std::string()};
}
MenuEntry Check(Command c, const char* text) { return {K::Check, Id(c), text, {}, MenuShortcutText(c)}; }
MenuEntry Separator() { return {K::Separator, 0, "", {}, {}}; }
MenuEntry Popup(const char* text, std::vector<MenuEntry> children) {
    return {K::Submenu, 0, text, std::move(children), {}};
}

std::vector<MenuEntry> Build() {
    return {
        Popup("&File",
              {
                  Item(C::OpenFiles, "&Open..."),
                  Item(C::AddFolder, "Add &Folder..."),
                  Item(C::PlaylistManager, "&Playlist..."),
                  Item(C::OpenUrl, "Open &URL..."),
                  Item(C::YouTube, "&YouTube..."),
                  Item(C::Radio, "&Radio..."),
                  Item(C::AddStreamToFavorites, "&Add Stream to Favorites..."),
                  Item(C::Podcasts, "&Podcasts..."),
                  Item(C::Scheduler, "&Schedule..."),
                  Item(C::SongHistory, "Song &History..."),
                  Separator(),
                  Popup(kRecentFilesMenuText, {}),
                  Separator(),
                  Item(C::HideToTray, "&Hide to Tray"),
                  Item(C::Options, "O&ptions..."),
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
                  Separator(),
                  Item(C::SeekBackward, "Seek &Backward"),
                  Item(C::SeekForward, "Seek &Forward"),
                  Item(C::SeekToBeginning, "&Beginning"),
                  Item(C::JumpToTime, "&Jump to Time..."),
                  Separator(),
                  Item(C::VolumeUp, "Volume &Up"),
                  Item(C::VolumeDown, "Volume &Down"),
                  Separator(),
                  Item(C::SpeakElapsed, "Speak &Elapsed"),
                  Item(C::SpeakRemaining, "Speak &Remaining"),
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
                  Item(C::ClearYoutubeCache, "C&lear YouTube cache..."),
              }),
    };
}

}  // namespace

const std::vector<MenuEntry>& MainMenu() {
    static const std::vector<MenuEntry> menu = Build();
    return menu;
}

std::string MenuItemLabel(const std::string& label, const MenuEntry& entry) {
    return entry.shortcut.empty() ? label : label + "\t" + entry.shortcut;
}

std::string RecentFileItemText(int index, const std::string& location) {
    return "&" + std::to_string((index + 1) % 10) + " " + FileNameOf(location);
}

}  // namespace tav
