/*
 * Builds the texts that the speaking keys and the tag dialog give for the loaded media.
 * TrackInfoText and TagDialogValue pick a field by the command's offset within its range. They
 * read that field through a TagSource: either the audio information channel, whose stream tags
 * fall back to the ID3v1 tag, or the video engine's tags when there is no audio channel and the
 * media is video. Times, format and bitrate come from the player and its play stream, and every
 * label is translated and then filled by Fill with ready-made texts. StreamTitleAnnouncer speaks a
 * radio stream's title when the player reports new tags.
 */
#include "controls/TrackInfo.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>

#include "i18n/Translate.h"
#include "platform/FormatTime.h"
#include "platform/Paths.h"
#include "playback/Tags.h"
#include "playlist/Core.h"
#include "speech/AnnouncementQueue.h"

namespace tav {

using namespace engine;

namespace {

// Fills the directives of a (translated) format text with ready-made texts,
// in order. A translation with directives that do not fit can only lose a
// value, never read a wrong argument.
std::string Fill(const std::string& format, std::initializer_list<std::string> values) {
    std::string out;
    auto next = values.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        // %% is the only escape: it writes one percent sign and skips both characters.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < format.size() && std::string_view("0123456789.-+ #l").find(format[j]) != std::string_view::npos) ++j;
        // A directive takes the next value only when a conversion character follows its flags; i
        // then lands on that character, and the loop's ++i skips it. Example: "%.0f kbps" with
        // {"128"} skips ".0", consumes 'f' and gives "128 kbps"; a trailing lone "%" or a
        // directive after the last value adds nothing.
        if (j < format.size() && next != values.end()) out += *next++;
        i = j;
    }
    return out;
}

std::string Tr(const char* english) { return Translate(english); }

std::string Number(long long n) { return std::to_string(n); }

// Returns the first non-empty value in list order, or empty when all are empty; every argument is
// computed before the search, so both tag lookups always run.
std::string FirstNonEmpty(std::initializer_list<std::string> values) {
    for (const std::string& v : values)
        if (!v.empty()) return v;
    return {};
}

std::optional<Id3v1Tag> Id3v1(Handle ch) { return ReadId3v1(ch); }

// Each ...Of helper prefers the stream's tag keys, in order of preference, and reads the ID3v1 tag
// only when those are empty; with no ID3v1 tag the result is empty.
std::string ArtistOf(Handle ch) {
    if (std::string v = GetTagValue(ch, "ARTIST"); !v.empty()) return v;
    const auto t = Id3v1(ch);
    return t ? t->artist : std::string();
}

std::string AlbumOf(Handle ch) {
    if (std::string v = GetTagValue(ch, "ALBUM"); !v.empty()) return v;
    const auto t = Id3v1(ch);
    return t ? t->album : std::string();
}

std::string YearOf(Handle ch) {
    if (std::string v = FirstNonEmpty({GetTagValue(ch, "DATE"), GetTagValue(ch, "YEAR")}); !v.empty()) return v;
    const auto t = Id3v1(ch);
    return t ? t->year : std::string();
}

std::string TrackOf(Handle ch) {
    if (std::string v = FirstNonEmpty({GetTagValue(ch, "TRACKNUMBER"), GetTagValue(ch, "TRACK")}); !v.empty()) return v;
    const auto t = Id3v1(ch);
    // An ID3v1 track of 0 means no number, so it yields empty rather than "0".
    return t && t->track != 0 ? Number(t->track) : std::string();
}

std::string GenreOf(Handle ch) {
    if (std::string v = GetTagValue(ch, "GENRE"); !v.empty()) return v;
    const auto t = Id3v1(ch);
    // The ID3v1 genre is a number, turned into a name by Id3v1GenreName.
    return t ? Id3v1GenreName(t->genre) : std::string();
}

std::string CommentOf(Handle ch) {
    if (std::string v = FirstNonEmpty({GetTagValue(ch, "COMMENT"), GetTagValue(ch, "DESCRIPTION")}); !v.empty())
        return v;
    const auto t = Id3v1(ch);
    return t ? t->comment : std::string();
}

// An empty value gives only the translated absent text; otherwise the translated label is followed
// by the untranslated value.
std::string Labelled(const char* label, const std::string& value, const char* absent) {
    return value.empty() ? Tr(absent) : Tr(label) + value;
}

int BitrateOf(Handle ch) {
    float v = 0;
    // Zero means unknown: a failed read, a value that is not positive (NaN included, since !(v >
    // 0) catches it) or one above 1e6; otherwise the fraction is cut off.
    if (!ChannelGetAttribute(ch, kAttribBitrate, &v) || !(v > 0) || v > 1e6f) return 0;
    return static_cast<int>(v);
}

int HeaderInteger(Handle ch, const std::string& key) {
    const std::string v = StreamHeader(ch, key);
    // Text that does not start with digits parses as 0; only 1 to 999999 is accepted, and anything
    // else gives 0.
    const long n = std::strtol(v.c_str(), nullptr, 10);
    return n > 0 && n < 1'000'000 ? static_cast<int>(n) : 0;
}

const std::string* CurrentEntry(const Core& core) {
    const Playlist& pl = core.playlist;
    // The pointer aims into the playlist's entries and is null when no entry is current.
    return pl.validIndex(pl.current) ? &pl.entries[static_cast<size_t>(pl.current)] : nullptr;
}

std::string FormatLine(const Core& core) {
    const Handle play = core.player.session().playStream;
    ChannelInfo info;
    // Channel count and rate come from the play stream, but the bitrate comes from the information
    // channel, falling back to the radio header icy-br.
    if (!play || !ChannelGetInfo(play, &info)) return Tr("Cannot get info");
    const Handle ch = core.player.audio().informationChannel();
    int bitrate = BitrateOf(ch);
    if (bitrate <= 0) bitrate = HeaderInteger(ch, "icy-br");
    const std::string chans = info.chans == 1 ? Tr("mono") : info.chans == 2 ? Tr("stereo") : Tr("multi-channel");
    // Example: 128, 44100 and two channels give "128 kbps, 44100 Hz, stereo"; without any bitrate
    // the sample size is reported instead.
    if (bitrate > 0) return Fill(Tr("%d kbps, %d Hz, %s"), {Number(bitrate), Number(info.freq), chans});
    // Every channel of this engine delivers floating-point samples.
    const int bits = (info.flags & kSampleFloat) ? 32 : 16;
    return Fill(Tr("%d-bit, %d Hz, %s"), {Number(bits), Number(info.freq), chans});
}

std::string DurationLine(const Core& core) {
    if (core.player.loaded()) {
        const double length = core.player.length();
        if (length > 0) {
            // The length is capped at 1e12 seconds so the cast fits a long long, and floored to
            // whole seconds.
            const long long l = static_cast<long long>(std::floor(std::min(length, 1e12)));
            const long long h = l / 3600, m = l % 3600 / 60, s = l % 60;
            // Each count with its own word: "1 minute", not "1 minutes".
            const auto counted = [](long long n, const char* key) { return Fill(Tr(key), {Number(n)}); };
            std::string line = Tr("Duration: ");
            if (h >= 1) line += counted(h, PluralKey(h, "%d hour", "%d hours")) + ", ";
            // Example: 3725 s gives h 1, m 2, s 5, so "Duration: 1 hour, 2 minutes, 5 seconds";
            // 3605 still names "0 minutes" because hours are present, and 45 gives only the
            // seconds.
            if (h >= 1 || m > 0) line += counted(m, PluralKey(m, "%d minute", "%d minutes")) + ", ";
            return line + counted(s, PluralKey(s, "%d second", "%d seconds"));
        }
    }
    // Reached when nothing is loaded or the length is not positive: a URL entry then counts as a
    // live stream.
    const std::string* entry = CurrentEntry(core);
    return entry && IsUrl(*entry) ? Tr("Live stream") : Tr("Unknown duration");
}

std::string FileNameLine(const Core& core) {
    const std::string* entry = CurrentEntry(core);
    if (!entry) return Tr("Nothing playing");
    // A URL is given whole; a file is given only by its name.
    if (IsUrl(*entry)) return Tr("URL: ") + *entry;
    return Tr("Filename: ") + FileNameOf(*entry);
}

std::string AlbumLine(Handle ch) {
    if (std::string album = AlbumOf(ch); !album.empty()) return Tr("Album: ") + album;
    // An audio stream without an album tag falls back to the radio station's icy-name header.
    if (std::string station = StreamHeader(ch, "icy-name"); !station.empty()) return Tr("Station: ") + station;
    return Tr("No album");
}

std::string ChannelsWord(uint32_t chans) {
    // The dialog's capitalised channel words; FormatLine uses lower-case ones.
    return chans == 1 ? Tr("Mono") : chans == 2 ? Tr("Stereo") : Tr("Multi-channel");
}

std::string DialogBitrate(const Core& core) {
    const Handle play = core.player.session().playStream;
    float kbps = 0;
    ChannelInfo info;
    // Unlike FormatLine, everything here comes from the play stream, with no icy-br fallback; any
    // failed read gives "Unknown bitrate".
    if (!play || !ChannelGetAttribute(play, kAttribBitrate, &kbps) || !(kbps > 0) || !ChannelGetInfo(play, &info))
        return Tr("Unknown bitrate");
    char rate[32];
    // Capped at 1e9 so "%.0f" fits the 32-byte buffer; the value is rounded to whole kbps and
    // passed to Fill as ready text.
    std::snprintf(rate, sizeof rate, "%.0f", static_cast<double>(std::min(kbps, 1e9f)));
    return Fill(Tr("%.0f kbps, %d Hz, %s"), {rate, Number(info.freq), ChannelsWord(info.chans)});
}

std::string DialogDuration(const Core& core) {
    const Handle play = core.player.session().playStream;
    double length = 0;
    // When the player has no positive length, the play stream's byte length converted to seconds
    // is used instead.
    if (core.player.loaded() && core.player.length() > 0) {
        length = core.player.length();
    } else if (play) {
        const int64_t bytes = ChannelGetLength(play);
        if (bytes > 0) length = ChannelBytes2Seconds(play, bytes);
    }
    return length > 0 ? FormatTime(length) : Tr("Unknown duration");
}

}  // namespace

