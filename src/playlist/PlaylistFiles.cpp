#include "playlist/PlaylistFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/Paths.h"
#include "platform/Utf8.h"
#include "playlist/FolderScan.h"
#include "playlist/TextDecoding.h"

namespace tav {

namespace {

// A PLS file is a small settings file; more than this is not read.
constexpr size_t kMaxPlsFileBytes = size_t{16} << 20;

std::string_view Trim(std::string_view s, std::string_view chars = " \t") {
    const size_t first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

// Opens a regular file for reading; a pipe or device named like a playlist
// would block or never end.
int OpenRegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

ssize_t ReadSome(int fd, char* buffer, size_t size) {
    ssize_t n;
    do {
        n = read(fd, buffer, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

class EntryResolver {
public:
    explicit EntryResolver(const std::string& listPath) {
        const size_t slash = listPath.rfind('/');
        if (slash != std::string::npos) folder_ = listPath.substr(0, slash + 1);
        budget_.folders = kMaxListFolders;
    }

    bool full() const { return budget_.exhausted(); }

    // One entry's text, already decoded.
    void add(std::string entry) {
        if (budget_.exhausted()) return;
        if (StartsWithNoCase(entry, "file://")) {
            std::optional<std::string> path = FileUriPath(entry);
            if (!path) return;
            entry = std::move(*path);
        }
        if (IsUrl(entry) || (entry.size() >= 3 && entry[1] == ':')) {
            // Addresses, and drive paths of lists made on Windows, stay as
            // they are; the latter fail when played, as a missing file does.
            push(std::move(entry));
            return;
        }
        if (entry[0] != '/') {
            std::replace(entry.begin(), entry.end(), '\\', '/');
            entry.insert(0, folder_);
        }
        struct stat st;
        if (stat(entry.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ScanFolder(entry, list_, 0, budget_);
        else push(std::move(entry));
    }

    std::vector<std::string> take() { return std::move(list_); }

private:
    void push(std::string entry) { budget_.append(list_, std::move(entry)); }

    std::string folder_;
    std::vector<std::string> list_;
    ScanBudget budget_;
};

// The M3U reader: lines from pieces of the file as they are read, each
// trimmed, decoded and handed on unless it is empty, a directive or comment,
// too long or unusable.
class M3uLines {
public:
    explicit M3uLines(std::function<void(std::string)> onEntry) : onEntry_(std::move(onEntry)) {}

    void feed(std::string_view chunk) {
        if (first_) {
            first_ = false;
            if (chunk.starts_with("\xEF\xBB\xBF")) chunk.remove_prefix(3);
        }
        while (!chunk.empty()) {
            const size_t end = chunk.find_first_of("\r\n");
            const std::string_view piece = chunk.substr(0, end);
            // A line longer than any path is no entry; it is skipped whole
            // instead of being cut into pieces that would each become one.
            if (!tooLong_ && line_.size() + piece.size() > kMaxPlaylistLineBytes) {
                tooLong_ = true;
                line_.clear();
            }
            if (!tooLong_) line_.append(piece);
            if (end == std::string_view::npos) return;
            endLine();
            chunk.remove_prefix(end + 1);
        }
    }

    void finish() {
        if (!line_.empty() || tooLong_) endLine();
    }

    // Binary data rather than a list: a zero byte, or more lines refused for
    // their control characters than entries. Its other lines are fragments
    // of that data as likely as names.
    bool damaged() const { return zeroByte_ || refused_ > taken_; }

private:
    void endLine() {
        if (!tooLong_) {
            const std::string_view line = Trim(line_);
            if (line.find('\0') != std::string_view::npos) zeroByte_ = true;
            if (!line.empty() && line[0] != '#') {
                if (std::optional<std::string> text = DecodeEntryText(line)) {
                    ++taken_;
                    onEntry_(std::move(*text));
                } else {
                    ++refused_;
                }
            }
        }
        line_.clear();
        tooLong_ = false;
    }

    std::function<void(std::string)> onEntry_;
    std::string line_;
    bool tooLong_ = false;
    bool first_ = true;
    bool zeroByte_ = false;
    size_t taken_ = 0;
    size_t refused_ = 0;
};

std::vector<std::string> ReadM3u(int fd, const std::string& path) {
    EntryResolver resolver(path);
    M3uLines lines([&](std::string entry) { resolver.add(std::move(entry)); });
    std::array<char, 64 * 1024> buffer;
    size_t total = 0;
    while (total < kMaxPlaylistFileBytes && !resolver.full()) {
        const ssize_t n = ReadSome(fd, buffer.data(), std::min(buffer.size(), kMaxPlaylistFileBytes - total));
        if (n <= 0) break;
        total += static_cast<size_t>(n);
        lines.feed(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    lines.finish();
    std::vector<std::string> entries = resolver.take();
    // From a damaged file only what can be played is taken (web addresses,
    // files and folders that are there), so the good entries after the
    // garbage are not buried under names that never existed.
    if (lines.damaged())
        std::erase_if(entries, [](const std::string& e) { return !IsUrl(e) && !PathExists(e); });
    return entries;
}

std::string ReadUpTo(int fd, size_t limit) {
    std::string bytes;
    std::array<char, 64 * 1024> buffer;
    while (bytes.size() < limit) {
        const ssize_t n = ReadSome(fd, buffer.data(), std::min(buffer.size(), limit - bytes.size()));
        if (n <= 0) break;
        bytes.append(buffer.data(), static_cast<size_t>(n));
    }
    return bytes;
}

// "file" followed by 1 ... 1000 written without leading zeros; 0 otherwise.
int PlsFileNumber(std::string_view key) {
    if (key.size() < 5 || key.size() > 8) return 0;
    for (size_t i = 0; i < 4; ++i)
        if ((key[i] | 0x20) != "file"[i]) return 0;
    const std::string_view digits = key.substr(4);
    if (digits[0] == '0') return 0;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n <= kMaxPlsEntries ? n : 0;
}

bool IsPlaylistSection(std::string_view header) {
    const size_t close = header.find(']');
    const std::string_view name = Trim(header.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return name.size() == 8 && ToLowerAscii(std::string(name)) == "playlist";
}

std::vector<std::string> ReadPls(int fd, const std::string& path) {
    EntryResolver resolver(path);
    for (std::string& entry : ParsePls(ReadUpTo(fd, kMaxPlsFileBytes))) {
        if (resolver.full()) break;
        resolver.add(std::move(entry));
    }
    return resolver.take();
}

std::atomic<unsigned> gTempCounter{0};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

std::vector<std::string> ParseM3u(std::string_view bytes) {
    std::vector<std::string> entries;
    M3uLines lines([&](std::string entry) { entries.push_back(std::move(entry)); });
    lines.feed(bytes);
    lines.finish();
    return entries;
}

std::vector<std::string> ParsePls(std::string_view text) {
    std::string utf8;
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
        utf8 = Utf16ToUtf8(text.substr(2), text[0] == '\xFE');
        text = utf8;
    } else if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    // Like the profile reader: the first [playlist] section, names without
    // regard to case, the first value of a key, enclosing quotes dropped.
    std::vector<std::optional<std::string_view>> values(kMaxPlsEntries + 1);
    enum { Before, Inside, After } section = Before;
    size_t pos = 0;
    while (pos < text.size() && section != After) {
        const size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view line = Trim(text.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty()) continue;
        if (line[0] == '[') {
            if (section == Inside) section = After;
            else if (IsPlaylistSection(line)) section = Inside;
            continue;
        }
        const size_t eq = line.find('=');
        if (section != Inside || eq == std::string_view::npos) continue;
        const int n = PlsFileNumber(Trim(line.substr(0, eq)));
        if (n == 0 || values[static_cast<size_t>(n)]) continue;
        std::string_view value = Trim(line.substr(eq + 1));
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        values[static_cast<size_t>(n)] = value;
    }

    std::vector<std::string> entries;
    for (int n = 1; n <= kMaxPlsEntries; ++n) {
        const std::optional<std::string_view>& value = values[static_cast<size_t>(n)];
        // Numbering must run on from 1 without a gap.
        if (!value || value->empty()) break;
        if (value->size() > kMaxPlaylistLineBytes) continue;
        if (std::optional<std::string> entry = DecodeEntryText(*value)) entries.push_back(std::move(*entry));
    }
    return entries;
}

bool IsPlaylistFile(const std::string& path) {
    const std::string ext = LowerExtension(path);
    return ext == ".m3u" || ext == ".m3u8" || ext == ".pls";
}

std::vector<std::string> ReadPlaylistFile(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext.empty()) return {};
    const int fd = OpenRegularFile(path);
    if (fd < 0) return {};
    std::vector<std::string> entries = ext == ".pls" ? ReadPls(fd, path) : ReadM3u(fd, path);
    close(fd);
    return entries;
}

std::string M3uText(const std::vector<std::string>& entries) {
    std::string text = "\xEF\xBB\xBF#EXTM3U\r\n";
    size_t size = text.size();
    for (const std::string& e : entries) size += e.size() + 2;
    text.reserve(size);
    for (const std::string& e : entries) {
        if (e.find_first_of("\r\n") != std::string::npos) continue;
        text += e;
        text += "\r\n";
    }
    return text;
}

bool WriteM3uFile(const std::string& requested, const std::vector<std::string>& entries) {
    if (requested.empty() || requested.back() == '/') return false;
    // Saving over a link replaces the file it points to, not the link.
    std::string path = requested;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            free(real);
        }
    }
    const bool replacing = stat(path.c_str(), &st) == 0;
    if (replacing && !S_ISREG(st.st_mode)) return false;
    const std::string text = M3uText(entries);
    const std::string temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(gTempCounter++);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return false;
    // A file replaced keeps its permissions.
    if (replacing) (void)fchmod(fd, st.st_mode & 07777);
    bool ok = WriteAll(fd, text) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace tav
