/*
 * Reads tag values from a channel by trying sources in a fixed order: the decoder's key=value
 * lists, then ID3v2 frames parsed here from the raw tag block, then ICY stream metadata and
 * headers, then HTTP headers. Callers that want the ID3v1 block read it separately, as a last
 * resort. Text of unknown encoding passes through ToUtf8Lenient, which keeps valid UTF-8 and reads
 * anything else as Windows-1252. The ID3v2 walk bounds every read by both the tag's declared size
 * and the block's length. The stream-title helpers take the metadata text apart into artist and
 * title.
 */
#include "playback/Tags.h"

#include <array>
#include <cstdint>

#include "platform/Paths.h"
#include "platform/Utf8.h"

namespace tav {

using namespace engine;

namespace {

// Windows-1252 in the range 0x80 ... 0x9F; the five unassigned bytes keep
// their own value, as Windows converts them.
constexpr std::array<uint16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// UTF-16 code units up to the first NUL unit (an odd last byte is ignored).
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    const size_t units = bytes.size() / 2;
    // Example: the bytes 0x41 0x00 give the unit 0x0041 little-endian and 0x4100 big-endian.
    auto unit = [&](size_t i) -> uint32_t {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return bigEndian ? (static_cast<uint32_t>(a) << 8 | b) : (static_cast<uint32_t>(b) << 8 | a);
    };
    for (size_t i = 0; i < units; ++i) {
        uint32_t u = unit(i);
        if (u == 0) break;
        // A high surrogate joins only a low one directly after it. Example: D83D then DE00 give
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            const uint32_t lo = unit(i + 1);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // a lone surrogate
        AppendUtf8(out, u);
    }
    return out;
}

// Without a NUL, find gives npos and the whole view is kept.
std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

// Needs four bytes at at; each caller in this file checks the remaining length before calling.
uint32_t Be32(std::string_view s, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
    return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

// Uses seven bits per byte and ignores the top bit. Example: the bytes 00 00 02 01 give 2 << 7 | 1
// = 257.
uint32_t Synchsafe32(std::string_view s, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data() + at);
    return static_cast<uint32_t>(b[0] & 0x7F) << 21 | static_cast<uint32_t>(b[1] & 0x7F) << 14 |
           static_cast<uint32_t>(b[2] & 0x7F) << 7 | (b[3] & 0x7F);
}

std::string ToUpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The keys a name is looked up under in the key=value lists. The decoder
// hands Vorbis comments over with a few keys renamed to its own generic
// names; TRACKNUMBER is one of them ("track").
std::vector<std::string> ListKeys(const std::string& upperName) {
    if (upperName == "TRACKNUMBER") return {"TRACKNUMBER", "TRACK"};
    return {upperName};
}

std::string FromLists(Handle channel, const std::string& upperName) {
    static constexpr TagType kLists[] = {kTagOgg, kTagApe, kTagMp4, kTagWma, kTagRiffInfo, kTagMf};
    const std::vector<std::string> keys = ListKeys(upperName);
    for (TagType type : kLists) {
        const auto list = ChannelGetTagList(channel, type);
        if (!list) continue;
        for (const std::string& entry : *list) {
            bool matched = false;
            for (const std::string& key : keys) {
                // The key must be followed directly by "=", so "TITLE" never matches
                // "TITLESORT=..."; the prefix is compared in any case.
                if (entry.size() > key.size() && entry[key.size()] == '=' && StartsWithNoCase(entry, key)) {
                    matched = true;
                    // An empty value does not end the search, so the next list is tried.
                    if (std::string v = ToUtf8Lenient(std::string_view(entry).substr(key.size() + 1)); !v.empty())
                        return v;
                    break;
                }
            }
            if (matched) break;  // the first matching entry decides for this list
        }
    }
    return {};
}

// Only these names have a frame; any other name skips the ID3v2 step of GetTagValue.
std::string_view Id3v2FrameFor(const std::string& upperName) {
    if (upperName == "TITLE") return "TIT2";
    if (upperName == "ARTIST") return "TPE1";
    if (upperName == "ALBUM") return "TALB";
    if (upperName == "YEAR") return "TYER";
    if (upperName == "DATE") return "TDRC";
    if (upperName == "TRACK" || upperName == "TRACKNUMBER") return "TRCK";
    if (upperName == "GENRE") return "TCON";
    if (upperName == "COMMENT") return "COMM";
    return {};
}

std::string Block(Handle channel, TagType type) { return ChannelGetTagBlock(channel, type).value_or(std::string()); }

}  // namespace