std::string TitleLine(Handle ch) {
    std::string title = MediaTitle(ch);
    return title.empty() ? Tr("No title") : title;
}

namespace {

// Where the tags come from: the audio stream (with the ID3v1 fallbacks), or
// the video engine's metadata; neither when nothing is loaded.
struct TagSource {
    Handle channel = 0;
    const PlaybackBackend* video = nullptr;
    // The field readers below use video whenever channel is 0, so they may be called only when
    // any() is true.
    bool any() const { return channel != 0 || video != nullptr; }
};

TagSource SourceOf(const Core& core) {
    TagSource t;
    t.channel = core.player.audio().informationChannel();
    // The audio channel wins; video tags are used only when there is no audio channel and the
    // media is video, so both can stay empty.
    if (!t.channel && core.player.mediaKind() == MediaKind::Video) t.video = core.player.current();
    return t;
}

std::string Title(const TagSource& t) {
    if (t.channel) return TitleLine(t.channel);
    const std::string title = t.video->title();
    return title.empty() ? Tr("No title") : title;
}

std::string Artist(const TagSource& t) { return t.channel ? ArtistOf(t.channel) : t.video->tag("artist"); }
std::string Album(const TagSource& t) { return t.channel ? AlbumOf(t.channel) : t.video->tag("album"); }
std::string Year(const TagSource& t) { return t.channel ? YearOf(t.channel) : t.video->tag("date"); }
std::string Track(const TagSource& t) { return t.channel ? TrackOf(t.channel) : t.video->tag("track"); }
std::string Genre(const TagSource& t) { return t.channel ? GenreOf(t.channel) : t.video->tag("genre"); }
std::string Comment(const TagSource& t) { return t.channel ? CommentOf(t.channel) : t.video->tag("comment"); }

std::string AlbumLine(const Core& core, const TagSource& t) {
    // Video media has no station fallback: only its album tag counts.
    if (t.channel) return AlbumLine(t.channel);
    const std::string album = Album(t);
    return album.empty() ? Tr("No album") : Tr("Album: ") + album;
}

}  // namespace

