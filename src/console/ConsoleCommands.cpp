// The console program's commands: the operations it binds to the names of
// the command table (the window binds its dialogs there), and the ":" line.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iterator>

#include "app/Arguments.h"
#include "app/ShellActions.h"
#include "console/CommandWords.h"
#include "console/ConsoleApp.h"
#include "console/KeyHelp.h"
#include "controls/EffectControls.h"
#include "controls/Presets.h"
#include "controls/Seeking.h"
#include "controls/TrackInfo.h"
#include "controls/Volume.h"
#include "effects/EffectParams.h"
#include "i18n/Translate.h"
#include "platform/FormatTime.h"
#include "platform/Paths.h"
#include "platform/UiThread.h"
#include "platform/Url.h"
#include "playlist/AddFolder.h"
#include "playlist/Bookmarks.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "playlist/OpenEntries.h"
#include "podcasts/Downloads.h"
#include "podcasts/Subscriptions.h"
#include "radio/Favorites.h"
#include "speech/AnnouncementQueue.h"
#include "ui/NothingFound.h"
#include "updater/BuildInfo.h"
#include "youtube/Downloads.h"
#include "youtube/Jobs.h"
#include "youtube/Search.h"
#include "youtube/YoutubePlayback.h"
#include "youtube/Ytdlp.h"

namespace tav {

namespace {

using C = Command;

// english (translated) with value in place of its "%s".
std::string Put(const std::string& translated, const std::string& value) {
    // Only the first "%s" is replaced, and text without one comes back unchanged. For example,
    // Put("Unknown command: %s", "foo") gives "Unknown command: foo".
    std::string text = translated;
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

// What ":help" lists, in this order: each command as typed (its words stay
// English) and what it does.
constexpr const char* kVerbSyntax[] = {
    "open FILE|FOLDER|ADDRESS",
    "add FILE|FOLDER|ADDRESS",
    "jump TIME",
    "playlist",
    "recent",
    "radio [tunein|iheart] WORDS",
    "favorites",
    "favorite NAME",
    "podcast WORDS",
    "podcasts",
    "episodes N",
    "subscribe N|ADDRESS",
    "download N...|all",
    "youtube WORDS|ADDRESS",
    "more",
    "bookmark",
    "bookmarks",
    "history",
    "devices",
    "presets",
    "preset NAME",
    "preset save NAME",
    "set EFFECT VALUE",
    "toggle EFFECT",
    "key KEY...",
    "N",
    "status",
    "speak on|off",
    "wait SECONDS",
    "help",
    "quit",
};
// These are matched to kVerbSyntax by index: entry i explains syntax i. They are English keys that
// VerbLine passes through Translate, so a new verb needs an entry at the same position in both
// arrays.
constexpr const char* kVerbTexts[] = {
    "Replace the playlist and play",
    "Add to the end of the playlist",
    "Jump to a time: h:mm:ss, m:ss or seconds",
    "List the playlist",
    "List the recent files",
    "Search radio stations",
    "List the favorite stations",
    "Add the stream playing to the favorite stations",
    "Search podcasts",
    "List the podcast subscriptions",
    "List the episodes of podcast N",
    "Subscribe to podcast N of the search, or to a feed",
    "Download episodes, or video N",
    "Search YouTube, or play an address",
    "More YouTube results",
    "Add a bookmark",
    "List the bookmarks",
    "List the song history",
    "List the output devices",
    "List the effect presets",
    "Load an effect preset",
    "Save the effects as a preset",
    "Set an effect, as in set tempo 20",
    "Turn an effect on or off, as in toggle echo",
    "Press keys by name, as in key Ctrl+3",
    "Choose line N of the last list",
    "Status line",
    "Speech through speech-dispatcher on or off",
    "Read the next command after this time (batch mode)",
    "This list of commands",
    "Quit",
};
// This keeps the two arrays the same length, so VerbLine's kVerbTexts[i] never reads past the end.
static_assert(std::size(kVerbSyntax) == std::size(kVerbTexts));

// The command's line of the help.
std::string VerbLine(size_t i) { return ":" + std::string(kVerbSyntax[i]) + " - " + Translate(kVerbTexts[i]); }

// Returns the help line of the first syntax that is exactly the verb or starts with the verb and a
// space. "preset" therefore gives "preset NAME", not "preset save NAME". A word that begins no
// syntax, such as the aliases "o", "j" or "yt", gives an empty string.
std::string VerbUsage(const std::string& verb) {
    for (size_t i = 0; i < std::size(kVerbSyntax); ++i) {
        const std::string syntax = kVerbSyntax[i];
        if (syntax == verb || syntax.rfind(verb + " ", 0) == 0) return VerbLine(i);
    }
    return {};
}

// At most max characters of UTF-8 text, never cutting one in two.
std::string CutChars(const std::string& text, size_t max) {
    // Only lead bytes are counted; continuation bytes (10xxxxxx) are skipped. When lead byte
    // number max+1 comes up, the text is cut just before it. For "héllo" with max 2, the cut comes
    // at byte 3 and gives "hé". Text of max characters or fewer is returned whole, and max 0 gives
    // an empty string for any non-empty text.
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == max) return text.substr(0, i);
    }
    return text;
}

// A plain function, so it can be passed as a pointer to SplitLocations as its path test.
bool Exists(const std::string& path) { return PathExists(path); }

// The error_code overload makes a missing or unreadable path count as not a folder instead of
// throwing.
bool IsFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

}  // namespace

// ---- What the command table's operations do here -------------------------------------------