std::string ToUtf8Lenient(std::string_view bytes) {
    // The whole text is checked at once, so one invalid byte makes every byte be read as its own
    // Windows-1252 character. Bytes under 0x80 and from 0xA0 up keep their value as the code
    // point: a lone 0xE9 becomes U+00E9.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        AppendUtf8(out, c >= 0x80 && c <= 0x9F ? kCp1252High[c - 0x80] : c);
    }
    return out;
}

// ---- ID3v2 -----------------------------------------------------------------------

int Id3v2Version(std::string_view tag) {
    if (tag.size() < 10 || tag.substr(0, 3) != "ID3") return 0;
    const int v = static_cast<unsigned char>(tag[3]);
    // Version 2.2 has three-letter ids and six-byte frame headers: a
    // different layout, not read here.
    return v == 3 || v == 4 ? v : 0;
}

std::vector<Id3v2Frame> Id3v2FrameRun(std::string_view run, int majorVersion) {
    std::vector<Id3v2Frame> frames;
    size_t pos = 0;
    // Each frame is a four-byte id, a four-byte size, two flag bytes, then size bytes of content;
    // the loop needs a whole header left.
    while (run.size() - pos >= 10) {
        if (run[pos] == '\0') break;  // padding
        // Version 2.4 stores frame sizes synchsafe, version 2.3 stores them as plain big-endian.
        const uint32_t size = majorVersion == 4 ? Synchsafe32(run, pos + 4) : Be32(run, pos + 4);
        if (size == 0) break;
        // The bound is written as a subtraction, so a huge size cannot overflow pos + 10 + size.
        if (size > run.size() - pos - 10) break;  // runs past the end: not read
        frames.push_back({run.substr(pos, 4), run.substr(pos + 10, size)});
        pos += 10 + size;
    }
    return frames;
}

std::vector<Id3v2Frame> Id3v2Frames(std::string_view tag) {
    const int v = Id3v2Version(tag);
    if (!v) return {};
    // The header's size excludes its own ten bytes; a size larger than the block is cut to the
    // block.
    const size_t end = std::min<size_t>(tag.size(), static_cast<size_t>(Synchsafe32(tag, 6)) + 10);
    size_t pos = 10;
    // Bit 0x40 of the flags byte marks an extended header, which is skipped before the frames.
    if (static_cast<unsigned char>(tag[5]) & 0x40) {
        if (end - pos < 4) return {};
        // 2.3 counts the extended header without its size field, 2.4 with it.
        const size_t ext = v == 3 ? static_cast<size_t>(Be32(tag, pos)) + 4 : Synchsafe32(tag, pos);
        // An extended header shorter than six bytes, or one running past the end, yields no frames
        // at all.
        if (ext < 6 || ext > end - pos) return {};
        pos += ext;
    }
    return Id3v2FrameRun(tag.substr(pos, end - pos), v);
}

std::string DecodeId3v2Text(std::string_view data) {
    if (data.empty()) return {};
    // Encodings 0 and 3 both go through ToUtf8Lenient, so valid UTF-8 passes unchanged and Latin-1
    // bytes from 0xA0 up keep their code points.
    const auto enc = static_cast<unsigned char>(data[0]);
    std::string_view body = data.substr(1);
    auto hasMark = [&](unsigned char a, unsigned char b) {
        return body.size() >= 2 && static_cast<unsigned char>(body[0]) == a && static_cast<unsigned char>(body[1]) == b;
    };
    switch (enc) {
        case 0:  // Latin-1
        case 3:  // UTF-8
            return ToUtf8Lenient(UpToNul(body));
        case 1:  // UTF-16 with a byte order mark (little-endian when it is missing)
            if (hasMark(0xFE, 0xFF)) return Utf16ToUtf8(body.substr(2), true);
            if (hasMark(0xFF, 0xFE)) return Utf16ToUtf8(body.substr(2), false);
            return Utf16ToUtf8(body, false);
        case 2:  // UTF-16 big-endian
            return Utf16ToUtf8(hasMark(0xFE, 0xFF) ? body.substr(2) : body, true);
        default: return {};
    }
}

