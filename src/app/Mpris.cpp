/*
 * Publishes the player on the session bus under the MPRIS root and Player interfaces, answering
 * calls, property reads and property writes from other programs with the same commands, seeks and
 * settings the keyboard uses. start gives bus_ one BusInterface per interface, and their lambdas
 * route into rootCall, playerCall, playerProperty and setPlayerProperty. It then records the
 * watched properties in last_. After each change, refresh rebuilds those properties and sends only
 * the ones that differ from last_, which holds its own references. loadNumber advances a counter
 * whenever the loaded media changes, so each load gets its own track id, and SetPosition must name
 * that id.
 */
#include "app/Mpris.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <unistd.h>

#include "app/Commands.h"
#include "app/ShellActions.h"
#include "app/TransportState.h"
#include "commands/PostCommand.h"
#include "controls/TrackInfo.h"
#include "controls/Volume.h"
#include "controls/EffectControls.h"
#include "filetypes/FileTypes.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "playback/Tags.h"
#include "playlist/Core.h"
#include "playlist/Navigation.h"
#include "playlist/OpenEntries.h"
#include "speech/AnnouncementQueue.h"
#include "video/VideoEngine.h"

namespace tav {

namespace {

constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
// The track id Metadata reports when nothing is loaded.
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

// Introspection data passed to bus_.start. Its method, property and signal names are the strings
// rootCall, playerCall, playerProperty and setPlayerProperty compare against. Position is marked
// as not emitting change signals and is also left out of kWatched, so clients learn of jumps
// through Seeked instead.
const char* const kXml = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg direction="in" name="Offset" type="x"/></method>
    <method name="SetPosition">
      <arg direction="in" name="TrackId" type="o"/>
      <arg direction="in" name="Position" type="x"/>
    </method>
    <method name="OpenUri"><arg direction="in" name="Uri" type="s"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read">
      <annotation name="org.freedesktop.DBus.Property.EmitsChangedSignal" value="false"/>
    </property>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

// Player properties whose changes are announced, in a fixed order.
constexpr const char* kWatched[] = {"PlaybackStatus", "LoopStatus", "Rate", "Shuffle", "Metadata", "Volume",
                                    "CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanSeek"};

// MPRIS times are whole microseconds, rounded to nearest: 2.5 s gives 2500000, and 0.0000004 s
// gives 0.
gint64 Micro(double seconds) { return static_cast<gint64>(std::llround(seconds * 1e6)); }

// A picture that sits beside a local file as its cover.
std::string CoverBeside(const std::string& path) {
    // Streams and entries without a slash have no cover. The folder keeps its trailing slash so
    // names append directly: /music/a.mp3 checks /music/cover.jpg first.
    if (path.empty() || IsUrl(path)) return {};
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    const std::string folder = path.substr(0, slash + 1);
    // The first name in this list that exists wins. Only the listed capitalised spellings are
    // tried.
    for (const char* name : {"cover.jpg", "cover.png", "folder.jpg", "folder.png", "front.jpg", "front.png",
                             "Cover.jpg", "Folder.jpg", "Front.jpg", "AlbumArt.jpg"}) {
        if (PathExists(folder + name)) return folder + name;
    }
    return {};
}

std::string UriOf(const std::string& location) {
    // URLs, empty text and relative paths pass through unchanged; only absolute paths become file
    // URIs. A failed conversion gives an empty string, which AddString then skips.
    if (IsUrl(location) || location.empty() || location.front() != '/') return location;
    gchar* uri = g_filename_to_uri(location.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

void AddString(GVariantBuilder* b, const char* key, const std::string& value) {
    // Empty values and values that are not valid UTF-8 are left out of the dictionary, because a
    // GVariant string must be valid UTF-8.
    if (value.empty() || !g_utf8_validate(value.c_str(), -1, nullptr)) return;
    g_variant_builder_add(b, "{sv}", key, g_variant_new_string(value.c_str()));
}

// Answers a read of a root-interface property; an unknown name yields null.
GVariant* RootProperty(const std::string& name) {
    if (name == "CanQuit" || name == "CanRaise") return g_variant_new_boolean(TRUE);
    if (name == "HasTrackList") return g_variant_new_boolean(FALSE);
    if (name == "Identity") return g_variant_new_string("Tavrolune");
    if (name == "DesktopEntry") return g_variant_new_string("tavrolune");
    if (name == "SupportedUriSchemes") {
        const gchar* schemes[] = {"file", "http", "https", "ftp", nullptr};
        return g_variant_new_strv(schemes, -1);
    }
    if (name == "SupportedMimeTypes") {
        // The pointers in v borrow from types, which outlives the g_variant_new_strv call that
        // copies them.
        const std::vector<std::string> types = AllSupportedMimeTypes();
        std::vector<const gchar*> v;
        for (const std::string& t : types) v.push_back(t.c_str());
        return g_variant_new_strv(v.data(), static_cast<gssize>(v.size()));
    }
    return nullptr;
}

}  // namespace

MprisService::MprisService(Core& core, CommandDispatcher& commands) : core_(core), commands_(commands) {}

MprisService::~MprisService() { stop(); }

// The playlist entry at the current index, or empty when that index is not valid.
std::string MprisService::currentEntry() const {
    const Playlist& pl = core_.playlist;
    return pl.validIndex(pl.current) ? pl.entries[static_cast<size_t>(pl.current)] : std::string();
}

bool MprisService::loaded() const { return core_.player.loaded(); }

// A change in stream handle, playlist index, entry text or video state counts as a new load. For
// example, reopening the same entry under a new stream handle moves the number from 3 to 4, so a
// client holding id 3 can no longer SetPosition into it. The number only advances when this runs,
// which happens on each metadata build.
unsigned MprisService::loadNumber() {
    const PlaybackSession& s = core_.player.session();
    const std::string entry = currentEntry();
    const bool video = core_.player.mediaKind() == MediaKind::Video && s.videoLoaded;
    if (s.playStream != loadedStream_ || core_.playlist.current != loadedIndex_ || entry != loadedEntry_ ||
        video != videoLoaded_) {
        loadedStream_ = s.playStream;
        loadedIndex_ = core_.playlist.current;
        loadedEntry_ = entry;
        videoLoaded_ = video;
        ++loadNumber_;
    }
    return loadNumber_;
}

std::string MprisService::status() const { return TransportState(core_.player); }

double MprisService::positionSeconds() const { return std::max(0.0, core_.player.position()); }

// Live streams report zero length, which leaves out mpris:length and turns off CanSeek.
double MprisService::lengthSeconds() const {
    return core_.player.live() ? 0.0 : std::max(0.0, core_.player.length());
}

GVariant* MprisService::metadata() {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    // loadNumber runs before the loaded check, so the remembered media also follows an unload.
    const unsigned load = loadNumber();
    if (!loaded()) {
        g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(kNoTrack));
        return g_variant_builder_end(&b);
    }
    g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(MprisTrackId(load).c_str()));
    if (const double len = lengthSeconds(); len > 0)
        g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(Micro(len)));
    const std::string entry = currentEntry();
    std::string title, artist, album;
    // Video takes its title from the current media, and audio reads tags from the information
    // channel. A nonempty stream title overrides TITLE with its title part, or with the whole text
    // when that part is empty. It overrides ARTIST only when it has an artist part.
    if (core_.player.mediaKind() == MediaKind::Video) {
        title = core_.player.current()->title();
    } else if (const engine::Handle ch = core_.player.audio().informationChannel()) {
        title = GetTagValue(ch, "TITLE");
        artist = GetTagValue(ch, "ARTIST");
        album = GetTagValue(ch, "ALBUM");
        if (const std::string stream = GetStreamTitle(ch); !stream.empty()) {
            auto [a, t] = SplitStreamTitle(stream);
            title = t.empty() ? stream : t;
            if (!a.empty()) artist = a;
        }
    }
    // Falls back to the entry's file name when neither tags nor a stream title gave a title.
    if (title.empty()) title = FileNameOf(entry);
    AddString(&b, "xesam:title", title);
    // xesam:artist is a string list, so the single artist goes in as a one-element array, after
    // the same UTF-8 check AddString makes.
    if (!artist.empty() && g_utf8_validate(artist.c_str(), -1, nullptr)) {
        const gchar* artists[] = {artist.c_str(), nullptr};
        g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
    }
    AddString(&b, "xesam:album", album);
    AddString(&b, "xesam:url", UriOf(entry));
    if (const std::string cover = CoverBeside(entry); !cover.empty()) AddString(&b, "mpris:artUrl", UriOf(cover));
    return g_variant_builder_end(&b);
}