void ConsoleApp::bindCommands() {
    using H = CommandHandler;
    // Each name of the command table is paired with the console's handler. Most handlers ignore
    // the command and its argument. Dialogs that ask for input become a ":" line pre-filled with
    // the verb through openLine, and list dialogs print the matching list.
    const std::pair<const char*, H> ops[] = {
        {"DestroyMainWindow", [this](C, intptr_t) { quit_ = true; }},
        {"OpenFilesCommand", [this](C, intptr_t) { openLine("open "); }},
        {"OpenUrlDialog", [this](C, intptr_t) { openLine("open "); }},
        {"AddFolderCommand", [this](C, intptr_t) { openLine("add "); }},
        {"ShowJumpToTimeDialog", [this](C, intptr_t) { openLine("jump "); }},
        {"ShowYouTubeDialog",
         [this](C, intptr_t) {
             // Without yt-dlp the warning box is shown and no "youtube " line is opened, as
             // cmdYoutube also does.
             if (!IsYtdlpAvailable()) {
                 ShowMessageBox(Translate("yt-dlp is not configured. Please set the yt-dlp path in Options > YouTube tab."),
                                BoxIcon::Warning, Translate("YouTube"));
                 return;
             }
             openLine("youtube ");
         }},
        {"ShowRadioDialog", [this](C, intptr_t) { cmdFavorites(); }},
        {"ShowPodcastsDialog", [this](C, intptr_t) { cmdSubscriptions(); }},
        {"ShowBookmarksDialog", [this](C, intptr_t) { cmdBookmarks(); }},
        {"ShowSongHistoryDialog", [this](C, intptr_t) { cmdHistory(); }},
        {"ShowPlaylistManager", [this](C, intptr_t) { cmdPlaylist(); }},
        {"ShowDeviceMenu", [this](C, intptr_t) { cmdDevices(); }},
        {"ShowPresetMenu", [this](C, intptr_t) { cmdPresets({}); }},
        {"SavePresetAsNew", [this](C, intptr_t) { openLine("preset save "); }},
        {"AddStreamToFavorites", [this](C, intptr_t) { cmdFavorite({}); }},
        // The tag dialog's field as a line: "Artist: ...".
        {"ShowTagDialog",
         [this](C id, intptr_t) { say(TagDialogCaption(id) + ": " + TagDialogValue(core_, id)); }},
        {"ShowLoadedPlugins",
         [this](C, intptr_t) {
             // The queue is drained before the report, as in showHelp and showList, which also
             // print several lines.
             AnnouncementQueue::instance().drain();
             std::string report = core_.player.audio().pluginReport() + "\n" + VersionLine();
             // The report is split at newlines. "from <= size" lets a last piece without a newline
             // be said too. Blank lines (empty after PlainLine) are skipped, and only the first
             // line said gets true. For "a\n\nb", "a" goes with true, the empty line is skipped,
             // and "b" goes with false.
             size_t from = 0;
             bool first = true;
             while (from <= report.size()) {
                 const size_t nl = report.find('\n', from);
                 const std::string line = report.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
                 if (!PlainLine(line).empty()) {
                     screen_.say(line, first);
                     first = false;
                 }
                 if (nl == std::string::npos) break;
                 from = nl + 1;
             }
         }},
        {"OpenReadme", [this](C, intptr_t) { say(ReadmePath()); }},
    };
    // Binding goes through commands_, so anything that dispatches one of these names reaches the
    // console's version.
    for (const auto& [name, handler] : ops) commands_.bind(name, handler);
}

// ---- The ":" line -------------------------------------------------------------------------------

void ConsoleApp::runCommandLine(const std::string& line) {
    // The first word is the verb and the remainder is its argument text, both as SplitCommand
    // returns them.
    const std::pair<std::string, std::string> words = SplitCommand(line);
    const std::string& verb = words.first;
    const std::string& rest = words.second;
    if (verb.empty()) return;
    if (const auto numbers = ParseLineNumbers(verb); numbers && rest.empty() && numbers->size() == 1) {
        choose(numbers->front(), {});
        return;
    }
    // This reports the verb's usage line when the argument is missing and passes ok through, so
    // each branch reads as a guard.
    const auto needs = [&](bool ok) {
        if (!ok) say(Translate("Missing what to act on:") + " " + VerbUsage(verb));
        return ok;
    };
    if (verb == "open" || verb == "o") {
        if (needs(!rest.empty())) cmdOpen(rest, false);
    } else if (verb == "add") {
        if (needs(!rest.empty())) cmdOpen(rest, true);
    } else if (verb == "jump" || verb == "j") {
        if (needs(!rest.empty())) cmdJump(rest);
    } else if (verb == "radio") {
        cmdRadio(rest);
    } else if (verb == "favorites" || verb == "favourites") {
        cmdFavorites();
    } else if (verb == "favorite" || verb == "favourite") {
        cmdFavorite(rest);
    } else if (verb == "podcast") {
        if (needs(!rest.empty())) cmdPodcastSearch(rest);
    } else if (verb == "podcasts") {
        cmdSubscriptions();
    } else if (verb == "subscribe") {
        cmdSubscribe(rest);
    } else if (verb == "episodes") {
        if (needs(!rest.empty())) cmdEpisodes(rest);
    } else if (verb == "download") {
        if (needs(!rest.empty())) cmdDownload(rest);
    } else if (verb == "youtube" || verb == "yt") {
        if (needs(!rest.empty())) cmdYoutube(rest);
    } else if (verb == "more") {
        cmdYoutubeMore();
    } else if (verb == "bookmark") {
        dispatch(C::AddBookmark);
    } else if (verb == "bookmarks") {
        cmdBookmarks();
    } else if (verb == "playlist") {
        cmdPlaylist();
    } else if (verb == "recent") {
        cmdRecent();
    } else if (verb == "devices") {
        cmdDevices();
    } else if (verb == "presets" || verb == "preset") {
        cmdPresets(rest);
    } else if (verb == "history") {
        cmdHistory();
    } else if (verb == "set") {
        cmdSet(rest);
    } else if (verb == "toggle") {
        if (needs(!rest.empty())) cmdToggle(rest);
    } else if (verb == "key") {
        if (needs(!rest.empty())) cmdKey(rest);
    } else if (verb == "play") {
        // With no argument this presses Play. "all" plays every episode of the last episode list,
        // a single number picks that line, and anything else is opened as a location that replaces
        // the playlist.
        if (rest.empty()) dispatch(C::Play);
        else if (rest == "all") choose(0, "all");
        else if (const auto n = ParseLineNumbers(rest); n && n->size() == 1) choose(n->front(), {});
        else cmdOpen(rest, false);
    } else if (verb == "status") {
        // Like the other commands here, status is said through say or screen_; choose, cmdWait and
        // the quit branch below are the ones that change the state driving the input loop.
        showStatus();
    } else if (verb == "keys" || verb == "?") {
        showKeys();
    } else if (verb == "help") {
        showHelp();
    } else if (verb == "wait") {
        cmdWait(rest);
    } else if (verb == "speak") {
        cmdSpeak(rest);
    } else if (verb == "quit" || verb == "exit" || verb == "q") {
        // Only the flag is set here; cmdKey also checks it between keys.
        quit_ = true;
    } else {
        say(Put(Translate("Unknown command: %s"), verb) + " " + Translate("(:help lists the commands)"));
    }
}