std::string DecodeId3v2Comment(std::string_view data) {
    // encoding, three letters of language, a description ended by NUL, the text
    if (data.size() < 4) return {};
    const auto enc = static_cast<unsigned char>(data[0]);
    const bool wide = enc == 1 || enc == 2;
    // Offset 4 skips the encoding byte and the three language letters.
    size_t i = 4;
    // A UTF-16 description ends at a NUL pair found on even steps from offset 4, so a zero byte
    // inside one character does not end it.
    if (wide) {
        while (i + 1 < data.size() && (data[i] != '\0' || data[i + 1] != '\0')) i += 2;
        if (i + 1 >= data.size()) return {};
        i += 2;
    } else {
        i = data.find('\0', 4);
        if (i == std::string_view::npos) return {};
        ++i;
    }
    // The encoding byte is put back in front so DecodeId3v2Text reads the text in the frame's
    // encoding. Example: 00 "eng" "d" 00 "Hi" gives "Hi".
    std::string text(1, data[0]);
    text.append(data.substr(i));
    return DecodeId3v2Text(text);
}

std::string Id3v2Value(std::string_view tag, std::string_view frameId) {
    // Only the first frame with the id counts, even when its text decodes to empty.
    for (const Id3v2Frame& f : Id3v2Frames(tag))
        if (f.id == frameId) return frameId == "COMM" ? DecodeId3v2Comment(f.data) : DecodeId3v2Text(f.data);
    return {};
}

// ---- ID3v1 -------------------------------------------------------------------------

std::optional<Id3v1Tag> ParseId3v1(std::string_view b) {
    if (b.size() < 128 || b.substr(0, 3) != "TAG") return std::nullopt;
    auto field = [&](size_t offset, size_t size) {
        std::string_view f = UpToNul(b.substr(offset, size));
        // Fields are padded with blanks as often as with NULs.
        while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
        return ToUtf8Lenient(f);
    };
    Id3v1Tag t;
    t.title = field(3, 30);
    t.artist = field(33, 30);
    t.album = field(63, 30);
    t.year = field(93, 4);
    // ID3v1.1 is recognised by a zero at 125 and a non-zero track byte at 126; the comment is then
    // 28 bytes long, not 30.
    const bool v11 = b[125] == '\0' && b[126] != '\0';
    t.comment = field(97, v11 ? 28 : 30);
    t.track = v11 ? static_cast<unsigned char>(b[126]) : 0;
    // The genre is always 0 ... 255 here, and Id3v1GenreName gives empty for any index of 80 and
    // above.
    t.genre = static_cast<unsigned char>(b[127]);
    return t;
}

std::optional<Id3v1Tag> ReadId3v1(Handle channel) {
    const auto block = ChannelGetTagBlock(channel, kTagId3);
    if (!block) return std::nullopt;
    return ParseId3v1(*block);
}

std::string Id3v1GenreName(int index) {
    static const char* const kGenres[80] = {
        "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
        "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
        "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
        "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
        "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
        "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
        "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
        "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
        "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
        "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock"};
    return index >= 0 && index < 80 ? kGenres[index] : std::string();
}

// ---- Stream headers and titles ---------------------------------------------------------

std::string HeaderValue(const std::string& block, const std::string& key) {
    size_t pos = 0;
    while (pos < block.size()) {
        // Lines end at "\r" or "\n"; the empty piece between a "\r" and its "\n" matches no key.
        size_t end = block.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = block.size();
        const std::string_view line = std::string_view(block).substr(pos, end - pos);
        // The colon must follow the key directly. Example: the key "icy-br" and the line "ICY-BR:
        // 128" give "128".
        if (line.size() > key.size() && line[key.size()] == ':' && StartsWithNoCase(std::string(line), key)) {
            size_t v = key.size() + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
            return std::string(line.substr(v));
        }
        pos = end + 1;
    }
    return {};
}

std::string StreamHeader(Handle channel, const std::string& key) {
    for (TagType type : {kTagIcy, kTagHttp})
        if (const auto block = ChannelGetTagBlock(channel, type))
            if (std::string v = HeaderValue(*block, key); !v.empty()) return ToUtf8Lenient(v);
    return {};
}

std::string RawStreamTitle(const std::string& meta) {
    static const std::string kQuoted = "StreamTitle='";
    if (size_t p = meta.find(kQuoted); p != std::string::npos) {
        const size_t start = p + kQuoted.size();
        // Example: "StreamTitle='A - B';StreamUrl='';" gives "A - B". A title with no "';" but
        // with a quote as the last character is taken up to that quote.
        if (size_t e = meta.find("';", start); e != std::string::npos) return meta.substr(start, e - start);
        if (meta.size() > start && meta.back() == '\'') return meta.substr(start, meta.size() - 1 - start);
    }
    static const std::string kDouble = "StreamTitle=\"";
    if (size_t p = meta.find(kDouble); p != std::string::npos) {
        const size_t start = p + kDouble.size();
        // The double-quoted form is tried only when no single-quoted title was found.
        if (size_t e = meta.find('"', start); e != std::string::npos) return meta.substr(start, e - start);
    }
    return {};
}

