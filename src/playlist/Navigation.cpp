/*
 * Moves through the playlist on the UI thread. StartTrack is the single path that loads an entry.
 * It saves the old entry's resume position, opens forward past entries that fail, records the
 * recent file, posts PlaylistChanged and may announce the track, all guarded by the session's
 * trackChanging flag. NextTrack, PreviousTrack and MoveByTracks pick a target and hand it to
 * StartTrack, while FollowingEntry picks by repeat mode and shuffle from one process-wide
 * generator. The shuffle and repeat toggles cancel any prepared next file so the following entry
 * is chosen again, then save the settings.
 */
#include "playlist/Navigation.h"

#include <algorithm>
#include <random>

#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Posting.h"
#include "platform/Ui.h"
#include "playback/ResumePositions.h"
#include "playback/Tags.h"
#include "playlist/Core.h"
#include "speech/AnnouncementQueue.h"
#include "playlist/PlaylistState.h"

namespace tav {

namespace {

// Menu command whose check mark follows the shuffle state.
constexpr int kShuffleCommand = 215;
// At most this many entries are tried by one StartTrack before it gives up.
constexpr int kMaxAttempts = 10;
constexpr size_t kMaxAnnouncedName = 511;  // bytes

// Seeded once from random_device on first use; SeedShuffle reseeds this same generator.
std::mt19937& Shuffler() {
    static std::mt19937 rng{std::random_device{}()};
    return rng;
}

// No move is made on an empty playlist or while a track change is under way.
bool Busy(const Core& core) { return core.playlist.entries.empty() || core.player.session().trackChanging; }

// Cuts a UTF-8 text to at most n bytes without splitting a character.
std::string CutUtf8(const std::string& s, size_t n) {
    if (s.size() <= n) return s;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls on a character's first
    // byte. With n = 3 and s being "ab", a two-byte character, then "x", s[3] is a continuation
    // byte, so cut becomes 2 and the result is "ab".
    size_t cut = n;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut);
}

}  // namespace

void AnnounceTrack(const Core& core, const std::string& entry) {
    using namespace engine;
    const PlaybackSession& s = core.player.session();
    // Tags come from the source stream when there is one, else from the play stream, or from a
    // separate tag stream when the session has one.
    const Handle ch = s.sourceStream ? s.sourceStream : s.playStream;
    if (!ch) return;  // a video says nothing here
    const Handle tags = s.tagStream ? s.tagStream : ch;
    // A non-empty stream title wins over all file tags.
    if (std::string t = GetStreamTitle(tags); !t.empty()) {
        Speak(t);
        return;
    }
    std::string title = GetTagValue(tags, "TITLE"), artist = GetTagValue(tags, "ARTIST");
    // ID3v1 is read only when TITLE is empty, and its artist is used only when no ARTIST tag was
    // found.
    if (title.empty()) {
        if (auto id3 = ReadId3v1(tags)) {
            title = id3->title;
            if (artist.empty()) artist = id3->artist;
        }
    }
    // The last fallback is the entry's file name, cut to kMaxAnnouncedName bytes.
    if (!artist.empty() && !title.empty())
        Speak(artist + " - " + title);
    else if (!title.empty())
        Speak(title);
    else
        Speak(CutUtf8(FileNameOf(entry), kMaxAnnouncedName));
}

void SeedShuffle(unsigned seed) { Shuffler().seed(seed); }

void StartTrack(Core& core, int index, bool play) {
    Player& player = core.player;
    PlaybackSession& s = player.session();
    Playlist& pl = core.playlist;
    // trackChanging makes any StartTrack that begins while this one runs do nothing.
    if (s.trackChanging || !pl.validIndex(index)) return;
    s.trackChanging = true;
    // The entry being left gets its resume position saved before anything else is replaced.
    if (player.audio().loaded() && pl.validIndex(pl.current))
        SaveResumePosition(core.settings, pl.entries[static_cast<size_t>(pl.current)], player.audio().position(),
                           player.audio().length());

    bool opened = false;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        pl.current = index;
        OpenOptions options;
        options.moreToTry = pl.size() >= 2;
        if (player.open(pl.entries[static_cast<size_t>(index)], options)) {
            opened = true;
            break;
        }
        // Skip entries that cannot be played, forwards only, never wrapping.
        if (pl.size() < 2 || index + 1 >= pl.size()) break;
        // With entries 3 and 4 failing in a five-entry list, a start at 3 tries 3, then 4, then
        // stops. The search never passes the last entry and never wraps to 0.
        ++index;
    }
    // When nothing opened, pl.current is left at the last entry tried.
    if (!opened) {
        s.trackChanging = false;
        // What was loaded before has been released: say that nothing is.
        player.notifyTrackChanged();
        return;
    }
    // index may have moved past failed entries, so the entry actually opened is the one recorded
    // and announced.
    const std::string entry = pl.entries[static_cast<size_t>(index)];
    AddRecentFile(core, entry);
    // Loaded paused (no rewind: a track change is in progress).
    if (!play) player.pause();
    Post(msg::PlaylistChanged{});
    if (core.settings.speech.TrackChange) AnnounceTrack(core, entry);
    s.trackChanging = false;
    // notifyTrackChanged runs last, after the flag is cleared and the playlist and recent files
    // are updated.
    player.notifyTrackChanged();
}

