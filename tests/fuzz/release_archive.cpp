// A downloaded release archive unpacked into a new folder (plain tar here, so
// the fuzzer reaches the members rather than the compression): nothing lands
// outside that folder, and what it holds is files, folders and links that
// lead only inside the release.
#include <stdlib.h>

#include <climits>
#include <iterator>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "updater/ReleaseArchive.h"

using tavfuzz::Require;
namespace fs = std::filesystem;

namespace {

bool Within(const std::string& path, const std::string& folder) {
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

void CheckTree(const std::string& root) {
    char real[PATH_MAX];
    Require(realpath(root.c_str(), real) != nullptr, "the release folder exists");
    const std::string base = real;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = it->symlink_status();
        Require(fs::is_regular_file(st) || fs::is_directory(st) || fs::is_symlink(st),
                "only files, folders and links");
        if (fs::is_regular_file(st))
            Require((fs::status(it->path()).permissions() & (fs::perms::set_uid | fs::perms::set_gid)) ==
                        fs::perms::none,
                    "no set-id bits");
        // A link that leads somewhere leads inside (one that leads nowhere
        // is harmless).
        if (fs::is_symlink(st) && realpath(it->path().c_str(), real)) Require(Within(real, base), "links stay inside");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string scratch = tavfuzz::ScratchFolder();
    const std::string dest = scratch + "/new";
    tav::ArchiveLimits limits;
    limits.maxMemberBytes = 1 << 20;
    limits.maxTotalBytes = 4 << 20;
    limits.maxMembers = 2000;
    const tav::UnpackResult r = tav::UnpackReleaseFromMemory(data, size, dest, limits);
    if (r.ok()) {
        Require(Within(r.root, dest), "the release folder is the new folder or inside it");
        if (r.root != dest)
            Require(std::distance(fs::directory_iterator(dest), fs::directory_iterator()) == 1,
                    "a release folder inside the new folder is all it holds");
        CheckTree(r.root);
    } else {
        Require(!r.error.empty() && r.error.size() < 1000, "a refusal says why, briefly");
        Require(!fs::exists(dest), "a refused archive leaves nothing");
    }
    // Nothing beside the new folder.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(scratch)) entries += e.path() == dest ? 0 : 1;
    Require(entries == 0, "nothing written beside the new folder");
    fs::remove_all(dest);

    // The same bytes as one member name.
    const tav::MemberPath p = tav::CleanMemberPath(tavfuzz::Text(data, std::min<size_t>(size, 2000)));
    for (const std::string& part : p.parts) Require(!part.empty() && part != "." && part != "..", "plain parts");
    Require(p.refusal.empty() || p.parts.empty(), "a refused name has no parts");
    return 0;
}