std::pair<std::string, std::string> SplitStreamTitle(const std::string& text) {
    std::string artist, title;
    // The text between a quote that starts at from and the next quote; empty
    // when none closes it.
    auto quoted = [&](size_t from) -> std::string {
        const size_t e = text.find('"', from);
        return e == std::string::npos ? std::string() : text.substr(from, e - from);
    };
    static const std::string kMarker = " - text=\"";
    // Three layouts are tried: an artist before " - text=\"...\"", then separate title="..." and
    // artist="..." fields, then a plain split.
    if (size_t p = text.find(kMarker); p != std::string::npos) {
        artist = text.substr(0, p);
        title = quoted(p + kMarker.size());
    } else {
        if (size_t t = text.find("title=\""); t != std::string::npos) title = quoted(t + 7);
        if (size_t a = text.find("artist=\""); a != std::string::npos) artist = quoted(a + 8);
    }
    if (artist.empty() && title.empty()) {
        // The first " - " splits, so "A - B - C" gives artist "A" and title "B - C"; with no " -
        // ", the whole text is the title.
        if (size_t dash = text.find(" - "); dash != std::string::npos) {
            artist = text.substr(0, dash);
            title = text.substr(dash + 3);
        } else {
            title = text;
        }
    }
    return {artist, title};
}

std::string StreamTitleFromMeta(const std::string& meta) {
    const std::string raw = ToUtf8Lenient(RawStreamTitle(meta));
    const auto [artist, title] = SplitStreamTitle(raw);
    if (!artist.empty() && !title.empty()) return artist + " - " + title;
    if (!title.empty()) return title;
    // When only an artist was found, or nothing, the unsplit text is returned.
    return raw;
}

std::string GetStreamTitle(Handle channel) {
    const auto meta = ChannelGetTagBlock(channel, kTagMeta);
    if (!meta) return {};
    return StreamTitleFromMeta(*meta);
}

std::string GetTagValue(Handle channel, const std::string& name) {
    const std::string upper = ToUpperAscii(name);
    // The lists come first, so a Vorbis or APE value wins over an ID3v2 frame for the same name.
    if (std::string v = FromLists(channel, upper); !v.empty()) return v;

    if (const std::string_view frame = Id3v2FrameFor(upper); !frame.empty())
        if (const auto tag = ChannelGetTagBlock(channel, kTagId3v2))
            if (std::string v = Id3v2Value(*tag, frame); !v.empty()) return v;

    // A channel with ICY headers takes TITLE and ARTIST from the current stream title first. TITLE
    // then falls back to icy-name and GENRE to icy-genre.
    if (const auto icy = ChannelGetTagBlock(channel, kTagIcy)) {
        if (upper == "TITLE" || upper == "ARTIST") {
            const auto [artist, title] = SplitStreamTitle(ToUtf8Lenient(RawStreamTitle(Block(channel, kTagMeta))));
            if (upper == "TITLE" && !title.empty()) return title;
            if (upper == "ARTIST" && !artist.empty()) return artist;
        }
        std::string v;
        if (upper == "TITLE") v = HeaderValue(*icy, "icy-name");
        if (upper == "GENRE") v = HeaderValue(*icy, "icy-genre");
        if (!v.empty()) return ToUtf8Lenient(v);
    }

    // HTTP headers are tried for the same two names when the ICY step gave nothing.
    if (const auto http = ChannelGetTagBlock(channel, kTagHttp)) {
        std::string v;
        if (upper == "TITLE") v = HeaderValue(*http, "icy-name");
        if (upper == "GENRE") v = HeaderValue(*http, "icy-genre");
        if (!v.empty()) return ToUtf8Lenient(v);
    }
    return {};
}

std::string MediaTitle(engine::Handle ch) {
    // A stream's current title wins over any stored tag.
    if (std::string t = GetStreamTitle(ch); !t.empty()) return t;
    std::string title = GetTagValue(ch, "TITLE"), artist = GetTagValue(ch, "ARTIST");
    if (title.empty() || artist.empty()) {
        if (const auto v1 = ReadId3v1(ch)) {
            if (title.empty()) title = v1->title;
            if (artist.empty()) artist = v1->artist;
        }
    }
    if (!artist.empty() && !title.empty()) return artist + " - " + title;
    return !title.empty() ? title : artist;
}

}  // namespace tav