std::string TrackInfoText(const Core& core, Command command) {
    const Player& player = core.player;
    if (InRange(command, Command::SpeakElapsed, Command::SpeakTotal)) {
        if (!player.loaded()) return {};
        const double position = player.position(), length = player.length();
        if (command == Command::SpeakElapsed) return FormatTime(position);
        // Remaining time is clamped at zero in case the position runs past the length.
        if (command == Command::SpeakRemaining) return FormatTime(std::max(0.0, length - position));
        // SpeakTotal, the last command of the time range.
        return FormatTime(length);
    }
    // Any command outside the speaking ranges says nothing.
    if (command != Command::SpeakNowPlaying && !InRange(command, Command::SpeakFileName, Command::SpeakTagLast))
        return {};
    const TagSource t = SourceOf(core);
    if (!t.any()) return Tr("Nothing playing");
    if (command == Command::SpeakNowPlaying) return Title(t);
    if (command == Command::SpeakFileName) return FileNameLine(core);
    // The tag keys in their order: title, artist, album, year, track, genre,
    // comment, format, duration.
    switch (OffsetIn(command, Command::SpeakTagFirst)) {
        case 0: return Title(t);
        case 1: return Labelled("Artist: ", Artist(t), "No artist");
        case 2: return AlbumLine(core, t);
        case 3: return Labelled("Year: ", Year(t), "No year");
        case 4: return Labelled("Track: ", Track(t), "No track number");
        case 5: return Labelled("Genre: ", Genre(t), "No genre");
        case 6: return Labelled("Comment: ", Comment(t), "No comment");
        case 7: return FormatLine(core);
        // Offset 8, the duration, and any later offset land here.
        default: return DurationLine(core);
    }
}

