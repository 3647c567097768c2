/*
 * Reads chapter lists from a stream's tags and turns their start times into seconds. It handles
 * three sources: CHAPTERnnn and CHAPTERnnnNAME comment entries, ID3v2 CHAP frames with their TIT2
 * sub-frames, and an MP4 tag list in the comment form. ReadChapters tries the Ogg list, then the
 * ID3v2 block, then the MP4 list, and returns the first one that gives chapters. A chapter without
 * a title gets a translated "Chapter n" name.
 */
#include "playback/Chapters.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "i18n/Translate.h"
#include "playback/Tags.h"
#include "platform/Paths.h"

namespace tav {

using namespace engine;

namespace {

// A small scanner with the rules of sscanf's %d, %lf and literal characters,
// but independent of the C locale's decimal point (the toolkit sets the
// locale from the environment).
class Scan {
public:
    explicit Scan(std::string_view s) : s_(s) {}
    // Digits after one optional sign, as a double: a value beyond 64 bits
    // saturates instead of overflowing, and a second sign is not a number.
    std::optional<double> integer() {
        // from_chars for unsigned types takes no sign, so one sign is stepped over by hand. A
        // second sign then gives invalid_argument, and pos_ stays where it was.
        skipSpace();
        size_t i = pos_;
        const bool negative = i < s_.size() && s_[i] == '-';
        if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) ++i;
        unsigned long long magnitude = 0;
        const auto r = std::from_chars(s_.data() + i, s_.data() + s_.size(), magnitude);
        if (r.ec == std::errc::invalid_argument) return std::nullopt;
        // On overflow from_chars still points past every digit, so pos_ moves past them too.
        if (r.ec == std::errc::result_out_of_range) magnitude = std::numeric_limits<unsigned long long>::max();
        pos_ = static_cast<size_t>(r.ptr - s_.data());
        const double v = static_cast<double>(magnitude);
        return negative ? -v : v;
    }
    // Unlike integer(), from_chars for doubles takes a '-' itself, so without the check below
    // "+-1.5" would read as -1.5.
    std::optional<double> real() {
        skipSpace();
        size_t i = pos_;
        bool negative = false;
        if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) negative = s_[i++] == '-';
        if (i < s_.size() && (s_[i] == '+' || s_[i] == '-')) return std::nullopt;
        double v = 0;
        const auto r = std::from_chars(s_.data() + i, s_.data() + s_.size(), v);
        // This also refuses "inf" and "nan", which from_chars accepts, as well as values out of
        // double range.
        if (r.ec != std::errc() || !std::isfinite(v)) return std::nullopt;
        pos_ = static_cast<size_t>(r.ptr - s_.data());
        return negative ? -v : v;
    }
    // Skips no whitespace, so "1 :30" stops after the 1.
    bool literal(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

private:
    // '\t' to '\r' are tab, newline, vertical tab, form feed and carriage return.
    void skipSpace() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || (s_[pos_] >= '\t' && s_[pos_] <= '\r'))) ++pos_;
    }
    std::string_view s_;
    size_t pos_ = 0;
};

// "h:m:s", else "m:s", else "s"; 0 when none of them reads.
double ReadChapterTime(std::string_view text) {
    {
        // Text after the last field is ignored. For example, "1:02:03.5" gives 3600 + 120 + 3.5 =
        // 3723.5.
        Scan s(text);
        auto h = s.integer();
        if (h && s.literal(':'))
            if (auto m = s.integer(); m && s.literal(':'))
                if (auto sec = s.real()) return *h * 3600 + *m * 60 + *sec;
    }
    {
        // "02:03.5" fails the first form at the '.', and here gives 2*60 + 3.5 = 123.5.
        Scan s(text);
        auto m = s.integer();
        if (m && s.literal(':'))
            if (auto sec = s.real()) return *m * 60 + *sec;
    }
    Scan s(text);
    return s.real().value_or(0.0);
}

// A time too large for a double is no time.
double ParseChapterTime(std::string_view text) {
    // Each part is finite, but the sum can still reach infinity, as when the seconds are near the
    // double maximum.
    const double t = ReadChapterTime(text);
    return std::isfinite(t) ? t : 0.0;
}

std::string GeneratedName(size_t number) {
    std::string f = Translate("Chapter %d");
    // Only the first "%d" is replaced. A translation without one is returned as it stands.
    if (size_t p = f.find("%d"); p != std::string::npos) f.replace(p, 2, std::to_string(number));
    return f;
}

}  // namespace