// Seeking is offered only for loaded media that is not video and has a positive length; CanSeek,
// Seek, SetPosition and Seeked all depend on it.
bool MprisService::canSeekNow() const {
    return loaded() && core_.player.mediaKind() != MediaKind::Video && lengthSeconds() > 0;
}

GVariant* MprisService::playerProperty(const std::string& name) {
    const PlayerState& p = core_.player.state();
    const Playlist& pl = core_.playlist;
    if (name == "PlaybackStatus") return g_variant_new_string(status().c_str());
    if (name == "LoopStatus") return g_variant_new_string(LoopStatusOfRepeatMode(p.RepeatMode));
    if (name == "Rate") return g_variant_new_double(RateOfTempo(p.Tempo));
    if (name == "Shuffle") return g_variant_new_boolean(p.Shuffle);
    if (name == "Metadata") return metadata();
    if (name == "Volume") return g_variant_new_double(p.Volume);
    // Position is computed fresh on every read and never stored in last_.
    if (name == "Position") return g_variant_new_int64(Micro(positionSeconds()));
    if (name == "MinimumRate") return g_variant_new_double(RateOfTempo(kMinTempoPercent));
    if (name == "MaximumRate") return g_variant_new_double(RateOfTempo(kMaxTempoPercent));
    // Next counts as possible with two or more entries, or with a single entry when any repeat
    // mode is on.
    if (name == "CanGoNext") return g_variant_new_boolean(pl.size() > 1 || (pl.size() == 1 && p.RepeatMode != 0));
    if (name == "CanGoPrevious") return g_variant_new_boolean(pl.size() > 0);
    // Play is possible with entries to start from or with media already loaded.
    if (name == "CanPlay") return g_variant_new_boolean(pl.size() > 0 || loaded());
    if (name == "CanPause") return g_variant_new_boolean(loaded());
    if (name == "CanSeek") return g_variant_new_boolean(canSeekNow());
    if (name == "CanControl") return g_variant_new_boolean(TRUE);
    return nullptr;
}