// One help line is printed per kVerbSyntax entry, and only the first gets true, as in the plugin
// report.
void ConsoleApp::showHelp() {
    AnnouncementQueue::instance().drain();
    for (size_t i = 0; i < std::size(kVerbSyntax); ++i) screen_.say(VerbLine(i), i == 0);
}

// The heading is said with the default second argument and the lines follow numbered from 1. list_
// is replaced only after printing, so numbers typed next refer to this list.
void ConsoleApp::showList(ConsoleList list, const std::string& heading) {
    AnnouncementQueue::instance().drain();
    screen_.say(heading);
    for (size_t i = 0; i < list.lines.size(); ++i) screen_.say(std::to_string(i + 1) + ". " + list.lines[i], false);
    list_ = std::move(list);
}

// number is 1-based. With action "all" the number is ignored: "play all" passes 0.
void ConsoleApp::choose(int number, const std::string& action) {
    using K = ConsoleList::Kind;
    const int count = static_cast<int>(list_.lines.size());
    if (list_.kind == K::None || count == 0) {
        say(Translate("No list to choose from"));
        return;
    }
    // "all" only works on an episode list. It replaces the playlist with every episode's URL and
    // starts at the first.
    if (action == "all") {
        if (list_.kind != K::Episodes) {
            say(Translate("No list to choose from"));
            return;
        }
        std::vector<std::string> urls;
        for (const Episode& e : list_.episodes) urls.push_back(e.url);
        ReplacePlaylistAndStart(core_, std::move(urls), 0);
        // One episode is announced as plain "Playing", and more than one with their count.
        say(count > 1 ? CountedText("Playing %d episodes", {count}) : Translate("Playing"));
        return;
    }
    // For a list of 5 lines, 0 or 6 gives "Choose a number from 1 to 5".
    if (number < 1 || number > count) {
        say(CountedText("Choose a number from 1 to %d", {count}));
        return;
    }
    const size_t i = static_cast<size_t>(number - 1);
    // Each list kind keeps its own vector, parallel to lines. Videos are the exception: they index
    // SearchState().results, which showVideos keeps in step with list_.lines.
    switch (list_.kind) {
        case K::Stations: playStationResult(list_.stations[i]); break;
        case K::Streams: PlayStation(core_, list_.streams[i].url); break;
        case K::Favorites: PlayStation(core_, list_.favorites[i].url); break;
        case K::PodcastResults: loadEpisodes(list_.podcasts[i].feedUrl, {}); break;
        case K::Subscriptions: {
            // Taken by value, so feedUrl and feedName don't refer into list_, which loadEpisodes
            // replaces through showList.
            const PodcastSubscription s = list_.subscriptions[i];
            loadEpisodes(s.feedUrl, s.name);
            break;
        }
        case K::Episodes:
            ReplacePlaylistAndStart(core_, {list_.episodes[i].url}, 0);
            say(Translate("Playing"));
            break;
        case K::Videos: PlayYoutube(core_.player, SearchState().results[i].videoId); break;
        case K::Bookmarks: OpenBookmark(core_, list_.bookmarks[i]); break;
        case K::Playlist: StartTrackFromShell(core_, static_cast<int>(i)); break;
        case K::Recent:
        case K::Devices:
        // These lists store command ids, which CommandOf turns back into the command to dispatch.
        case K::Presets: dispatch(CommandOf(list_.commands[i])); break;
        // A history list has no action, so picking a line from it gives the same message as having
        // no list.
        case K::History:
        case K::None: say(Translate("No list to choose from")); break;
    }
}

// ---- Opening ------------------------------------------------------------------------------------

