/*
 * Reads, edits and writes INI-style settings text while keeping the lines it cannot interpret.
 * parse splits text into a preamble of plain lines before the first section and a list of sections
 * whose entries are key-value pairs or raw lines. Each section indexes its keys, and the file
 * indexes its sections, by ASCII-lowercased name, so lookups, setters and removers ignore case,
 * and every edit keeps both indexes in step with the vectors. load reads at most kMaxFileBytes and
 * parses it; save writes a temporary file, syncs it and renames it over the target;
 * removeStaleTemporaries deletes temporaries an unfinished save left behind.
 */
#include "storage/IniFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <system_error>

namespace tav {

namespace {

// Lowercases ASCII letters only; other bytes, UTF-8 sequences included, pass unchanged, so
// case-insensitive matching folds only A-Z.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Strips spaces and tabs at both ends and a carriage return at the end only, so lines with CRLF
// endings parse like LF ones.
std::string_view Trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// A value, key or section name must stay on its own line.
std::string OneLine(std::string s) {
    for (char& c : s)
        if (c == '\n' || c == '\r') c = ' ';
    return s;
}

// Loops because write may store only part of the buffer; a call interrupted by a signal is
// retried, and any other error fails at once.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// "/x/a.ini" gives "/x", "/a.ini" gives "/", and a bare "a.ini" gives ".".
std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Saves write through a symbolic link instead of replacing the link with a file.
std::string SaveTarget(const std::string& path) {
    // realpath resolves every link in the chain; when it fails, as for a link whose target is
    // missing, the link's own path is returned.
    struct stat lst;
    if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            std::string target = real;
            std::free(real);
            return target;
        }
    }
    return path;
}

// mkostemp's pattern: the file's name, ".tmp" and six characters.
constexpr const char* kTemporarySuffix = ".tmpXXXXXX";

}  // namespace

// Reads an optional minus and the leading digits and ignores the rest: " -12abc" is -12, while
// "+5" and "" are 0. The sum is held at INT_MAX + 1 while reading, so "99999999999" ends as
// INT_MAX and "-99999999999" as INT_MIN.
int ProfileInt(std::string_view text) {
    std::string_view s = Trim(text);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
    }
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    return static_cast<int>(v);
}

// The sign is taken off here because from_chars accepts no plus. Text after the number is ignored
// ("1.5x" is 1.5); infinity, NaN and out-of-range values give 0.0.
double ProfileDouble(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // A second sign ("--1") is not a number; from_chars would take it.
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) return 0.0;
    double v = 0.0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || !std::isfinite(v)) return 0.0;
    return negative ? -v : v;
}

// A non-finite value prints as zero with the requested decimals (NaN with 2 gives "0.00"); a
// result that does not fit the 512-byte buffer gives "0".
std::string FormatFixed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0.0;
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return "0";
    return std::string(buf, r.ptr);
}

// Counts a byte as a new character unless it is a continuation byte (10xxxxxx) following a counted
// one. Example: "héllo" with maxChars 2 keeps "hé"; maxChars 0 gives "".
std::string CapChars(std::string text, size_t maxChars) {
    size_t chars = 0;
    int continuations = 0;  // since the last character counted
    for (size_t i = 0; i < text.size(); ++i) {
        // A character has at most three continuation bytes; any beyond
        // (text that is not UTF-8) count as characters, so the cap holds.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80 && chars > 0 && continuations < 3) {
            ++continuations;
            continue;
        }
        if (chars == maxChars) {
            text.resize(i);
            break;
        }
        ++chars;
        continuations = 0;
    }
    return text;
}

// Raw lines get no index entry; emplace keeps the first position, so a key repeated in a section
// resolves to its first occurrence.
void IniFile::Section::reindex() {
    index.clear();
    for (size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].raw) index.emplace(Lower(entries[i].key), i);
}

// As with keys, a repeated section name resolves to its first section.
void IniFile::reindex() {
    sectionIndex_.clear();
    for (size_t i = 0; i < sections_.size(); ++i) sectionIndex_.emplace(Lower(sections_[i].name), i);
}