// A seek from another program; where it landed is said as Speak Elapsed says
// it. The player reports the jump, which becomes Seeked.
void MprisService::seekAndSay(double seconds, bool relative) {
    if (relative) core_.player.seekBy(seconds);
    else core_.player.seekTo(seconds);
    SpeakTrackInfo(core_, Command::SpeakElapsed);
    refresh();
}

void MprisService::runCommand(Command command) {
    // Refreshing right after dispatch sends the command's property changes to the bus at once.
    commands_.dispatch(command);
    refresh();
}

// Play, pause and stop from another program: the window's status bar is not
// where the user is, so the new state is said.
void MprisService::runTransport(Command command) {
    RunTransportAndSay(commands_, core_.player, command);
    refresh();
}

GVariant* MprisService::playerCall(const std::string& method, GVariant* params, std::string* error,
                                   std::string* message) {
    using C = Command;
    // Next and Previous only dispatch, while the transport methods also speak the resulting state.
    static const std::map<std::string, Command> kTracks = {{"Next", C::Next}, {"Previous", C::Previous}};
    static const std::map<std::string, Command> kTransport = {
        {"Pause", C::Pause}, {"PlayPause", C::PlayPause}, {"Stop", C::Stop}, {"Play", C::Play}};
    if (auto it = kTracks.find(method); it != kTracks.end()) {
        runCommand(it->second);
        return nullptr;
    }
    if (auto it = kTransport.find(method); it != kTransport.end()) {
        runTransport(it->second);
        return nullptr;
    }
    // Offsets arrive in microseconds and are relative: -5000000 seeks back 5 s. When seeking is
    // not possible, the call is still answered with no error.
    if (method == "Seek") {
        gint64 offset = 0;
        g_variant_get(params, "(x)", &offset);
        if (canSeekNow()) seekAndSay(static_cast<double>(offset) / 1e6, true);
        return nullptr;
    }
    if (method == "SetPosition") {
        const gchar* track = nullptr;
        gint64 position = 0;
        // The &o format borrows the object path from params without copying it.
        g_variant_get(params, "(&ox)", &track, &position);
        // A position for another track, or outside this one, is ignored.
        const double seconds = static_cast<double>(position) / 1e6;
        // Compares the path's contents with the id for the stored loadNumber_, without recomputing
        // it. A Position of 90000000 for /org/tavrolune/Track/4 seeks to 90 s only while load 4 is
        // current and at least 90 s long.
        if (canSeekNow() && track == MprisTrackId(loadNumber_) && seconds >= 0 && seconds <= lengthSeconds())
            seekAndSay(seconds, false);
        return nullptr;
    }
    if (method == "OpenUri") {
        const gchar* uri = nullptr;
        g_variant_get(params, "(&s)", &uri);
        const std::string text = uri ? uri : "";
        // file URIs, matched case-insensitively, are turned into paths and opened as chosen files.
        // Other URLs are cut to kMaxUrlLength and opened as stream entries. Anything else is
        // refused with InvalidArgs and no refresh.
        if (StartsWithNoCase(text, "file://")) {
            gchar* path = g_filename_from_uri(text.c_str(), nullptr, nullptr);
            if (!path) {
                *error = "org.freedesktop.DBus.Error.InvalidArgs";
                *message = "Not a local file address";
                return nullptr;
            }
            OpenChosenFiles(core_, {path});
            g_free(path);
        } else if (IsUrl(text)) {
            OpenUrlEntry(core_, text.substr(0, kMaxUrlLength));
        } else {
            *error = "org.freedesktop.DBus.Error.InvalidArgs";
            *message = "Unsupported address";
            return nullptr;
        }
        refresh();
        return nullptr;
    }
    *error = "org.freedesktop.DBus.Error.UnknownMethod";
    return nullptr;
}