void ConsoleApp::cmdOpen(const std::string& args, bool append) {
    // Exists is passed as the path test SplitLocations uses to build the items. If no items
    // result, nothing is said.
    const std::vector<std::string> items = SplitLocations(args, &Exists);
    if (items.empty()) return;
    // Folders are scanned off this thread; Escape ends a long scan.
    const auto entriesOf = [this](const std::string& item, bool& cancelled) -> std::vector<std::string> {
        if (IsUrl(item)) return {WithLowerScheme(item)};
        const std::string path = AbsolutePath(item);
        if (!IsFolder(path)) return EntriesOfFile(path);
        std::vector<std::string> files;
        std::atomic<bool> stop{false};
        if (waitFor([&] { files = CollectFolder(path, &stop); }, {}, {}, [&] { stop = true; }) == Wait::Cancelled)
            cancelled = true;
        return files;
    };
    if (!append) {
        // A single address opens through OpenUrlEntry, with its scheme left as typed.
        if (items.size() == 1 && IsUrl(items[0])) {
            OpenUrlEntry(core_, items[0]);
            return;
        }
        // A single folder is scanned here and handed to FinishAddFolder. If cancelled, the
        // playlist is left as it was.
        if (items.size() == 1 && IsFolder(AbsolutePath(items[0]))) {
            bool cancelled = false;
            std::vector<std::string> files = entriesOf(items[0], cancelled);
            if (cancelled) say(Translate("Cancelled"));
            else FinishAddFolder(core_, std::move(files));
            return;
        }
        // With several items, or one plain file, every item goes to OpenChosenFiles. URLs get a
        // lowercase scheme and paths are made absolute. A folder among several items is not
        // scanned here.
        std::vector<std::string> paths;
        for (const std::string& item : items) paths.push_back(IsUrl(item) ? WithLowerScheme(item) : AbsolutePath(item));
        OpenChosenFiles(core_, paths);
        return;
    }
    // When appending, entries go straight onto the playlist's vector, item by item.
    Playlist& pl = core_.playlist;
    const size_t before = pl.entries.size();
    for (const std::string& item : items) {
        bool cancelled = false;
        std::vector<std::string> entries = entriesOf(item, cancelled);
        // A cancel stops at once. Entries of earlier items stay appended, and no count is said.
        if (cancelled) {
            say(Translate("Cancelled"));
            return;
        }
        pl.entries.insert(pl.entries.end(), entries.begin(), entries.end());
    }
    // If the playlist had 3 entries before and 7 after, 4 are reported as added.
    const int added = static_cast<int>(pl.entries.size() - before);
    if (added == 0) {
        say(Translate("No audio files found"));
        return;
    }
    say(CountedText(PluralKey(added, "%d entry added to the playlist", "%d entries added to the playlist"), {added}));
    // Appending starts the first new entry only when no track is loaded, so playback already
    // running goes on.
    if (!core_.player.loaded()) StartTrackFromShell(core_, static_cast<int>(before));
}

void ConsoleApp::cmdJump(const std::string& args) { JumpToTime(core_.player, args); }

