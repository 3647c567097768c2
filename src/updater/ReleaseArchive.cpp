/*
 * Unpacks a release archive, plain or gzip-compressed tar, into a new folder and refuses anything
 * a release does not hold. Unpack creates the destination, opens the archive through a function
 * the caller gives, and hands it to Extract. On any error, Unpack removes the whole destination.
 * Extract writes folders and regular files straight away through Tree, which opens each folder
 * from the one above without following links. Symbolic links are only collected at first and are
 * created after every other member. CleanMemberPath and LinkStaysInside check names and link
 * targets purely as text, against the limits given.
 */
#include "updater/ReleaseArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

namespace tav {

namespace {

// A name for a message: control characters out, not too long.
std::string Shown(std::string_view name) {
    std::string out;
    // Keeps the first 200 bytes and turns each control byte and DEL into '?'. A 250-byte name
    // becomes those 200 bytes followed by "...".
    for (char c : name.substr(0, 200)) {
        const auto u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (name.size() > 200) out += "...";
    return out;
}

// Joins parts with '/': {"a","b"} gives "a/b", and an empty vector gives "".
std::string Join(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

// Owns one file descriptor and closes it on destruction. A move leaves -1 behind. Move assignment
// swaps, so the old descriptor is closed when the source goes away.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Creates files inside one folder, never following a link on the way: every
// folder is opened with O_NOFOLLOW from the one above it.
class Tree {
public:
    explicit Tree(int rootFd) : root_(rootFd) {}

    // The folder of parts[0 .. count), created as needed; -1 with errno set.
    Fd openFolder(const std::vector<std::string>& parts, size_t count) {
        // Starts from a duplicate so that root_ stays open. Each step replaces fd, closing the
        // folder above, and the loop stops once a step has given -1.
        Fd fd(::dup(root_));
        for (size_t i = 0; i < count && fd.get() >= 0; ++i) {
            // An existing entry is accepted here; if it is a link or not a folder, the openat
            // below fails because of O_NOFOLLOW and O_DIRECTORY.
            if (::mkdirat(fd.get(), parts[i].c_str(), 0755) != 0 && errno != EEXIST) return Fd();
            fd = Fd(::openat(fd.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        }
        return fd;
    }

private:
    int root_;
};

// A symbolic link held back until every other member is written: its cleaned path parts and its
// raw target.
struct PendingLink {
    std::vector<std::string> parts;
    std::string target;
};

// Lets unique_ptr free the libarchive reader.
struct ArchiveCloser {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

// The message for a read failure, with libarchive's own reason appended when it gives one.
std::string Damaged(struct archive* a) {
    const char* why = archive_error_string(a);
    return std::string("The archive is damaged") + (why ? std::string(": ") + Shown(why) : std::string()) + ".";
}

// Loops until all size bytes are written, retrying on EINTR and going on after short writes. A
// zero return counts as failure, so the loop cannot spin.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads errno as the failed call left it, so it must come right after that call.
std::string CannotWrite(const std::string& name) {
    return "Cannot write " + Shown(name) + " of the update: " + std::strerror(errno) + ".";
}

// Reads every member of an opened archive into dest (an empty folder).
UnpackResult Extract(struct archive* a, const std::string& dest, const ArchiveLimits& limits) {
    UnpackResult result;
    // Opening dest without following a link keeps every member under the folder Unpack has just
    // made.
    Fd rootFd(::open(dest.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (rootFd.get() < 0) {
        result.error = CannotWrite(dest);
        return result;
    }
    Tree tree(rootFd.get());
    std::vector<PendingLink> links;
    std::set<std::string> linkPaths;
    std::set<std::string> tops;  // first parts of every member
    bool topIsFolder = true;     // no member is the top part itself other than as a folder
    uint64_t total = 0;
    size_t members = 0;
    // One 64 KiB buffer is reused for the data of every file.
    std::vector<char> buffer(64 * 1024);

    for (;;) {
        struct archive_entry* entry = nullptr;
        const int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF) break;
        // Warnings are accepted; only worse codes end the unpacking.
        if (rc < ARCHIVE_WARN) {
            result.error = Damaged(a);
            return result;
        }
        // Counts every header, folders, links and "./" included, before anything of it is made.
        if (++members > limits.maxMembers) {
            result.error = "The archive holds too many members.";
            return result;
        }
        const char* rawName = archive_entry_pathname(entry);
        if (!rawName) {
            result.error = "The archive holds a member whose name cannot be read.";
            return result;
        }
        const std::string name = rawName;
        MemberPath path = CleanMemberPath(name, limits);
        if (!path.refusal.empty()) {
            result.error = path.refusal;
            return result;
        }
        const mode_t type = archive_entry_filetype(entry);
        const char* hardlink = archive_entry_hardlink(entry);
        // CleanMemberPath drops empty and "." parts, so "./" and "." arrive here with no parts.
        if (path.parts.empty()) {
            // The archive's own folder ("./"): nothing to make.
            if (type == AE_IFDIR && !hardlink) continue;
            result.error = "The archive holds a member without a name.";
            return result;
        }
        // tops and topIsFolder later decide the release folder: a file "x" makes topIsFolder
        // false, while a folder "x/" leaves it true.
        tops.insert(path.parts.front());
        if (path.parts.size() == 1 && type != AE_IFDIR) topIsFolder = false;

        if (hardlink) {
            result.error = "The archive holds a hard link, which a release never has: " + Shown(name) + ".";
            return result;
        }
        if (type == AE_IFDIR) {
            // The folder is created now; the descriptor only shows it exists and is closed right
            // away.
            Fd fd = tree.openFolder(path.parts, path.parts.size());
            if (fd.get() < 0) {
                result.error = CannotWrite(name);
                return result;
            }
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target) {
                result.error = "The archive holds a link whose target cannot be read: " + Shown(name) + ".";
                return result;
            }
            // linkPaths keeps each link's full path joined with '/', so that LinkStaysInside can
            // tell when a target passes through another link.
            linkPaths.insert(Join(path.parts));
            links.push_back({path.parts, target});
        } else if (type == AE_IFREG) {
            const int64_t declared = archive_entry_size(entry);
            // The header's size is checked against both limits before any byte is written, and a
            // negative size is refused.
            if (declared < 0 || static_cast<uint64_t>(declared) > limits.maxMemberBytes ||
                total + static_cast<uint64_t>(declared) > limits.maxTotalBytes) {
                result.error = "The archive holds more than the update may be: " + Shown(name) + ".";
                return result;
            }
            // Opens the parent folders from the root each time, creating those that are missing.
            Fd parent = tree.openFolder(path.parts, path.parts.size() - 1);
            if (parent.get() < 0) {
                result.error = CannotWrite(name);
                return result;
            }
            // Any execute bit in the archive gives 0755, otherwise 0644; no other permission bits
            // or owners are taken from the archive.
            const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
            // O_EXCL makes a second member with the same name fail with EEXIST instead of
            // overwriting the first, and O_NOFOLLOW refuses a link at the final name.
            Fd file(::openat(parent.get(), path.parts.back().c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (file.get() < 0) {
                result.error = errno == EEXIST ? "The archive holds " + Shown(name) + " twice."
                                               : CannotWrite(name);
                return result;
            }
            uint64_t written = 0;
            for (;;) {
                const la_ssize_t n = archive_read_data(a, buffer.data(), buffer.size());
                if (n == 0) break;
                if (n < 0) {
                    result.error = Damaged(a);
                    return result;
                }
                written += static_cast<uint64_t>(n);
                // Counts the bytes actually read, so a member that gives more than its header
                // declared is stopped at the first buffer past it.
                if (written > static_cast<uint64_t>(declared) || total + written > limits.maxTotalBytes) {
                    result.error = "The archive holds more than the update may be: " + Shown(name) + ".";
                    return result;
                }
                if (!WriteAll(file.get(), buffer.data(), static_cast<size_t>(n))) {
                    result.error = CannotWrite(name);
                    return result;
                }
            }
            // A member that gives fewer bytes than its header says (cut off,
            // or sparse with a hole at its end) would be a short file.
            if (written != static_cast<uint64_t>(declared)) {
                result.error = "The archive holds a member shorter than its header says: " + Shown(name) + ".";
                return result;
            }
            // total grows only once a file is complete, so the checks above add the current file's
            // bytes on top of it.
            total += written;
            // The umask may have taken bits the release needs.
            if (::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0) {
                result.error = CannotWrite(name);
                return result;
            }
        } else {
            result.error = "The archive holds a device file, pipe or socket, which a release never has: " +
                           Shown(name) + ".";
            return result;
        }
    }

    // Headers are counted, so an archive holding only "./" is not empty here.
    if (members == 0) {
        result.error = "The archive is empty.";
        return result;
    }
    // The release folder: the one folder every member is in, when there is one.
    size_t strip = 0;
    result.root = dest;
    // Example: members "app/" and "app/bin/run" give tops {"app"} and root dest/app. A file
    // "README" beside them adds a second top, and the root stays dest.
    if (tops.size() == 1 && topIsFolder) {
        strip = 1;
        result.root = dest + "/" + *tops.begin();
    }
    const std::string prefix = strip ? *tops.begin() + "/" : std::string();
    // linkPaths holds full paths, while link checks work inside the release folder, so isLink puts
    // the stripped top folder back before it looks.
    const auto isLink = [&](const std::vector<std::string>& parts) { return linkPaths.count(prefix + Join(parts)) > 0; };
    // Links last: until now no link existed that a later member could have
    // been written through.
    for (const PendingLink& link : links) {
        // Drops the top folder from the link's path, so that a target may not climb above the
        // release folder.
        const std::vector<std::string> inRoot(link.parts.begin() + static_cast<long>(strip), link.parts.end());
        if (inRoot.empty() || !LinkStaysInside(inRoot, link.target, isLink)) {
            result.error = "The archive holds a link that leads out of its folder: " + Shown(Join(link.parts)) +
                           " -> " + Shown(link.target) + ".";
            return result;
        }
        // Parent folders are reopened without following links. symlinkat fails with EEXIST when a
        // member already holds the name.
        Fd parent = tree.openFolder(link.parts, link.parts.size() - 1);
        if (parent.get() < 0 || ::symlinkat(link.target.c_str(), parent.get(), link.parts.back().c_str()) != 0) {
            result.error = errno == EEXIST ? "The archive holds " + Shown(Join(link.parts)) + " twice."
                                           : CannotWrite(Join(link.parts));
            return result;
        }
    }
    return result;
}

UnpackResult Unpack(const std::string& dest, const ArchiveLimits& limits,
                    const std::function<int(struct archive*)>& open) {
    UnpackResult result;
    // mkdir fails when dest already exists, so an unpacking never mixes with an older folder.
    if (::mkdir(dest.c_str(), 0755) != 0) {
        result.error = CannotWrite(dest);
        return result;
    }
    std::unique_ptr<struct archive, ArchiveCloser> a(archive_read_new());
    if (!a) {
        result.error = "Out of memory.";
    } else {
        // Only what a release is: tar, plain or gzip-compressed.
        archive_read_support_filter_gzip(a.get());
        archive_read_support_format_tar(a.get());
        // open attaches the source. On success Extract reads it; on failure libarchive's reason is
        // reported.
        if (open(a.get()) != ARCHIVE_OK) result.error = Damaged(a.get());
        else result = Extract(a.get(), dest, limits);
    }
    // On any failure, dest is removed with everything written so far and root is cleared; errors
    // of the removal itself are ignored.
    if (!result.ok()) {
        std::error_code ignored;
        std::filesystem::remove_all(dest, ignored);
        result.root.clear();
    }
    return result;
}

}  // namespace

// Splits a name on '/' and drops empty and "." parts: "./a//b/" gives {"a","b"}. It refuses names
// that are too long in bytes, have control characters, are absolute, hold a ".." part anywhere, as
// in "a/../b", or have more parts than maxDepth.
MemberPath CleanMemberPath(std::string_view name, const ArchiveLimits& limits) {
    MemberPath out;
    const std::string shown = Shown(name);
    if (name.size() > limits.maxPathBytes) {
        out.refusal = "The archive holds a member whose name is too long: " + shown + ".";
        return out;
    }
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out.refusal = "The archive holds a member whose name has control characters: " + shown + ".";
            return out;
        }
    }
    if (!name.empty() && name.front() == '/') {
        out.refusal = "The archive holds a member with an absolute path: " + shown + ".";
        return out;
    }
    size_t start = 0;
    // Looping while start <= size gives a name ending in '/' a final empty part, which is dropped.
    // The last step sets start past size and ends the loop.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            out.parts.clear();
            out.refusal = "The archive holds a member that leads out of its folder: " + shown + ".";
            return out;
        }
        if (!part.empty() && part != ".") out.parts.emplace_back(part);
        start = end + 1;
    }
    if (out.parts.size() > limits.maxDepth) {
        out.parts.clear();
        out.refusal = "The archive holds a member that lies too deep: " + shown + ".";
    }
    return out;
}

// Follows the target as text from the folder that holds the link. Link {"bin","run"} with target
// "../lib/x" reaches {"lib","x"} and stays inside, while "../../x" fails at its second "..".
// Empty, absolute and NUL-containing targets are refused.
bool LinkStaysInside(const std::vector<std::string>& linkParts, std::string_view target,
                     const std::function<bool(const std::vector<std::string>&)>& isLink) {
    if (linkParts.empty() || target.empty() || target.front() == '/') return false;
    if (target.find('\0') != std::string_view::npos) return false;
    // at starts as the link's folder, because a relative target is read from there, not from the
    // link itself.
    std::vector<std::string> at(linkParts.begin(), linkParts.end() - 1);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= target.size()) {
        size_t end = target.find('/', start);
        if (end == std::string_view::npos) end = target.size();
        const std::string_view part = target.substr(start, end - start);
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i] == "..") {
            if (at.empty()) return false;
            at.pop_back();
            continue;
        }
        at.push_back(parts[i]);
        // A link met on the way would lead wherever it leads, not where the
        // names say; only the last part may be one (it is checked itself).
        if (i + 1 < parts.size() && isLink && isLink(at)) return false;
    }
    return true;
}

// Reads the archive file in blocks of 64 KiB.
UnpackResult UnpackRelease(const std::string& archivePath, const std::string& dest, const ArchiveLimits& limits) {
    return Unpack(dest, limits, [&](struct archive* a) {
        return archive_read_open_filename(a, archivePath.c_str(), 64 * 1024);
    });
}

UnpackResult UnpackReleaseFromMemory(const void* data, size_t size, const std::string& dest,
                                     const ArchiveLimits& limits) {
    // libarchive reads straight from data, so the bytes must stay valid until this call returns.
    return Unpack(dest, limits, [&](struct archive* a) { return archive_read_open_memory(a, data, size); });
}

}  // namespace tav