void SpeakTrackInfo(const Core& core, Command command) {
    // Empty text, such as a time with nothing loaded, speaks nothing.
    if (std::string text = TrackInfoText(core, command); !text.empty()) Speak(text, true);
}

std::string TagDialogCaption(Command command) {
    static const char* const kCaptions[] = {"Title", "Artist", "Album",   "Year",     "Track",
                                            "Genre", "Comment", "Bitrate", "Duration", "Filename"};
    if (!InRange(command, Command::TagDialogFirst, Command::TagDialogLast)) return {};
    // The command's offset from TagDialogFirst indexes the ten captions, so each offset in that
    // range needs a caption here.
    return Tr(kCaptions[OffsetIn(command, Command::TagDialogFirst)]);
}

std::string TagDialogValue(const Core& core, Command command) {
    if (!InRange(command, Command::TagDialogFirst, Command::TagDialogLast)) return {};
    const TagSource t = SourceOf(core);
    if (!t.any()) return Tr("Nothing playing");
    // The dialog shows bare values without labels; an empty field shows its absent text instead.
    auto orAbsent = [](const std::string& v, const char* absent) { return v.empty() ? Tr(absent) : v; };
    // The fields in the order of the captions above.
    switch (OffsetIn(command, Command::TagDialogFirst)) {
        case 0: return Title(t);
        case 1: return orAbsent(Artist(t), "No artist");
        case 2: return orAbsent(Album(t), "No album");
        case 3: return orAbsent(Year(t), "No year");
        case 4: return orAbsent(Track(t), "No track");
        case 5: return orAbsent(Genre(t), "No genre");
        case 6: return orAbsent(Comment(t), "No comment");
        case 7: return DialogBitrate(core);
        case 8: return DialogDuration(core);
        default: {
            const std::string* entry = CurrentEntry(core);
            if (!entry) return Tr("Nothing playing");
            // Offset 9, the filename: a URL is shown whole, a file only by its name.
            return IsUrl(*entry) ? *entry : FileNameOf(*entry);
        }
    }
}

void StreamTitleAnnouncer::playerTagsChanged() {
    const Handle ch = player_.audio().informationChannel();
    // Nothing is said without an audio information channel or when track-change speech is off, and
    // an empty stream title is ignored.
    if (!ch || !player_.settings().speech.TrackChange) return;
    if (const std::string title = GetStreamTitle(ch); !title.empty()) Speak(title, true);
}

}  // namespace tav