// Each line is the entry's file name, and the entry at pl.current is marked as current.
void ConsoleApp::cmdPlaylist() {
    const Playlist& pl = core_.playlist;
    if (pl.entries.empty()) {
        say(Translate("Playlist is empty."));
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::Playlist;
    for (int i = 0; i < pl.size(); ++i) {
        std::string line = FileNameOf(pl.entries[static_cast<size_t>(i)]);
        if (i == pl.current) line += " " + Translate("(current)");
        list.lines.push_back(std::move(line));
    }
    const int count = pl.size();
    showList(std::move(list),
             CountedText(PluralKey(count, "%d entry in the playlist", "%d entries in the playlist"), {count}));
}

// Only the first RecentFiles::kMax entries are listed. Line i is bound to the command
// RecentFileFirst + i, which choose dispatches.
void ConsoleApp::cmdRecent() {
    const std::vector<std::string>& entries = core_.recent.entries;
    if (entries.empty()) {
        say(Translate("No recent files"));
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::Recent;
    const int count = std::min(static_cast<int>(entries.size()), RecentFiles::kMax);
    for (int i = 0; i < count; ++i) {
        list.lines.push_back(FileNameOf(entries[static_cast<size_t>(i)]));
        list.commands.push_back(Id(Offset(C::RecentFileFirst, i)));
    }
    showList(std::move(list), CountedText(PluralKey(count, "%d recent file", "%d recent files"), {count}));
}

// ---- Radio ----------------------------------------------------------------------------------------

void ConsoleApp::cmdRadio(const std::string& args) {
    // The source is chosen by the first word. Only "tunein" or "iheart"/"iheartradio" is taken off
    // the query; otherwise the whole text is searched on the default directory, so "radio jazz fm"
    // searches "jazz fm".
    auto [first, rest] = SplitCommand(args);
    int source = 0;  // Radio Browser, TuneIn, iHeartRadio: the dialog's Source list
    std::string query = args;
    if (first == "tunein") {
        source = 1;
        query = rest;
    } else if (first == "iheart" || first == "iheartradio") {
        source = 2;
        query = rest;
    }
    // "radio tunein" alone leaves an empty query and gets this message instead of a search.
    if (query.empty()) {
        say(Translate("Enter a search term"));
        return;
    }
    say(Translate("Searching"));
    std::vector<StationResult> found;
    HttpFailure failure;
    // The search runs inside waitFor. A cancel drops whatever it found.
    if (waitFor([&] {
            switch (source) {
                case 1: SearchTuneIn(query, found, &failure); break;
                case 2: SearchIHeart(query, found, &failure); break;
                default: SearchRadioBrowser(query, {}, found, &failure); break;
            }
        }) == Wait::Cancelled) {
        say(Translate("Cancelled"));
        return;
    }
    // No stations found: NothingFoundText builds the message from the two texts and the recorded
    // failure.
    if (found.empty()) {
        say(NothingFoundText(Translate("No stations found"), Translate("Could not reach the station directory:"),
                             failure));
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::Stations;
    // The results are kept beside their lines, so choose can pass list_.stations[i] to
    // playStationResult.
    for (const StationResult& r : found) list.lines.push_back(StationLine(r));
    list.stations = std::move(found);
    const int count = static_cast<int>(list.lines.size());
    showList(std::move(list), CountedText("Found %d stations", {count}));
}

// TuneIn and iHeartRadio results are asked for their list of streams; any other result is resolved
// to one URL. Both lookups run inside waitFor.
void ConsoleApp::playStationResult(const StationResult& result) {
    const bool several = result.kind == kStationTuneIn || result.kind == kStationIHeart;
    std::vector<StationStream> streams;
    std::string url;
    if (waitFor([&] {
            if (several) streams = ListStationStreams(result);
            else url = ResolveStationUrl(result);
        }) == Wait::Cancelled) {
        say(Translate("Cancelled"));
        return;
    }
    // A single stream is played directly. This assignment comes before the check below, so no
    // one-line list is shown.
    if (several && streams.size() == 1) url = streams.front().url;
    // Several streams become a Streams list, and a number then plays the chosen stream's URL.
    if (several && streams.size() > 1) {
        ConsoleList list;
        list.kind = ConsoleList::Kind::Streams;
        for (const StationStream& s : streams) list.lines.push_back(s.label);
        list.streams = std::move(streams);
        const int count = static_cast<int>(list.lines.size());
        showList(std::move(list), CountedText(PluralKey(count, "%d stream", "%d streams"), {count}));
        return;
    }
    // This covers a failed resolve and an empty stream list alike.
    if (url.empty()) {
        say(Translate("Could not get stream URL"));
        return;
    }
    PlayStation(core_, url);
}

// Lines are the station names, and choosing plays the favorite's URL.
void ConsoleApp::cmdFavorites() {
    std::vector<RadioFavorite> favorites = ListRadioFavorites();
    if (favorites.empty()) {
        say(Translate("No favorite stations"));
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::Favorites;
    for (const RadioFavorite& f : favorites) list.lines.push_back(f.name);
    list.favorites = std::move(favorites);
    const int count = static_cast<int>(list.lines.size());
    showList(std::move(list), CountedText(PluralKey(count, "%d favorite station", "%d favorite stations"), {count}));
}

// The current entry must be a stream that isn't already a favorite; each other case is said and
// ends the command.
void ConsoleApp::cmdFavorite(const std::string& args) {
    std::string url;
    switch (CheckCurrentStream(core_.playlist, &url)) {
        case CurrentStream::None: say(Translate("No stream playing")); return;
        case CurrentStream::NotAStream: say(Translate("Not a stream")); return;
        case CurrentStream::AlreadyKept: say(Translate("Stream already in favorites")); return;
        case CurrentStream::Ready: break;
    }
    // The name is asked for on the line, as the window's Add Station asks for it.
    const std::string name = CutChars(TrimBlanks(args), kAddNameChars);
    // With no name given, the line is reopened as "favorite ", so the name can be typed after it.
    if (name.empty()) {
        openLine("favorite ");
        return;
    }
    // The URL is cut to kAddUrlChars and its scheme lowercased before storing. A negative result
    // shows an error box rather than a spoken line.
    if (AddRadioFavorite(name, WithLowerScheme(CutChars(url, kAddUrlChars))) < 0) {
        ShowMessageBox(Translate("Failed to add station."), BoxIcon::Error);
        return;
    }
    say(Translate("Station added"));
}

// ---- Podcasts -------------------------------------------------------------------------------------

void ConsoleApp::cmdPodcastSearch(const std::string& term) {
    // Only a false result from SearchPodcasts counts as failure. A successful search with no
    // results still replaces the last list, with zero lines.
    say(Translate("Searching"));
    std::vector<PodcastSearchResult> found;
    HttpFailure failure;
    bool ok = false;
    if (waitFor([&] { ok = SearchPodcasts(term, found, &failure); }) == Wait::Cancelled) {
        say(Translate("Cancelled"));
        return;
    }
    if (!ok) {
        say(NothingFoundText(Translate("No results"), Translate("Could not reach the podcast directory:"), failure));
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::PodcastResults;
    for (const PodcastSearchResult& r : found) list.lines.push_back(SearchResultLine(r));
    list.podcasts = std::move(found);
    const int count = static_cast<int>(list.lines.size());
    showList(std::move(list), CountedText("%d results", {count}));
}

void ConsoleApp::cmdSubscriptions() {
    // Subscriptions are reloaded first, so the list reflects what is stored now. They are copied
    // into the list because SubscriptionList returns a reference.
    ReloadSubscriptions();
    const std::vector<PodcastSubscription>& subscriptions = SubscriptionList();
    if (subscriptions.empty()) {
        say(Translate("No podcast subscriptions"));
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::Subscriptions;
    for (const PodcastSubscription& s : subscriptions) list.lines.push_back(s.name);
    list.subscriptions = subscriptions;
    const int count = static_cast<int>(list.lines.size());
    showList(std::move(list),
             CountedText(PluralKey(count, "%d podcast subscription", "%d podcast subscriptions"), {count}));
}

// This needs a single number and a subscription or podcast search list; choose then loads that
// podcast's episodes.
void ConsoleApp::cmdEpisodes(const std::string& args) {
    const auto n = ParseLineNumbers(args);
    using K = ConsoleList::Kind;
    if (!n || n->size() != 1 || (list_.kind != K::Subscriptions && list_.kind != K::PodcastResults)) {
        say(Translate("List the podcasts first (:podcasts or :podcast and words)"));
        return;
    }
    choose(n->front(), {});
}

// The feed is fetched and parsed inside waitFor. On failure the diagnostics are printed line by
// line after the spoken message.
void ConsoleApp::loadEpisodes(const std::string& feedUrl, const std::string& feedName) {
    say(Translate("Loading episodes"));
    std::string title;
    std::vector<Episode> episodes;
    FetchDiagnostics diagnostics;
    bool ok = false;
    if (waitFor([&] { ok = ParseFeed(feedUrl, title, episodes, "", "", &diagnostics); }) == Wait::Cancelled) {
        say(Translate("Cancelled"));
        return;
    }
    if (!ok) {
        say(Translate("Failed to load episodes"));
        // The report, line by line, the reason first.
        const std::string report = FormatFetchReport(feedUrl, diagnostics);
        // "from < size" stops without an empty piece after a final newline.
        size_t from = 0;
        while (from < report.size()) {
            size_t nl = report.find('\n', from);
            if (nl == std::string::npos) nl = report.size();
            screen_.say(report.substr(from, nl - from), false);
            from = nl + 1;
        }
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::Episodes;
    for (const Episode& e : episodes) list.lines.push_back(EpisodeListLine(e));
    list.episodes = std::move(episodes);
    // feedName is empty when the episodes came from a search result and holds the subscription's
    // name when they came from a subscription. cmdSubscribe relies on that difference.
    list.feedName = feedName;
    // Kept for "subscribe" without a number: the feed these episodes came from.
    list.podcasts = {PodcastSearchResult{title.empty() ? feedName : title, feedUrl, {}, {}}};
    const int count = static_cast<int>(list.lines.size());
    showList(std::move(list), CountedText("%d episodes", {count}));
}

void ConsoleApp::cmdSubscribe(const std::string& args) {
    using K = ConsoleList::Kind;
    // Subscribe with no argument works only right after episodes were loaded from a search result
    // (empty feedName). It subscribes that feed and falls back to "Unknown Podcast" when it has no
    // name.
    if (args.empty() && list_.kind == K::Episodes && list_.feedName.empty() && !list_.podcasts.empty()) {
        const PodcastSearchResult r = list_.podcasts.front();
        say(Subscribe(r.name.empty() ? Translate("Unknown Podcast") : r.name, r.feedUrl).spoken);
        return;
    }
    // A single number picks from the last podcast search list, checked against its size.
    if (const auto n = ParseLineNumbers(args); n && n->size() == 1) {
        if (list_.kind != K::PodcastResults) {
            say(Translate("Select a podcast first"));
            return;
        }
        const int i = n->front();
        if (i < 1 || i > static_cast<int>(list_.podcasts.size())) {
            say(CountedText("Choose a number from 1 to %d", {static_cast<int>(list_.podcasts.size())}));
            return;
        }
        const PodcastSearchResult& r = list_.podcasts[static_cast<size_t>(i - 1)];
        say(Subscribe(r.name, r.feedUrl).spoken);
        return;
    }
    // Anything else must be an address. It is trimmed, its scheme lowercased, and checked as a
    // feed inside waitFor before being added.
    const std::string url = WithLowerScheme(TrimBlanks(args));
    if (!IsUrl(url)) {
        say(Translate("Missing what to act on:") + " " + VerbUsage("subscribe"));
        return;
    }
    say(Translate("Fetching feed"));
    FeedCheck check;
    if (waitFor([&] { check = CheckFeed(url, "", ""); }) == Wait::Cancelled) {
        say(Translate("Cancelled"));
        return;
    }
    if (!check.ok) {
        say(Translate("Failed to fetch feed"));
        return;
    }
    say(AddCheckedFeed(url, check).spoken);
}

void ConsoleApp::cmdDownload(const std::string& args) {
    using K = ConsoleList::Kind;
    // For episodes, "all" downloads every episode; otherwise the numbers name episodes.
    if (list_.kind == K::Episodes) {
        if (TrimBlanks(args) == "all") {
            say(DownloadAllEpisodes(downloads_, core_.settings, list_.episodes, list_.feedName));
            return;
        }
        const auto n = ParseLineNumbers(args);
        if (!n) {
            say(Translate("Missing what to act on:") + " " + VerbUsage("download"));
            return;
        }
        std::vector<int> chosen;
        // Every number is checked before anything starts, and one out of range cancels them all.
        // With 12 episodes, "3 15" downloads nothing and says "Choose a number from 1 to 12".
        // Valid numbers become 0-based indexes.
        for (const int i : *n) {
            if (i < 1 || i > static_cast<int>(list_.episodes.size())) {
                say(CountedText("Choose a number from 1 to %d", {static_cast<int>(list_.episodes.size())}));
                return;
            }
            chosen.push_back(i - 1);
        }
        say(DownloadSelectedEpisodes(downloads_, core_.settings, list_.episodes, chosen, list_.feedName));
        return;
    }
    if (list_.kind == K::Videos) {
        const auto n = ParseLineNumbers(args);
        const auto& results = SearchState().results;
        // Videos take exactly one number in range.
        if (!n || n->size() != 1 || n->front() < 1 || n->front() > static_cast<int>(results.size())) {
            say(CountedText("Choose a number from 1 to %d", {static_cast<int>(results.size())}));
            return;
        }
        // The entry is copied because the job captures its id and title by value and runs after
        // this function returns.
        const VideoEntry e = results[static_cast<size_t>(n->front() - 1)];
        if (e.videoId.empty()) {
            say(Translate("Cannot download this item"));
            return;
        }
        say(Translate("Downloading"));
        // The download goes on beside the commands and says how it ended.
        StartYoutubeJob([id = e.videoId, title = e.title] {
            std::string path;
            const bool ok = DownloadVideo(id, title, path);
            CallOnUi([ok, path] {
                if (ok) Speak(Translate("Downloaded: ") + FileNameOf(path));
                else Speak(Translate("Download failed"));
            });
        });
        return;
    }
    say(Translate("List episodes or videos first"));
}

// ---- YouTube ------------------------------------------------------------------------------------

void ConsoleApp::cmdYoutube(const std::string& text) {
    // Nothing is searched or reset without yt-dlp.
    if (!IsYtdlpAvailable()) {
        ShowMessageBox(Translate("yt-dlp is not configured. Please set the yt-dlp path in Options > YouTube tab."),
                       BoxIcon::Warning, Translate("YouTube"));
        return;
    }
    // The search state is reset before anything else, so "more" can't continue an earlier query.
    YoutubeSearchState& st = SearchState();
    st.lastQuery = text;
    st.results.clear();
    st.nextPageToken.clear();
    st.playlistMode = false;
    std::string id;
    bool isPlaylist = false, isChannel = false;
    const std::string apiKey = core_.settings.youtube.ApiKey;
    // A playlist address lists its videos, and playlistMode blocks "more". A video address plays
    // at once and leaves the last list as it was. A channel address, or any other text, is
    // searched as words.
    if (IsYoutubeAddress(text) && ParseYoutubeUrl(text, id, isPlaylist, isChannel)) {
        if (isPlaylist) {
            st.playlistMode = true;
            st.playlistId = id;
            std::vector<VideoEntry> entries;
            bool ok = false;
            if (waitFor([&] { ok = ListPlaylist(id, entries); }) == Wait::Cancelled) {
                say(Translate("Cancelled"));
                return;
            }
            // The results are stored even when the listing failed, and they are what choose and
            // download index.
            st.results = std::move(entries);
            if (!ok || st.results.empty()) {
                say(Translate("No results or search failed"));
                return;
            }
            ConsoleList list;
            list.kind = ConsoleList::Kind::Videos;
            for (const VideoEntry& e : st.results) list.lines.push_back(ResultLine(e));
            showList(std::move(list), Translate("Playlist loaded"));
            return;
        }
        if (!isChannel) {
            PlayYoutube(core_.player, id);
            return;
        }
    }
    say(Translate("Searching"));
    std::vector<VideoEntry> entries;
    std::string next;
    bool ok = false;
    // An empty page token asks for the first page; the token returned is kept by showVideos for
    // "more".
    if (waitFor([&] { ok = YouTubeSearch(text, apiKey, {}, entries, next); }) == Wait::Cancelled) {
        say(Translate("Cancelled"));
        return;
    }
    showVideos(ok, std::move(entries), next, false);
}

void ConsoleApp::cmdYoutubeMore() {
    YoutubeSearchState& st = SearchState();
    // More results need a video list shown now, a page token left, and a search rather than a
    // playlist.
    if (list_.kind != ConsoleList::Kind::Videos || st.nextPageToken.empty() || st.playlistMode) {
        say(Translate("No more results"));
        return;
    }
    say(Translate("Loading more"));
    std::vector<VideoEntry> entries;
    std::string next;
    const std::string apiKey = core_.settings.youtube.ApiKey;
    // The query and token are copied, so the worker reads these copies and not SearchState.
    const std::string query = st.lastQuery, token = st.nextPageToken;
    // The search's result is not checked. showVideos is told it succeeded and appends whatever
    // came back.
    if (waitFor([&] { YouTubeSearch(query, apiKey, token, entries, next); }) == Wait::Cancelled) {
        say(Translate("Cancelled"));
        return;
    }
    showVideos(true, std::move(entries), next, true);
}

void ConsoleApp::showVideos(bool ok, std::vector<VideoEntry> entries, const std::string& nextPageToken, bool more) {
    YoutubeSearchState& st = SearchState();
    if (more) {
        const size_t first = st.results.size();
        const int added = static_cast<int>(entries.size());
        for (VideoEntry& e : entries) st.results.push_back(std::move(e));
        st.nextPageToken = nextPageToken;
        AnnouncementQueue::instance().drain();
        screen_.say(CountedText("%d more loaded", {added}));
        for (size_t i = first; i < st.results.size(); ++i) {
            list_.lines.push_back(ResultLine(st.results[i]));
            screen_.say(std::to_string(i + 1) + ". " + list_.lines.back(), false);
        }
        return;
    }
    if (!ok) {
        say(Translate("No results or search failed"));
        return;
    }
    st.results = std::move(entries);
    st.nextPageToken = nextPageToken;
    ConsoleList list;
    list.kind = ConsoleList::Kind::Videos;
    for (const VideoEntry& e : st.results) list.lines.push_back(ResultLine(e));
    const int count = static_cast<int>(list.lines.size());
    showList(std::move(list), CountedText("%d results", {count}));
}

// ---- Bookmarks, history, devices, presets ---------------------------------------------------------

void ConsoleApp::cmdBookmarks() {
    // With show-all set, the chooser's shown bookmarks and their lines are kept side by side in
    // the list.
    BookmarkChooser chooser(CurrentBookmarkFile(core_), ListBookmarks());
    chooser.setShowAll(true);
    if (chooser.shown().empty()) {
        say(Translate("No bookmarks"));
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::Bookmarks;
    list.lines = chooser.lines();
    list.bookmarks = chooser.shown();
    const int count = static_cast<int>(list.lines.size());
    showList(std::move(list), CountedText(PluralKey(count, "%d bookmark", "%d bookmarks"), {count}));
}

// History lines carry nothing to act on, so choosing from this list only says there is no list.
void ConsoleApp::cmdHistory() {
    const std::vector<SongHistoryEntry> entries = ListSongHistory();
    if (entries.empty()) {
        say(Translate("No songs in the history"));
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::History;
    for (const SongHistoryEntry& e : entries) list.lines.push_back(SongHistoryLine(e));
    const int count = static_cast<int>(list.lines.size());
    showList(std::move(list), CountedText(PluralKey(count, "%d song", "%d songs"), {count}));
}

// The device in use is marked as current. Each line keeps its menu command, which choose
// dispatches.
void ConsoleApp::cmdDevices() {
    const std::vector<DeviceMenuItem> items = DeviceMenuItems(core_.player);
    if (items.empty()) {
        say(Translate("No audio devices found"));
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::Devices;
    for (const DeviceMenuItem& d : items) {
        list.lines.push_back(d.checked ? d.name + " " + Translate("(current)") : d.name);
        list.commands.push_back(d.command);
    }
    const int count = static_cast<int>(list.lines.size());
    showList(std::move(list), CountedText(PluralKey(count, "%d output device", "%d output devices"), {count}));
}

void ConsoleApp::cmdPresets(const std::string& args) {
    const auto [first, rest] = SplitCommand(args);
    // "preset save NAME" saves under NAME, and "preset save" alone reopens the line for the name.
    if (first == "save") {
        if (rest.empty()) {
            openLine("preset save ");
            return;
        }
        SavePresetNamed(core_.player, rest);
        return;
    }
    const std::vector<std::string> names = ListPresets();
    // Any other words must equal a preset's name exactly, as one string. The match loads the
    // preset at that index through LoadPresetFirst + i.
    if (!args.empty()) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i] == args) {
                dispatch(Offset(C::LoadPresetFirst, static_cast<int>(i)));
                return;
            }
        }
        say(Put(Translate("No preset named %s"), args));
        return;
    }
    if (names.empty()) {
        say(Translate("(No presets saved)"));
        return;
    }
    ConsoleList list;
    list.kind = ConsoleList::Kind::Presets;
    // With no words, at most kPresetMenuMax presets are listed, each bound to its load command.
    const int count = std::min(static_cast<int>(names.size()), kPresetMenuMax);
    for (int i = 0; i < count; ++i) {
        list.lines.push_back(names[static_cast<size_t>(i)]);
        list.commands.push_back(Id(Offset(C::LoadPresetFirst, i)));
    }
    showList(std::move(list), CountedText(PluralKey(count, "%d preset", "%d presets"), {count}));
}

// ---- Effects and keys -----------------------------------------------------------------------------

void ConsoleApp::cmdSet(const std::string& args) {
    // The value is the last blank-separated word and the name is everything before it. So "set
    // tempo 20" gives name "tempo" and value 20, while "set 20" has no blank and gets the usage
    // line.
    const size_t cut = args.find_last_of(" \t");
    const std::optional<double> value = cut == std::string::npos ? std::nullopt : ParseDecimal(args.substr(cut + 1));
    if (!value) {
        say(Translate("Missing what to act on:") + " " + VerbUsage("set"));
        return;
    }
    const std::string name = TrimBlanks(args.substr(0, cut));
    const int number = FindEffectParam(name);
    if (number < 0) {
        say(Put(Translate("Unknown effect: %s"), name));
        return;
    }
    // The volume is written in percent, as it is spoken.
    const float v = static_cast<float>(number == 0 ? *value / 100.0 : *value);
    SetEffectParam(core_.player, number, v);
    say(FormatEffectValue(number, GetEffectParam(core_.player, number)));
}

void ConsoleApp::cmdToggle(const std::string& args) {
    // These four names toggle stream effects, at offsets 0 to 3 from ToggleStreamEffectFirst. The
    // name is lowercased before comparing, so "Tempo" matches too.
    static constexpr const char* kStreamEffects[] = {"volume", "pitch", "tempo", "rate"};
    std::string name = TrimBlanks(args);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int k = 0; k < 4; ++k) {
        if (name == kStreamEffects[k]) {
            dispatch(Offset(C::ToggleStreamEffectFirst, k));
            return;
        }
    }
    // Other names go through FindDspEffect: 0 steps to the next reverb, 1 to 5 toggle DSP effects
    // 0 to 4, 6 is convolution and 7 is 3D audio. Any other number is an unknown effect.
    switch (const int effect = FindDspEffect(name)) {
        case 0: dispatch(C::NextReverb); return;
        case 1: case 2: case 3: case 4: case 5: dispatch(Offset(C::ToggleDspEffectFirst, effect - 1)); return;
        case 6: dispatch(C::ToggleConvolution); return;
        case 7: dispatch(C::Toggle3DAudio); return;
        default: break;
    }
    say(Put(Translate("Unknown effect: %s"), TrimBlanks(args)));
}

// Key names are separated by spaces or tabs and pressed in order through handleKey, as in "key
// Ctrl+3 Space".
void ConsoleApp::cmdKey(const std::string& args) {
    size_t i = 0;
    // This stops as soon as a key has set quit_.
    while (i < args.size() && !quit_) {
        while (i < args.size() && (args[i] == ' ' || args[i] == '\t')) ++i;
        size_t end = i;
        while (end < args.size() && args[end] != ' ' && args[end] != '\t') ++end;
        // This happens only when the rest of the text is blanks.
        if (end == i) break;
        const std::string name = args.substr(i, end - i);
        i = end;
        KeyPress k;
        // An unknown name stops the command, and keys before it have already been pressed.
        if (!ParseKeyName(name, k)) {
            say(Put(Translate("Unknown key: %s"), name));
            return;
        }
        handleKey(k);
    }
}

// The argument is decimal seconds, so 1.5 is allowed. A negative value or a non-number gets the
// usage line.
void ConsoleApp::cmdWait(const std::string& args) {
    const std::optional<double> seconds = ParseDecimal(args);
    if (!seconds || *seconds < 0) {
        say(Translate("Missing what to act on:") + " " + VerbUsage("wait"));
        return;
    }
    // The time is capped at 24 hours and stored as a deadline in resumeInput_, the time after
    // which the next command is read.
    const double capped = std::min(*seconds, 24.0 * 3600);
    resumeInput_ = std::chrono::steady_clock::now() +
                   std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                       std::chrono::duration<double>(capped));
}

// Only "on" and "off" after trimming are accepted. The spoken reply comes after the switch on
// screen_.
void ConsoleApp::cmdSpeak(const std::string& args) {
    const std::string a = TrimBlanks(args);
    if (a == "on" || a == "off") {
        screen_.setSpeech(a == "on");
        say(a == "on" ? Translate("Speech on") : Translate("Speech off"));
        return;
    }
    say(Translate("Missing what to act on:") + " " + VerbUsage("speak"));
}

}  // namespace tav
