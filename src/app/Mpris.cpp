#include "app/Mpris.h"

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <unistd.h>

#include "app/Commands.h"
#include "app/FileTypes.h"
#include "app/ShellActions.h"
#include "effects/EffectParams.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/Posting.h"
#include "platform/SessionBus.h"
#include "playback/PlaybackSession.h"
#include "playback/Seeking.h"
#include "playback/Tags.h"
#include "playback/TrackInfo.h"
#include "playback/Volume.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "playlist/Navigation.h"
#include "playlist/Playlist.h"
#include "speech/AnnouncementQueue.h"
#include "storage/AppSettings.h"
#include "storage/Settings.h"
#include "video/VideoEngine.h"

namespace tav {

namespace {

constexpr const char* kRoot = "org.mpris.MediaPlayer2";
constexpr const char* kPlayer = "org.mpris.MediaPlayer2.Player";
constexpr const char* kPath = "/org/mpris/MediaPlayer2";
constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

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

struct State {
    BusService bus;
    bool started = false;
    std::map<std::string, GVariant*> last;  // what the bus was last told (own references)
    // The media loaded now, to number track ids.
    engine::Handle loadedStream = 0;
    int loadedIndex = -1;
    std::string loadedEntry;
    bool videoLoaded = false;
    unsigned loadNumber = 0;
    // Position bookkeeping for Seeked.
    double lastPosition = 0.0;
    std::chrono::steady_clock::time_point lastTime;
    bool lastPlaying = false;
    unsigned lastLoad = 0;
};

State& S() {
    static State state;
    return state;
}

std::string CurrentEntry() {
    const Playlist& pl = ThePlaylist();
    return pl.validIndex(pl.current) ? pl.entries[static_cast<size_t>(pl.current)] : std::string();
}

bool Loaded() {
    const PlaybackSession& s = Session();
    return s.playStream != 0 || (s.mediaKind == MediaKind::Video && s.videoLoaded);
}

// Numbers each new media: a new stream, another entry, a video.
unsigned LoadNumber() {
    State& st = S();
    const PlaybackSession& s = Session();
    const std::string entry = CurrentEntry();
    const bool video = s.mediaKind == MediaKind::Video && s.videoLoaded;
    if (s.playStream != st.loadedStream || ThePlaylist().current != st.loadedIndex || entry != st.loadedEntry ||
        video != st.videoLoaded) {
        st.loadedStream = s.playStream;
        st.loadedIndex = ThePlaylist().current;
        st.loadedEntry = entry;
        st.videoLoaded = video;
        ++st.loadNumber;
    }
    return st.loadNumber;
}

std::string Status() {
    const PlaybackSession& s = Session();
    if (s.mediaKind == MediaKind::Video)
        return VideoIsPlaying() ? "Playing" : VideoIsPaused() ? "Paused" : "Stopped";
    if (!s.playStream) return "Stopped";
    switch (engine::ChannelIsActive(s.playStream)) {
        case engine::kPlaying:
        case engine::kStalled: return "Playing";
        case engine::kPaused: return "Paused";
        default: return "Stopped";
    }
}

// Seconds heard of the current media, and its length (0 when unknown).
double PositionSeconds() {
    const PlaybackSession& s = Session();
    if (s.mediaKind == MediaKind::Video) return VideoPosition();
    TempoProcessor* tp = CurrentTempoProcessor();
    return s.playStream && tp && tp->isActive() ? std::max(0.0, tp->getPosition()) : 0.0;
}

double LengthSeconds() {
    const PlaybackSession& s = Session();
    if (s.mediaKind == MediaKind::Video) return std::max(0.0, VideoDuration());
    TempoProcessor* tp = CurrentTempoProcessor();
    return s.playStream && tp && tp->isActive() && !s.isLive ? std::max(0.0, tp->getLength()) : 0.0;
}

gint64 Micro(double seconds) { return static_cast<gint64>(std::llround(seconds * 1e6)); }

// A picture that sits beside a local file as its cover.
std::string CoverBeside(const std::string& path) {
    if (path.empty() || IsUrl(path)) return {};
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    const std::string folder = path.substr(0, slash + 1);
    for (const char* name : {"cover.jpg", "cover.png", "folder.jpg", "folder.png", "front.jpg", "front.png",
                             "Cover.jpg", "Folder.jpg", "Front.jpg", "AlbumArt.jpg"}) {
        if (PathExists(folder + name)) return folder + name;
    }
    return {};
}

std::string UriOf(const std::string& location) {
    if (IsUrl(location) || location.empty() || location.front() != '/') return location;
    gchar* uri = g_filename_to_uri(location.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

void AddString(GVariantBuilder* b, const char* key, const std::string& value) {
    if (value.empty() || !g_utf8_validate(value.c_str(), -1, nullptr)) return;
    g_variant_builder_add(b, "{sv}", key, g_variant_new_string(value.c_str()));
}

GVariant* Metadata() {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
    const unsigned load = LoadNumber();
    if (!Loaded()) {
        g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(kNoTrack));
        return g_variant_builder_end(&b);
    }
    g_variant_builder_add(&b, "{sv}", "mpris:trackid", g_variant_new_object_path(MprisTrackId(load).c_str()));
    if (const double len = LengthSeconds(); len > 0) g_variant_builder_add(&b, "{sv}", "mpris:length", g_variant_new_int64(Micro(len)));
    const std::string entry = CurrentEntry();
    std::string title, artist, album;
    if (Session().mediaKind == MediaKind::Video) {
        title = VideoMediaTitle();
    } else if (const engine::Handle ch = InformationChannel()) {
        title = GetTagValue(ch, "TITLE");
        artist = GetTagValue(ch, "ARTIST");
        album = GetTagValue(ch, "ALBUM");
        if (const std::string stream = GetStreamTitle(ch); !stream.empty()) {
            auto [a, t] = SplitStreamTitle(stream);
            title = t.empty() ? stream : t;
            if (!a.empty()) artist = a;
        }
    }
    if (title.empty()) title = FileNameOf(entry);
    AddString(&b, "xesam:title", title);
    if (!artist.empty() && g_utf8_validate(artist.c_str(), -1, nullptr)) {
        const gchar* artists[] = {artist.c_str(), nullptr};
        g_variant_builder_add(&b, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
    }
    AddString(&b, "xesam:album", album);
    AddString(&b, "xesam:url", UriOf(entry));
    if (const std::string cover = CoverBeside(entry); !cover.empty()) AddString(&b, "mpris:artUrl", UriOf(cover));
    return g_variant_builder_end(&b);
}

double SpeedFactor() {
    return RateOfTempo(Settings().playback.Tempo) * std::max(0.01f, Settings().playback.Rate);
}

bool CanSeekNow() { return Loaded() && Session().mediaKind != MediaKind::Video && LengthSeconds() > 0; }

// The value of a property as the bus sees it (a new floating reference), nullptr when none.
GVariant* PlayerProperty(const std::string& name) {
    const auto& p = Settings().playback;
    const Playlist& pl = ThePlaylist();
    if (name == "PlaybackStatus") return g_variant_new_string(Status().c_str());
    if (name == "LoopStatus") return g_variant_new_string(LoopStatusOfRepeatMode(p.RepeatMode));
    if (name == "Rate") return g_variant_new_double(RateOfTempo(p.Tempo));
    if (name == "Shuffle") return g_variant_new_boolean(p.Shuffle);
    if (name == "Metadata") return Metadata();
    if (name == "Volume") return g_variant_new_double(p.Volume);
    if (name == "Position") return g_variant_new_int64(Micro(PositionSeconds()));
    if (name == "MinimumRate") return g_variant_new_double(RateOfTempo(kMinTempoPercent));
    if (name == "MaximumRate") return g_variant_new_double(RateOfTempo(kMaxTempoPercent));
    if (name == "CanGoNext") return g_variant_new_boolean(pl.size() > 1 || (pl.size() == 1 && p.RepeatMode != 0));
    if (name == "CanGoPrevious") return g_variant_new_boolean(pl.size() > 0);
    if (name == "CanPlay") return g_variant_new_boolean(pl.size() > 0 || Loaded());
    if (name == "CanPause") return g_variant_new_boolean(Loaded());
    if (name == "CanSeek") return g_variant_new_boolean(CanSeekNow());
    if (name == "CanControl") return g_variant_new_boolean(TRUE);
    return nullptr;
}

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
        const std::vector<std::string> types = AllSupportedMimeTypes();
        std::vector<const gchar*> v;
        for (const std::string& t : types) v.push_back(t.c_str());
        return g_variant_new_strv(v.data(), static_cast<gssize>(v.size()));
    }
    return nullptr;
}

// A seek from another program; where it landed is said as Speak Elapsed says it.
void SeekAndSay(double seconds, bool relative) {
    if (relative) SeekBy(seconds);
    else SeekTo(seconds);
    SpeakTrackInfo(209);
    RefreshMpris();
}

void RunCommand(int command) {
    DispatchCommand(command, 0);
    RefreshMpris();
}

// Play, pause and stop from another program: the window's status bar is not
// where the user is, so the new state is said.
void RunTransport(int command) {
    const std::string before = Status();
    DispatchCommand(command, 0);
    const std::string after = Status();
    if (after != before) Speak(Translate(after.c_str()));
    RefreshMpris();
}

GVariant* PlayerCall(const std::string& method, GVariant* params, std::string* error, std::string* message) {
    static const std::map<std::string, int> kTracks = {{"Next", 204}, {"Previous", 203}};
    static const std::map<std::string, int> kTransport = {
        {"Pause", 213}, {"PlayPause", 201}, {"Stop", 202}, {"Play", 212}};
    if (auto it = kTracks.find(method); it != kTracks.end()) {
        RunCommand(it->second);
        return nullptr;
    }
    if (auto it = kTransport.find(method); it != kTransport.end()) {
        RunTransport(it->second);
        return nullptr;
    }
    if (method == "Seek") {
        gint64 offset = 0;
        g_variant_get(params, "(x)", &offset);
        if (CanSeekNow()) SeekAndSay(static_cast<double>(offset) / 1e6, true);
        return nullptr;
    }
    if (method == "SetPosition") {
        const gchar* track = nullptr;
        gint64 position = 0;
        g_variant_get(params, "(&ox)", &track, &position);
        // A position for another track, or outside this one, is ignored.
        const double seconds = static_cast<double>(position) / 1e6;
        if (CanSeekNow() && track == MprisTrackId(S().loadNumber) && seconds >= 0 && seconds <= LengthSeconds())
            SeekAndSay(seconds, false);
        return nullptr;
    }
    if (method == "OpenUri") {
        const gchar* uri = nullptr;
        g_variant_get(params, "(&s)", &uri);
        const std::string text = uri ? uri : "";
        if (StartsWithNoCase(text, "file://")) {
            gchar* path = g_filename_from_uri(text.c_str(), nullptr, nullptr);
            if (!path) {
                *error = "org.freedesktop.DBus.Error.InvalidArgs";
                *message = "Not a local file address";
                return nullptr;
            }
            OpenChosenFiles({path});
            g_free(path);
        } else if (IsUrl(text)) {
            OpenUrlEntry(text.substr(0, kMaxUrlLength));
        } else {
            *error = "org.freedesktop.DBus.Error.InvalidArgs";
            *message = "Unsupported address";
            return nullptr;
        }
        RefreshMpris();
        return nullptr;
    }
    *error = "org.freedesktop.DBus.Error.UnknownMethod";
    return nullptr;
}

bool SetPlayerProperty(const std::string& name, GVariant* value) {
    auto& p = Settings().playback;
    if (name == "Volume" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
        const double v = g_variant_get_double(value);
        if (std::isnan(v)) return false;
        SetVolume(static_cast<float>(std::clamp(v, 0.0, 4.0)));
    } else if (name == "Shuffle" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
        if (static_cast<bool>(g_variant_get_boolean(value)) != p.Shuffle) ToggleShuffle();
    } else if (name == "LoopStatus" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
        const int mode = RepeatModeOfLoopStatus(g_variant_get_string(value, nullptr));
        if (mode < 0) return false;
        if (mode != p.RepeatMode) {
            // One step of the ordinary cycle lands on it and says so.
            p.RepeatMode = (mode + 2) % 3;
            CycleRepeatMode();
        }
    } else if (name == "Rate" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
        const double rate = g_variant_get_double(value);
        if (!(rate > 0)) return false;
        const PlaybackSession& s = Session();
        if (s.playStream && s.isLive) {
            Speak(Translate("Not available for live streams"));
            return true;
        }
        SetEffectParam(2, static_cast<float>(TempoOfRate(rate)));
        char text[64];
        std::snprintf(text, sizeof text, "%s %.0f%%", Translate("Tempo").c_str(), static_cast<double>(p.Tempo));
        Speak(text);
    } else {
        return false;
    }
    RefreshMpris();
    return true;
}

GVariant* RootCall(const std::string& method, GVariant*, std::string* error, std::string*) {
    if (method == "Raise") RunCommand(700);
    // The window closes from the main loop, after this call has been answered.
    else if (method == "Quit") PostCommand(701);
    else *error = "org.freedesktop.DBus.Error.UnknownMethod";
    return nullptr;
}

void ClearLast() {
    for (auto& [name, v] : S().last) g_variant_unref(v);
    S().last.clear();
}

}  // namespace

std::string MprisTrackId(unsigned loadNumber) { return "/org/tavrolune/Track/" + std::to_string(loadNumber); }

const char* LoopStatusOfRepeatMode(int mode) { return mode == 1 ? "Track" : mode == 2 ? "Playlist" : "None"; }

int RepeatModeOfLoopStatus(const std::string& status) {
    if (status == "None") return 0;
    if (status == "Track") return 1;
    if (status == "Playlist") return 2;
    return -1;
}

double RateOfTempo(double percent) { return 1.0 + std::clamp(percent, kMinTempoPercent, kMaxTempoPercent) / 100.0; }
double TempoOfRate(double rate) { return std::clamp((rate - 1.0) * 100.0, kMinTempoPercent, kMaxTempoPercent); }

bool StartMpris() {
    State& st = S();
    if (st.started) return true;
    std::vector<BusInterface> interfaces;
    interfaces.push_back({kRoot, &RootCall, [](const std::string& n) { return RootProperty(n); }, nullptr});
    interfaces.push_back({kPlayer, &PlayerCall, [](const std::string& n) { return PlayerProperty(n); },
                          &SetPlayerProperty});
    const std::string name = "org.mpris.MediaPlayer2.tavrolune";
    st.started = st.bus.start(name, name + ".instance" + std::to_string(getpid()), kPath, kXml, std::move(interfaces));
    if (!st.started) return false;
    // The state the bus starts from: changes are counted from here.
    for (const char* n : kWatched) st.last[n] = g_variant_ref_sink(PlayerProperty(n));
    st.lastPosition = PositionSeconds();
    st.lastTime = std::chrono::steady_clock::now();
    st.lastPlaying = Status() == "Playing";
    st.lastLoad = st.loadNumber;
    return true;
}

void StopMpris() {
    State& st = S();
    if (!st.started) return;
    st.bus.stop();
    ClearLast();
    st.started = false;
}

std::string MprisBusName() { return S().bus.ownedName(); }

void RefreshMpris() {
    State& st = S();
    if (!st.started) return;
    std::vector<std::pair<std::string, GVariant*>> changed;
    for (const char* n : kWatched) {
        GVariant* now = g_variant_ref_sink(PlayerProperty(n));
        GVariant*& before = st.last[n];
        if (before && g_variant_equal(before, now)) {
            g_variant_unref(now);
            continue;
        }
        if (before) g_variant_unref(before);
        before = now;
        changed.emplace_back(n, now);
    }
    if (!changed.empty()) st.bus.emitPropertiesChanged(kPlayer, changed);

    // A jump of the position that playing does not explain is a seek.
    const auto now = std::chrono::steady_clock::now();
    const double position = PositionSeconds();
    const double elapsed = std::chrono::duration<double>(now - st.lastTime).count();
    const double expected = st.lastPosition + (st.lastPlaying ? elapsed * SpeedFactor() : 0.0);
    if (st.loadNumber == st.lastLoad && CanSeekNow() && std::fabs(position - expected) > 1.0)
        st.bus.emitSignal(kPlayer, "Seeked", g_variant_new("(x)", Micro(position)));
    st.lastPosition = position;
    st.lastTime = now;
    st.lastPlaying = Status() == "Playing";
    st.lastLoad = st.loadNumber;
}

}  // namespace tav