// Blank lines are dropped and the others trimmed, so a save does not reproduce the original
// spacing. A line with no text before a first '=' (no '=' at all, or "=x") is kept as a raw entry.
void IniFile::parse(std::string_view text) {
    preamble_.clear();
    sections_.clear();
    sectionIndex_.clear();
    Section* current = nullptr;
    bool seenLine = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view raw = text.substr(pos, end - pos);
        pos = end + 1;
        // An overlong line is still checked for byte-order marks when it comes first, but it is
        // not trimmed.
        if (raw.size() > kMaxLineBytes) {
            // Not looked into, but kept as it is, so a save loses nothing.
            if (!seenLine) {
                seenLine = true;
                while (raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
            }
            Entry e;
            e.key = std::string(raw);
            e.raw = true;
            if (current)
                current->entries.push_back(std::move(e));
            else
                preamble_.push_back(std::move(e.key));
            continue;
        }
        std::string_view line = Trim(raw);
        if (line.empty()) continue;
        // Byte-order marks (an editor that adds one on every save leaves
        // several) on the first line that holds anything, also after blank
        // lines: saved, that line comes first.
        if (!seenLine) {
            while (line.substr(0, 3) == "\xEF\xBB\xBF") line = Trim(line.substr(3));
            if (line.empty()) continue;
            seenLine = true;
        }

        // Text after the closing bracket is dropped; a '[' line without ']' is read below as an
        // entry or a raw line.
        if (line[0] == '[') {
            size_t close = line.find(']');
            if (close != std::string_view::npos) {
                sections_.push_back(Section{std::string(Trim(line.substr(1, close - 1))), {}, {}});
                // current is taken after push_back, since growing the vector can move the
                // sections.
                current = &sections_.back();
                continue;
            }
        }
        Entry e;
        size_t eq = line.find('=');
        // A comment such as "; a = b" has text before '=' and so becomes key "; a" with value "b".
        std::string_view key = eq == std::string_view::npos ? std::string_view() : Trim(line.substr(0, eq));
        if (key.empty()) {
            e.key = std::string(line);
            e.raw = true;
        } else {
            e.key = std::string(key);
            e.value = std::string(Trim(line.substr(eq + 1)));
        }
        if (current)
            current->entries.push_back(std::move(e));
        else
            preamble_.push_back(e.raw ? e.key : e.key + "=" + e.value);
    }
    // The indexes are built once here, after the vectors have stopped growing.
    for (auto& s : sections_) s.reindex();
    reindex();
}