// Accepted writes go through the same helpers the keyboard commands use and then refresh. A wrong
// value type or an unknown name returns false.
bool MprisService::setPlayerProperty(const std::string& name, GVariant* value) {
    PlayerState& p = core_.player.state();
    if (name == "Volume" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
        const double v = g_variant_get_double(value);
        // NaN is refused. Other values are clamped to 0..4 before narrowing to float, so 5.0 sets
        // 4.0 and -1 sets 0.
        if (std::isnan(v)) return false;
        SetVolume(core_.player, static_cast<float>(std::clamp(v, 0.0, 4.0)));
    } else if (name == "Shuffle" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        // ToggleShuffle runs only when the requested value differs, so writing the current value
        // changes nothing but still refreshes.
        if (static_cast<bool>(g_variant_get_boolean(value)) != p.Shuffle) ToggleShuffle(core_);
    } else if (name == "LoopStatus" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        const int mode = RepeatModeOfLoopStatus(g_variant_get_string(value, nullptr));
        if (mode < 0) return false;
        if (mode != p.RepeatMode) {
            // One step of the ordinary cycle lands on it and says so.
            p.RepeatMode = (mode + 2) % 3;
            CycleRepeatMode(core_);
        }
    } else if (name == "Rate" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
        const double rate = g_variant_get_double(value);
        // Refuses zero, negatives and NaN, since !(rate > 0) is true for all three.
        if (!(rate > 0)) return false;
        // For a loaded live stream the write is reported as accepted, but it only speaks a notice
        // and skips the refresh.
        if (core_.player.audio().loaded() && core_.player.live()) {
            Speak(Translate("Not available for live streams"));
            return true;
        }
        // TempoOfRate clamps: rate 1.5 gives 50 percent, and rate 4 gives 200.
        SetEffectParam(core_.player, 2, static_cast<float>(TempoOfRate(rate)));
        char text[64];
        // The spoken figure is read back from the state after the change and rounded to whole
        // percent.
        std::snprintf(text, sizeof text, "%s %.0f%%", Translate("Tempo").c_str(), static_cast<double>(p.Tempo));
        Speak(text);
    } else {
        return false;
    }
    refresh();
    return true;
}

