#pragma once
// Unpacking a downloaded release (tar + gzip, read with libarchive) into a
// new folder. The archive is untrusted: every member is checked before
// anything is written, and nothing is ever written outside that folder.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

struct ArchiveLimits {
    uint64_t maxMemberBytes = 256ull << 20;  // one file
    uint64_t maxTotalBytes = 1ull << 30;     // all files together
    size_t maxMembers = 20000;
    size_t maxPathBytes = 1024;
    size_t maxDepth = 32;
};

// A member's name made relative and plain: "." and empty parts dropped
// ("./a//b/" is "a/b"). refusal says why the name is not acceptable: an
// absolute path, a ".." part, control characters, too long or too deep. An
// empty path with no refusal is the archive's own folder (".").
struct MemberPath {
    std::vector<std::string> parts;
    std::string refusal;
};
MemberPath CleanMemberPath(std::string_view name, const ArchiveLimits& limits = {});

// Whether a symbolic link at linkParts (relative to the release folder)
// pointing to target stays inside that folder when the system resolves it:
// not absolute, never climbing above the folder, and passing through no other
// link (isLink says whether a path, as parts, is a link of the archive) on
// the way, so what the names say is where it leads.
bool LinkStaysInside(const std::vector<std::string>& linkParts, std::string_view target,
                     const std::function<bool(const std::vector<std::string>&)>& isLink);

struct UnpackResult {
    std::string error;  // empty on success: why the archive was refused
    std::string root;   // the release folder: dest, or the one folder all members are in
    bool ok() const { return error.empty(); }
};

// Unpacks the archive into dest, which must not exist yet: regular files,
// folders and links that stay inside, nothing else (no devices, pipes,
// sockets or hard links). Files get mode 0644, or 0755 when the archive
// marks them executable. On failure dest is removed again.
UnpackResult UnpackRelease(const std::string& archivePath, const std::string& dest, const ArchiveLimits& limits = {});
UnpackResult UnpackReleaseFromMemory(const void* data, size_t size, const std::string& dest,
                                     const ArchiveLimits& limits = {});

}  // namespace tav