std::vector<Chapter> ChaptersFromVorbisComments(const std::vector<std::string>& comments) {
    struct Entry {
        double start = 0;
        std::optional<std::string> name;
    };
    // Keyed by number, so time and name entries for one chapter meet in one Entry, and the
    // chapters come out in number order. "CHAPTER001" and "CHAPTER1" share an entry.
    std::map<long long, Entry> byNumber;
    for (const std::string& c : comments) {
        // Needs at least one character after "CHAPTER", which is 7 long.
        if (c.size() < 8 || !StartsWithNoCase(c, "CHAPTER")) continue;
        size_t i = 7;
        long long n = 0;
        while (i < c.size() && c[i] >= '0' && c[i] <= '9' && n < 1'000'000'000) n = n * 10 + (c[i++] - '0');
        // Adding digits stops once n reaches 1e9, far from overflow. A digit still left, no digit
        // at all, or a number of zero rejects the entry.
        if (i == 7 || n <= 0 || (i < c.size() && c[i] >= '0' && c[i] <= '9')) continue;
        const std::string rest = c.substr(i);
        if (StartsWithNoCase(rest, "NAME=")) {
            // A later entry for the same number replaces an earlier one. The same holds for times.
            byNumber[n].name = ToUtf8Lenient(std::string_view(rest).substr(5));
        } else if (!rest.empty() && rest[0] == '=') {
            // A time that does not read becomes 0.
            byNumber[n].start = ParseChapterTime(std::string_view(rest).substr(1));
        }
    }
    std::vector<Chapter> chapters;
    for (const auto& [n, e] : byNumber) {
        // A start of zero or less drops the chapter, except chapter 1, which may start at 0. A
        // name with no time is dropped the same way.
        if (!(e.start > 0) && n != 1) continue;
        chapters.push_back({e.start, e.name ? *e.name : GeneratedName(static_cast<size_t>(n))});
    }
    return chapters;
}

std::vector<Chapter> ChaptersFromId3v2(std::string_view tag) {
    const int version = Id3v2Version(tag);
    std::vector<Chapter> chapters;
    for (const Id3v2Frame& f : Id3v2Frames(tag)) {
        if (f.id != "CHAP") continue;
        // element id, NUL, start ms, end ms, start offset, end offset, sub-frames
        const size_t idEnd = f.data.find('\0');
        // The four 32-bit fields need 16 bytes after the NUL. idEnd is below size, so the
        // subtraction cannot wrap.
        if (idEnd == std::string_view::npos || f.data.size() - idEnd - 1 < 16) continue;
        const auto* b = reinterpret_cast<const unsigned char*>(f.data.data() + idEnd + 1);
        // Big-endian milliseconds. The end time and the offsets are not read.
        const uint32_t startMs = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                                 static_cast<uint32_t>(b[2]) << 8 | b[3];
        std::string title;
        // The sub-frames begin after the id, its NUL and the 16 bytes.
        for (const Id3v2Frame& sub : Id3v2FrameRun(f.data.substr(idEnd + 17), version)) {
            // The first TIT2 with at least two bytes ends the search.
            if (sub.id != "TIT2" || sub.data.size() < 2) continue;
            const auto enc = static_cast<unsigned char>(sub.data[0]);
            if (enc <= 3) title = DecodeId3v2Text(sub.data);
            break;  // an unknown encoding leaves the chapter without a title
        }
        // The number counts the chapters in frame order before sorting, so after the sort "Chapter
        // 2" may not be second.
        if (title.empty()) title = GeneratedName(chapters.size() + 1);
        // For example, 90500 ms becomes 90.5 seconds.
        chapters.push_back({startMs / 1000.0, title});
    }
    // stable_sort keeps tag order for equal starts.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter& a, const Chapter& b) { return a.start < b.start; });
    return chapters;
}

std::vector<Chapter> ReadChapters(Handle tagStream) {
    if (const auto comments = ChannelGetTagList(tagStream, kTagOgg)) {
        std::vector<Chapter> chapters = ChaptersFromVorbisComments(*comments);
        if (!chapters.empty()) return chapters;
    }
    if (const auto tag = ChannelGetTagBlock(tagStream, kTagId3v2)) {
        std::vector<Chapter> chapters = ChaptersFromId3v2(*tag);
        if (!chapters.empty()) return chapters;
    }
    // An MP4 file's chapter list comes in its tag list in the Vorbis form.
    if (const auto mp4 = ChannelGetTagList(tagStream, kTagMp4)) return ChaptersFromVorbisComments(*mp4);
    return {};
}

}  // namespace tav