GVariant* MprisService::rootCall(const std::string& method, GVariant*, std::string* error, std::string*) {
    // Raise runs TrayRestore at once, inside the bus call.
    if (method == "Raise") runCommand(Command::TrayRestore);
    // The window closes from the main loop, after this call has been answered.
    else if (method == "Quit") PostCommand(Command::TrayExit);
    else *error = "org.freedesktop.DBus.Error.UnknownMethod";
    return nullptr;
}

// Releases the one reference last_ owns for each name.
void MprisService::clearLast() {
    for (auto& [name, v] : last_) g_variant_unref(v);
    last_.clear();
}

bool MprisService::start() {
    // A second start while already started changes nothing and reports success.
    if (started_) return true;
    std::vector<BusInterface> interfaces;
    interfaces.push_back({kRoot,
                          [this](const std::string& m, GVariant* p, std::string* e, std::string* msg) {
                              return rootCall(m, p, e, msg);
                          },
                          [](const std::string& n) { return RootProperty(n); }, nullptr});
    interfaces.push_back({kPlayer,
                          [this](const std::string& m, GVariant* p, std::string* e, std::string* msg) {
                              return playerCall(m, p, e, msg);
                          },
                          [this](const std::string& n) { return playerProperty(n); },
                          [this](const std::string& n, GVariant* v) { return setPlayerProperty(n, v); }});
    const std::string name = "org.mpris.MediaPlayer2.tavrolune";
    // bus_ gets the well-known name and a per-process one ending in .instance and the process id,
    // for example ...tavrolune.instance1234 for process 1234.
    started_ = bus_.start(name, name + ".instance" + std::to_string(getpid()), kPath, kXml, std::move(interfaces));
    if (!started_) return false;
    // The state the bus starts from: changes are counted from here.
    for (const char* n : kWatched) last_[n] = g_variant_ref_sink(playerProperty(n));
    return true;
}

void MprisService::stop() {
    // Returns at once when not started, which lets the destructor call stop after an explicit
    // stop.
    if (!started_) return;
    bus_.stop();
    clearLast();
    started_ = false;
}

std::string MprisService::busName() const { return bus_.ownedName(); }

// Each watched property is rebuilt and sunk. An equal value is dropped; a different one replaces
// the old reference in last_ and is listed in changed, which borrows last_'s reference for the
// emit. A name missing from last_ gets a null slot, which counts as changed.
void MprisService::refresh() {
    if (!started_) return;
    std::vector<std::pair<std::string, GVariant*>> changed;
    for (const char* n : kWatched) {
        GVariant* now = g_variant_ref_sink(playerProperty(n));
        GVariant*& before = last_[n];
        if (before && g_variant_equal(before, now)) {
            g_variant_unref(now);
            continue;
        }
        if (before) g_variant_unref(before);
        before = now;
        changed.emplace_back(n, now);
    }
    if (!changed.empty()) bus_.emitPropertiesChanged(kPlayer, changed);
}

void MprisService::playerPositionJumped(double seconds) {
    // Seeked carries the new position in microseconds, floored at zero, and is sent only while
    // seeking is possible.
    if (!started_ || !canSeekNow()) return;
    bus_.emitSignal(kPlayer, "Seeked", g_variant_new("(x)", Micro(std::max(0.0, seconds))));
}

// Load 7 gives /org/tavrolune/Track/7.
std::string MprisTrackId(unsigned loadNumber) { return "/org/tavrolune/Track/" + std::to_string(loadNumber); }

// Any mode other than 1 or 2 reads as None.
const char* LoopStatusOfRepeatMode(int mode) { return mode == 1 ? "Track" : mode == 2 ? "Playlist" : "None"; }

int RepeatModeOfLoopStatus(const std::string& status) {
    if (status == "None") return 0;
    if (status == "Track") return 1;
    if (status == "Playlist") return 2;
    return -1;
}

// The tempo is clamped, then offset from a rate of 1: 50 percent gives 1.5, -75 gives 0.25, and
// 300 clamps to 200, giving 3.0. TempoOfRate is the inverse, so MinimumRate is 0.25 and
// MaximumRate is 3.0.
double RateOfTempo(double percent) { return 1.0 + std::clamp(percent, kMinTempoPercent, kMaxTempoPercent) / 100.0; }
double TempoOfRate(double rate) { return std::clamp((rate - 1.0) * 100.0, kMinTempoPercent, kMaxTempoPercent); }

}  // namespace tav