bool IniFile::load(const std::string& path) {
    // Clearing first leaves the object empty whenever load fails before parsing.
    parse({});
    // Non-blocking so that a FIFO put in the file's place cannot hang start-up.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return false;
    }
    // Read in pieces up to one byte past the cap: what is allocated follows
    // what the file holds, not what it claims.
    std::string data;
    char buf[64 * 1024];
    bool failed = false;
    // want is capped so data never grows past kMaxFileBytes + 1 bytes; that one extra byte is what
    // marks the file as too big.
    while (data.size() <= kMaxFileBytes) {
        const size_t want = std::min(sizeof buf, kMaxFileBytes + 1 - data.size());
        ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (n == 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    // Saved before close, which may change errno.
    int savedErrno = errno;
    ::close(fd);
    if (failed) {
        errno = savedErrno;
        return false;
    }
    const bool tooBig = data.size() > kMaxFileBytes;
    // Example: with a cap of 10 and data "a=1\nb=22\ncd", the cut to 10 bytes ends at "c", and the
    // rfind then keeps "a=1\nb=22\n".
    if (tooBig) {
        // Cut at the cap: the last, partial line is not trusted.
        data.resize(kMaxFileBytes);
        auto nl = data.rfind('\n');
        data.resize(nl == std::string::npos ? 0 : nl + 1);
    }
    parse(data);
    // The truncated content stays loaded, yet the call reports failure with EFBIG.
    if (tooBig) {
        errno = EFBIG;
        return false;
    }
    return true;
}

std::string IniFile::serialize() const {
    std::string out;
    for (const auto& line : preamble_) out += line + "\n";
    for (const auto& s : sections_) {
        // A blank line goes before each section header unless nothing has been written yet.
        if (!out.empty()) out += "\n";
        out += "[" + s.name + "]\n";
        for (const auto& e : s.entries) {
            out += e.key;
            // Raw lines were stored whole in key, so they are written back unchanged.
            if (!e.raw) out += "=" + e.value;
            out += "\n";
        }
    }
    return out;
}

bool IniFile::save(const std::string& path) const {
    const std::string target = SaveTarget(path);
    // The temporary sits beside the target so that the rename replaces it in one step within one
    // filesystem.
    std::string tmp = target + kTemporarySuffix;
    int fd = mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return false;

    // Only the existing target's permission bits are copied, not its owner.
    struct stat old;
    // A new file is private: it may hold the user's API key.
    fchmod(fd, stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0600);

    const std::string text = serialize();
    // The fsync comes before the rename so the new content is on disk before it replaces the old
    // file.
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    int savedErrno = errno;
    // A close error counts only when nothing failed earlier, so errno reports the first failure.
    if (::close(fd) != 0 && ok) {
        ok = false;
        savedErrno = errno;
    }
    if (ok && std::rename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        savedErrno = errno;
    }
    // On any failure the temporary is removed and the target is left as it was.
    if (!ok) {
        ::unlink(tmp.c_str());
        errno = savedErrno;
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The directory sync is best effort: its failure does not change the result.
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    return true;
}

// Returns how many files were deleted; 0 also when the folder cannot be opened.
int IniFile::removeStaleTemporaries(const std::string& path, int olderThanSeconds) {
    const std::string target = SaveTarget(path);
    const std::string folder = FolderOf(target);
    // For a path without a slash, find_last_of gives npos and npos + 1 wraps to 0, so the whole
    // name is used, giving a prefix such as "settings.ini.tmp".
    const std::string prefix = target.substr(target.find_last_of('/') + 1) + ".tmp";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return 0;
    const time_t now = time(nullptr);
    int removed = 0;
    while (const dirent* e = readdir(dir)) {
        const std::string_view name = e->d_name;
        // Matches only mkostemp's shape: the prefix and exactly six letters or digits, such as
        // "settings.ini.tmpA1b2C3".
        if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
        if (!std::all_of(name.begin() + static_cast<long>(prefix.size()), name.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        const std::string full = folder + "/" + std::string(name);
        struct stat st;
        // Only our own regular files, and none a save may still be writing.
        if (lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) continue;
        // A file younger than olderThanSeconds is kept.
        if (now - st.st_mtime < olderThanSeconds) continue;
        if (::unlink(full.c_str()) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

// The pointer lives only until the section list changes: setString adding a section or
// removeSection can invalidate it.
IniFile::Section* IniFile::find(const std::string& section) {
    auto it = sectionIndex_.find(Lower(section));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Section* IniFile::find(const std::string& section) const {
    auto it = sectionIndex_.find(Lower(section));
    return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

const IniFile::Entry* IniFile::findEntry(const std::string& section, const std::string& key) const {
    const Section* s = find(section);
    if (!s) return nullptr;
    auto it = s->index.find(Lower(key));
    return it == s->index.end() ? nullptr : &s->entries[it->second];
}

bool IniFile::hasSection(const std::string& section) const { return find(section) != nullptr; }

bool IniFile::hasKey(const std::string& section, const std::string& key) const {
    return findEntry(section, key) != nullptr;
}

std::string IniFile::getString(const std::string& section, const std::string& key,
                               const std::string& fallback) const {
    // Trimmed again because values set through setString are stored untrimmed; a key present with
    // an empty value returns "", not fallback.
    const Entry* e = findEntry(section, key);
    return e ? std::string(Trim(e->value)) : fallback;
}

// A present key that is not a number gives 0, not fallback.
int IniFile::getInt(const std::string& section, const std::string& key, int fallback) const {
    const Entry* e = findEntry(section, key);
    return e ? ProfileInt(e->value) : fallback;
}

double IniFile::getDouble(const std::string& section, const std::string& key, double fallback) const {
    const Entry* e = findEntry(section, key);
    return e ? ProfileDouble(e->value) : fallback;
}

// Keys come in their original spelling and file order; a repeated key is listed once, at its first
// occurrence, because only that one is in the index.
std::vector<std::string> IniFile::keys(const std::string& section) const {
    std::vector<std::string> out;
    const Section* s = find(section);
    if (!s) return out;
    for (size_t i = 0; i < s->entries.size(); ++i) {
        const Entry& e = s->entries[i];
        if (e.raw) continue;
        auto it = s->index.find(Lower(e.key));
        if (it != s->index.end() && it->second == i) out.push_back(e.key);
    }
    return out;
}

// Line breaks become spaces so serialize keeps one entry per line. An existing key keeps its
// spelling and place and only its first occurrence changes; a new key is appended at the section's
// end.
void IniFile::setString(const std::string& section, const std::string& key, const std::string& value) {
    Section* s = find(section);
    if (!s) {
        sections_.push_back(Section{OneLine(section), {}, {}});
        // Appending keeps every earlier position valid, so the index is extended instead of
        // rebuilt.
        sectionIndex_.emplace(Lower(section), sections_.size() - 1);
        s = &sections_.back();
    }
    const std::string lower = Lower(key);
    auto it = s->index.find(lower);
    if (it != s->index.end()) {
        s->entries[it->second].value = OneLine(value);
        return;
    }
    s->entries.push_back(Entry{OneLine(key), OneLine(value), false});
    s->index.emplace(lower, s->entries.size() - 1);
}

void IniFile::setInt(const std::string& section, const std::string& key, int value) {
    setString(section, key, std::to_string(value));
}

// The header stays, so a save writes an empty section; raw lines in it are removed too.
void IniFile::clearSection(const std::string& section) {
    if (Section* s = find(section)) {
        s->entries.clear();
        s->index.clear();
    }
}

// Every section of that name goes, repeated ones included, and the index is rebuilt because
// positions shifted.
void IniFile::removeSection(const std::string& section) {
    const std::string lower = Lower(section);
    std::erase_if(sections_, [&](const Section& s) { return Lower(s.name) == lower; });
    reindex();
}

// Removes every entry with that key, not just the first; raw lines are left.
void IniFile::removeKey(const std::string& section, const std::string& key) {
    Section* s = find(section);
    if (!s) return;
    const std::string lower = Lower(key);
    std::erase_if(s->entries, [&](const Entry& e) { return !e.raw && Lower(e.key) == lower; });
    s->reindex();
}

}  // namespace tav
