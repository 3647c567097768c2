/*
 * Reads station lists from .pls and M3U playlist files into name and address pairs, stores them as
 * radio favourites, and writes favourites back out as M3U. It also holds the small operations
 * behind the favourites list: checking the playing entry, playing, moving and editing. Reading is
 * bounded by file size, line length and station count. Each line is decoded as UTF-8, or else as
 * Windows-1252, before its address is tested. Imports go through StoreStations, which hands the
 * rows and a cancel check to AddRadioFavorites in one call.
 */
#include "radio/Favorites.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <utility>

#include "playlist/Core.h"
#include "playlist/OpenEntries.h"
#include "i18n/Translate.h"
#include "platform/Paths.h"
#include "platform/SaveFile.h"
#include "platform/Url.h"
#include "platform/Utf8.h"
#include "playlist/Playlist.h"
#include "platform/Scanners.h"
#include "storage/IniFile.h"

namespace tav {

namespace {

// A playlist file is a few thousand lines at most; more is not read.
constexpr size_t kMaxImport = 10000;
// Longer M3U lines are skipped whole, and longer .pls addresses are skipped too.
constexpr size_t kMaxLineBytes = 4096;
// 16 << 20 is 16,777,216 bytes, that is 16 MiB.
constexpr uint64_t kMaxFileBytes = 16u << 20;

// An address worth keeping: the same test as for a directory's stations,
// so an address with an escape sequence or a bell in it never gets in.
bool IsWebAddress(const std::string& s) { return UsableStationUrl(s); }

std::string Trim(std::string_view s, const char* blanks) { return std::string(TrimText(s, blanks)); }

// Windows-1252, the code page such files were written in when not UTF-8.
std::string FromWindows1252(const std::string& bytes) {
    // Bytes 0x80 to 0x9F are looked up here; every other byte is taken as the code point of the
    // same value.
    static const char16_t k80[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                     0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    std::string out;
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        const char32_t cp = c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c;
        // Code points fit in 16 bits (the table is char16_t and the other bytes are below 0x100),
        // so two or three UTF-8 bytes always suffice. Example: byte 0xE9 gives
        // 0xC0|(0xE9>>6)=0xC3, then 0x80|(0xE9&0x3F)=0xA9.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// A line of a file is UTF-8 when it reads as such, else Windows-1252.
std::string Readable(std::string line) { return IsValidUtf8(line) ? line : FromWindows1252(line); }

std::vector<ImportedStation> ReadPls(const std::string& path) {
    std::vector<ImportedStation> out;
    IniFile ini;
    if (!ini.load(path)) return out;
    // Keys run File1, File2 and on; the first FileN that comes back empty ends the list, so
    // entries after a gap are not read.
    for (int n = 1; n <= 1000; ++n) {
        const std::string url = WithLowerScheme(Readable(ini.getString("playlist", "File" + std::to_string(n))));
        if (url.empty()) break;
        // A bad or overlong address is skipped, but the count goes on to the next key.
        if (!IsWebAddress(url) || url.size() >= kMaxLineBytes) continue;
        std::string name =
            CleanStationText(Readable(ini.getString("playlist", "Title" + std::to_string(n))), kEditNameChars);
        // When the title is empty, or empty after cleaning, the address serves as the name.
        out.push_back({name.empty() ? url : std::move(name), url});
    }
    return out;
}

std::vector<ImportedStation> ReadM3u(const std::string& path) {
    std::vector<ImportedStation> out;
    std::ifstream file(path, std::ios::binary);
    if (!file) return out;
    // At most kMaxFileBytes are read, whatever the file holds.
    std::string text;
    char chunk[65536];
    // The size is checked before each read, so text can overrun by up to one chunk less a byte;
    // the next line cuts it back.
    while (text.size() < kMaxFileBytes && file.read(chunk, sizeof chunk).gcount() > 0)
        text.append(chunk, static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxFileBytes) text.resize(kMaxFileBytes);
    // A leading UTF-8 byte order mark would otherwise stick to the first line and hide "#EXTM3U"
    // or an address.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);

    std::string pendingTitle;
    // Each pass takes one line up to '\n' or the end of the text; out is capped at kMaxImport
    // stations.
    for (size_t start = 0; start < text.size() && out.size() < kMaxImport;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const size_t length = end - start;
        // Trimming also drops the '\r' of CR LF files.
        std::string line = length > kMaxLineBytes ? std::string() : Trim(text.substr(start, length), " \t\r\n");
        start = end + 1;
        if (line.empty()) continue;  // blank, or too long to be a line of a playlist
        line = Readable(std::move(line));
        if (StartsWithNoCase(line, "#EXTINF:")) {
            const size_t comma = line.find(',');
            // Only the text after the first comma is a title; an #EXTINF line without a comma
            // leaves the pending title unchanged.
            if (comma != std::string::npos) pendingTitle = CleanStationText(line.substr(comma + 1), kEditNameChars);
        } else if (line[0] == '#') {
            continue;
        } else if (IsWebAddress(line)) {
            line = WithLowerScheme(line);
            out.push_back({pendingTitle.empty() ? line : pendingTitle, line});
            pendingTitle.clear();
        } else {
            // A line that is neither a comment nor a usable address drops the title, so the title
            // is not given to a later, unrelated address.
            pendingTitle.clear();
        }
    }
    return out;
}

// A name or address written as one line of the export file.
std::string OneLine(std::string s) {
    std::replace_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return s;
}

}  // namespace

CurrentStream CheckCurrentStream(const Playlist& pl, std::string* url) {
    if (!pl.validIndex(pl.current)) return CurrentStream::None;
    const std::string& entry = pl.entries[static_cast<size_t>(pl.current)];
    if (!IsUrl(entry)) return CurrentStream::NotAStream;
    const std::string lower = ToLowerAscii(entry);
    for (const RadioFavorite& f : ListRadioFavorites())
        if (ToLowerAscii(f.url) == lower) return CurrentStream::AlreadyKept;
    if (url) *url = entry;
    return CurrentStream::Ready;
}

void PlayStation(Core& core, const std::string& url) {
    if (!url.empty()) ReplacePlaylistAndStart(core, {url}, 0);
}

std::vector<ImportedStation> ReadStationsFile(const std::string& path) {
    // A pipe or device named like a playlist would block the reading or never end.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    // Only ".pls" picks the INI reader; any other extension, .m3u8 included, is read as M3U.
    return LowerExtension(path) == ".pls" ? ReadPls(path) : ReadM3u(path);
}

namespace {

BulkAddResult StoreStations(const std::vector<ImportedStation>& stations, const CancelToken* cancel) {
    std::vector<NamedAddress> rows;
    rows.reserve(stations.size());
    for (const ImportedStation& s : stations) rows.push_back({s.name, s.url});
    // The lambda tells AddRadioFavorites whether to go on: always when there is no token,
    // otherwise until the token is cancelled.
    return AddRadioFavorites(rows, [cancel] { return !cancel || !cancel->cancelled(); });
}

}  // namespace

int AddImportedStations(const std::vector<ImportedStation>& stations) {
    const BulkAddResult r = StoreStations(stations, nullptr);
    // When the batch was not stored, 0 is returned whatever addedCount says.
    return r.stored ? r.addedCount() : 0;
}

StationImport ImportStationsFile(const std::string& path, const CancelToken* cancel) {
    StationImport out;
    const std::vector<ImportedStation> stations = ReadStationsFile(path);
    // Cancel is checked once reading ends and before the database is touched, so a cancel during a
    // long read stores nothing.
    if (cancel && cancel->cancelled()) {
        out.cancelled = true;
        return out;
    }
    if (stations.empty()) return out;
    const BulkAddResult r = StoreStations(stations, cancel);
    out.cancelled = r.cancelled;
    out.added = r.stored ? r.addedCount() : 0;
    return out;
}

std::string FavoritesM3u(const std::vector<RadioFavorite>& list) {
    std::string text = "\xEF\xBB\xBF#EXTM3U\r\n";
    for (const RadioFavorite& f : list) {
        // OneLine turns CR and LF into spaces, so a name or an address cannot add lines that a
        // reader would take as another entry.
        text += "#EXTINF:-1," + OneLine(f.name) + "\r\n";
        text += OneLine(f.url) + "\r\n";
    }
    return text;
}

bool ExportFavorites(const std::string& path, const std::vector<RadioFavorite>& list) {
    return SaveFileAtomically(path, FavoritesM3u(list));
}

std::optional<FavoriteMove> MoveFavorite(std::vector<RadioFavorite>& list, int index, int delta) {
    const int target = index + delta;
    const int size = static_cast<int>(list.size());
    // Example: index 0 with delta -1 gives target -1 and nullopt. Index 2 with delta -1 among five
    // stations swaps places 2 and 1 and returns index 1.
    if (index < 0 || index >= size || target < 0 || target >= size || delta == 0) return std::nullopt;
    std::swap(list[static_cast<size_t>(index)], list[static_cast<size_t>(target)]);
    // The whole order is saved after the swap, so list must hold every favourite in the order
    // shown.
    SaveRadioFavoriteOrder(list);
    FavoriteMove move;
    move.index = target;
    const std::string& name = list[static_cast<size_t>(target)].name;
    // In the example above, the spoken text is the moved name, then " moved below ", then the name
    // now at place 0.
    move.spoken = target == 0 ? name + Translate(" moved to top")
                              : name + Translate(" moved below ") + list[static_cast<size_t>(target - 1)].name;
    return move;
}

bool EditFavorite(int id, const std::string& name, const std::string& url) {
    // The scheme is lowered as for imported addresses, so an edited address is stored in the same
    // form.
    const std::string n = Trim(name, " \t"), u = WithLowerScheme(Trim(url, " \t"));
    if (n.empty() || u.empty()) return false;
    return UpdateRadioFavorite(id, n, u);
}

}  // namespace tav