bool NextEntryPlays(const Core& core, intptr_t detail) {
    // Detail 0 plays, and any other detail except kEndOfTrackDetail loads the entry paused. At a
    // track end the next entry plays when AutoAdvance is on or any repeat mode is set.
    if (detail != kEndOfTrackDetail) return detail == 0;
    return core.settings.playback.AutoAdvance || core.player.state().RepeatMode != 0;
}

int FollowingEntry(Core& core) {
    const Playlist& pl = core.playlist;
    const PlayerState& p = core.player.state();
    if (pl.entries.empty()) return -1;
    // Repeat mode 1 replays the current entry.
    if (p.RepeatMode == 1 && pl.validIndex(pl.current)) return pl.current;
    if (p.Shuffle && pl.size() >= 2) {
        // A random pick among the other entries, each time.
        std::uniform_int_distribution<int> pick(0, pl.size() - 1);
        int target;
        // The draw repeats until it differs from current; with two or more entries another entry
        // always exists.
        do target = pick(Shuffler());
        while (target == pl.current);
        return target;
    }
    const int target = pl.current + 1;
    if (target < pl.size()) return target;
    // Without shuffle it is the next entry. At the end of the list it is 0 under repeat mode 2,
    // and otherwise -1, so NextTrack stops.
    return p.RepeatMode == 2 ? 0 : -1;
}

void NextTrack(Core& core, bool play) {
    if (Busy(core)) return;
    const int target = FollowingEntry(core);
    if (target < 0)
        core.player.stop();
    else
        StartTrack(core, target, play);
}

void PreviousTrack(Core& core) {
    if (Busy(core)) return;
    const AudioBackend& audio = core.player.audio();
    // More than 3 seconds into a loaded track with a nonzero currentTempo, Previous rewinds
    // instead of moving back.
    if (audio.loaded() && audio.currentTempo() && audio.position() > 3.0) {
        core.player.seekTo(0);
        return;
    }
    // At the first entry, or with no current entry (-1), it starts entry 0.
    StartTrack(core, std::max(core.playlist.current - 1, 0), true);
}

void MoveByTracks(Core& core, int n) {
    if (Busy(core)) return;
    const Playlist& pl = core.playlist;
    // From entry 2 of 5, n = 10 goes to entry 4 and n = -10 to entry 0. A jump that lands on
    // current does nothing.
    const int target = std::clamp(pl.current + n, 0, pl.size() - 1);
    if (target != pl.current) StartTrack(core, target, true);
}

void ToggleShuffle(Core& core) {
    PlayerState& p = core.player.state();
    p.Shuffle = !p.Shuffle;
    // What follows is chosen again.
    core.player.cancelNext();
    Speak(Translate(p.Shuffle ? "Shuffle on" : "Shuffle off"));
    SetMenuCheck(kShuffleCommand, p.Shuffle);
    SaveSettings(core);
}

void CycleRepeatMode(Core& core) {
    PlayerState& p = core.player.state();
    // Cycles 0 (off), 1 (track), 2 (all) and back to 0; the mode also indexes kTexts.
    p.RepeatMode = (p.RepeatMode + 1) % 3;
    core.player.cancelNext();
    static const char* const kTexts[] = {"Repeat off", "Repeat track", "Repeat all"};
    Speak(Translate(kTexts[p.RepeatMode]));
    SaveSettings(core);
}

void AddRecentFile(Core& core, const std::string& path) {
    if (path.empty()) return;
    // Anything containing "://" is taken as an address and is not recorded.
    if (path.size() > 2 && path.find("://") != std::string::npos) return;
    auto& list = core.recent.entries;
    // Two names that differ in case are two files here.
    for (auto it = list.begin(); it != list.end(); ++it)
        if (*it == path) {
            list.erase(it);
            break;
        }
    // A path already in the list moves to the front instead of appearing twice, and the list is
    // cut to RecentFiles::kMax entries.
    list.insert(list.begin(), path);
    if (list.size() > static_cast<size_t>(RecentFiles::kMax)) list.resize(RecentFiles::kMax);
}

}  // namespace tav
