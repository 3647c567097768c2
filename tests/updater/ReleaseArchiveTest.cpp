// Unpacking a release archive, which is untrusted: what a release holds comes
// out right, and every way out of the new folder is refused with nothing
// written outside it.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UpdaterTestUtil.h"
#include "updater/ReleaseArchive.h"

using namespace tav;
using tavtest::TarMember;
using tavtest::kTop;

namespace {


// A release with one top folder, holding a directory entry, an executable, a file with the
// set-user-id bit (04755), a link to a sibling file and a link up to a sibling folder. The last
// member spells its path with "./" pieces, which cleaning must fold into the top folder. No member
// is a directory entry for lib, yet the snapshot lists "lib", so unpacking makes parent folders
// itself. The links carry no mode and take TarMember's default.
std::vector<TarMember> GoodRelease() {
    return {
        {kTop, 'd', "", "", 0755},
        {kTop + "tavrolune", 'f', "#!/bin/sh\n", "", 0755},
        {kTop + "docs/", 'd', "", "", 0755},
        {kTop + "docs/readme.txt", 'f', "new readme", "", 0600},
        {kTop + "lib/readme.txt", 'f', "components", "", 04755},
        {kTop + "docs/latest.txt", 'l', "", "readme.txt"},
        {kTop + "lib/docs", 'l', "", "../docs"},
        {"./" + kTop + "./LICENSE", 'f', "GPL", "", 0644},
    };
}

// lstat reports on a link itself rather than its target. Masking with 07777 keeps the permission
// bits and the set-id and sticky bits only. If lstat fails, st stays zero-filled, so the mode
// reads 0 and the mask checks below fail.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

}  // namespace

TEST(ReleaseArchive, UnpacksARelease) {
    tavtest::TempDir dir;
    ASSERT_TRUE(tavtest::WriteTar(dir.file("r.tar.gz"), GoodRelease()));
    // Called with the default limits, unlike the refusal test, which passes tighter ones.
    const UnpackResult r = UnpackRelease(dir.file("r.tar.gz"), dir.file("new"));
    ASSERT_TRUE(r.ok()) << r.error;
    // With one top folder, root is that folder inside the destination: the destination, a slash,
    // then kTop without its last character.
    EXPECT_EQ(r.root, dir.file("new") + "/" + kTop.substr(0, kTop.size() - 1));
    // The expected map gives "/" for a folder and "-> target" for a link. The "./"-prefixed member
    // comes out as plain LICENSE beside the others.
    EXPECT_EQ(tavtest::Snapshot(r.root), (std::map<std::string, std::string>{
                                             {"tavrolune", "#!/bin/sh\n"},
                                             {"docs", "/"},
                                             {"docs/readme.txt", "new readme"},
                                             {"docs/latest.txt", "-> readme.txt"},
                                             {"lib", "/"},
                                             {"lib/readme.txt", "components"},
                                             {"lib/docs", "-> ../docs"},
                                             {"LICENSE", "GPL"},
                                         }));
    // Executable or not; never set-user-id, never unreadable to the owner.
    EXPECT_EQ(ModeOf(r.root + "/tavrolune") & 0700, 0700u);
    // A member stored as 0600 keeps the owner's read and write bits.
    EXPECT_EQ(ModeOf(r.root + "/docs/readme.txt") & 0600, 0600u);
    // The 04755 member is unpacked with its set-id and sticky bits (07000) cleared, while its
    // permission bits may remain.
    EXPECT_EQ(ModeOf(r.root + "/lib/readme.txt") & 07000, 0u);
    // Reading through lib/docs, which points to ../docs, reaches docs/readme.txt. The link is
    // written with the target it was given and resolves inside root.
    EXPECT_EQ(tavtest::ReadFile(r.root + "/lib/docs/readme.txt"), "new readme");

    // Without one top folder the release is the new folder itself.
    ASSERT_TRUE(tavtest::WriteTar(dir.file("flat.tar"), {{"tavrolune", 'f', "x", "", 0755}, {"docs/a", 'f', "y"}},
                                  false));
    // The members sit at the archive's top level with no common folder. The second member gives no
    // mode.
    const UnpackResult flat = UnpackRelease(dir.file("flat.tar"), dir.file("flat"));
    ASSERT_TRUE(flat.ok()) << flat.error;
    EXPECT_EQ(flat.root, dir.file("flat"));
}

// Every case must fail for the expected reason and leave neither its destination nor anything
// beside it.
TEST(ReleaseArchive, RefusesEveryWayOutAndLeavesNothing) {
    tavtest::TempDir dir;
    const std::string outside = dir.file("outside");
    std::filesystem::create_directories(outside);
    // what labels a failing case; reason is a substring the error must contain; members are
    // written in order, so a bad member may follow good ones.
    struct Case {
        const char* what;
        std::vector<TarMember> members;
        std::string reason;
    } cases[] = {
        {"../evil", {{"../evil", 'f', "x"}}, "leads out of its folder"},
        {"evil after a good start", {{kTop + "tavrolune", 'f', "x"}, {kTop + "../../evil", 'f', "x"}},
         "leads out of its folder"},
        {"an absolute path", {{outside + "/evil", 'f', "x"}}, "absolute path"},
        {"a link to an absolute path", {{kTop + "tavrolune", 'f', "x"}, {kTop + "lib", 'l', "", outside}},
         "link that leads out"},
        {"a link climbing out", {{kTop + "docs/evil", 'l', "", "../../../outside"}}, "link that leads out"},
        {"a link out and back in by the folder's name", {{kTop + "x", 'f', "x"}, {kTop + "y", 'l', "", "../" + kTop + "x"}},
         "link that leads out"},
        {"a link through a link", {{kTop + "d/up", 'l', "", ".."}, {kTop + "e", 'l', "", "d/up/../evil"}},
         "link that leads out"},
        {"a file through a link", {{kTop + "l", 'l', "", "."}, {kTop + "l/evil", 'f', "x"}}, "twice"},
        {"a hard link", {{kTop + "a", 'f', "x"}, {kTop + "b", 'h', "", kTop + "a"}}, "hard link"},
        {"a hard link out", {{kTop + "b", 'h', "", "/etc/passwd"}}, "hard link"},
        {"a device", {{kTop + "null", 'c'}}, "device file"},
        {"a pipe", {{kTop + "fifo", 'p'}}, "device file, pipe"},
        {"a file twice", {{kTop + "a", 'f', "x"}, {kTop + "a", 'f', "y"}}, "twice"},
        {"a control character", {{kTop + "a\nb", 'f', "x"}}, "control characters"},
        {"a member too big", {{kTop + "big", 'f', std::string(3000, 'x')}}, "more than the update may be"},
        {"all members too big", {{kTop + "a", 'f', std::string(1500, 'x')}, {kTop + "b", 'f', std::string(1500, 'x')}},
         "more than the update may be"},
        {"too many", {{"a", 'f'}, {"b", 'f'}, {"c", 'f'}, {"d", 'f'}, {"e", 'f'}, {"f", 'f'}}, "too many members"},
        {"too deep", {{"a/b/c/d/e/f/g/h/i/j/k", 'f', "x"}}, "too deep"},
    };
    // Tight limits keep the size cases small. A 3000-byte member exceeds maxMemberBytes (2000).
    // Two 1500-byte members each fit but total 3000 > maxTotalBytes (2500). Six members exceed
    // maxMembers (5). "a/b/c/d/e/f/g/h/i/j/k" has 11 parts, more than maxDepth (8).
    ArchiveLimits limits;
    limits.maxMemberBytes = 2000;
    limits.maxTotalBytes = 2500;
    limits.maxMembers = 5;
    limits.maxDepth = 8;
    // n gives each case its own archive and stage folder, so no case sees another's files.
    int n = 0;
    for (const Case& c : cases) {
        const std::string archive = dir.file("bad" + std::to_string(n) + ".tar.gz");
        const std::string dest = dir.file("stage" + std::to_string(n++)) + "/new";
        // Only the parent is made; the destination must not exist yet, since an existing one is
        // refused.
        std::filesystem::create_directories(std::filesystem::path(dest).parent_path());
        ASSERT_TRUE(tavtest::WriteTar(archive, c.members)) << c.what;
        const UnpackResult r = UnpackRelease(archive, dest, limits);
        // The error is matched by substring: the reason text only has to appear within it.
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
        EXPECT_FALSE(std::filesystem::exists(dest)) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(dest).parent_path())) << c.what;
    }
    // After every case, no file named evil exists anywhere under the test folder, which catches a
    // write that left its stage but stayed in the test folder.
    EXPECT_TRUE(tavtest::FindNamed(dir.path(), "evil").empty());
    // The folder named by the absolute-path and absolute-link cases stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(outside));
}

TEST(ReleaseArchive, DamagedArchivesAreRefused) {
    tavtest::TempDir dir;
    ASSERT_TRUE(tavtest::WriteTar(dir.file("r.tar.gz"), GoodRelease()));
    // Damage is cut from a real archive, so the truncations begin with valid bytes.
    const std::string whole = tavtest::ReadFile(dir.file("r.tar.gz"));
    // Half an archive, no bytes at all, plain text, 4096 zero bytes followed by one more, and the
    // first 10 bytes of the archive padded with filler.
    const std::string inputs[] = {whole.substr(0, whole.size() / 2), "", "not an archive at all",
                                  std::string(4096, '\0') + "x", whole.substr(0, 10) + std::string(500, 'z')};
    int n = 0;
    for (const std::string& bytes : inputs) {
        const std::string dest = dir.file("d" + std::to_string(n++));
        // Reads from a pointer and length; the empty input passes a size of 0.
        const UnpackResult r = UnpackReleaseFromMemory(bytes.data(), bytes.size(), dest);
        // n has been incremented already, so failure messages show a 1-based case number.
        EXPECT_FALSE(r.ok()) << n;
        EXPECT_FALSE(std::filesystem::exists(dest)) << n;
    }
    // The destination must be new.
    std::filesystem::create_directories(dir.file("exists"));
    // A good archive is still refused when its destination already exists.
    EXPECT_FALSE(UnpackRelease(dir.file("r.tar.gz"), dir.file("exists")).ok());
}

TEST(ReleaseArchive, AMemberShorterThanItsHeaderIsRefused) {
    // A file stored as a hole (sparse) unpacks, with this reader, to fewer
    // bytes than its header declares: when it is all hole, or when its data
    // ends on a read boundary before the hole. Such a release is refused.
    struct Case {
        const char* what;
        // dataBytes is how many real bytes are written before the rest of the file is left as a
        // hole: none, or 64 * 1024 = 65536.
        size_t dataBytes;
    } cases[] = {{"all hole", 0}, {"data, then a hole", 64 * 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case keeps "new" absent at the start of each run.
        tavtest::TempDir dir;
        std::filesystem::create_directories(dir.file("top"));
        tavtest::WriteFile(dir.file("top/tavrolune"), "#!/bin/sh\n");
        tavtest::WriteFile(dir.file("top/holey"), std::string(c.dataBytes, 'd'));
        // resize_file grows the file to 1 << 20 = 1048576 bytes without writing the extra bytes,
        // so on file systems that keep holes the tail becomes one.
        std::filesystem::resize_file(dir.file("top/holey"), 1 << 20);
        // The system tar writes the sparse pax member. With -C, member names start with "top/".
        // Run returns the exit status.
        ASSERT_EQ(tavtest::Run({"tar", "--sparse", "--format=pax", "-czf", dir.file("r.tar.gz"), "-C", dir.path(),
                                "top"}),
                  0);
        const UnpackResult r = UnpackRelease(dir.file("r.tar.gz"), dir.file("new"));
        // The error names the cleaned member path, top/holey.
        EXPECT_NE(r.error.find("a member shorter than its header says: top/holey"), std::string::npos) << r.error;
        EXPECT_FALSE(std::filesystem::exists(dir.file("new")));
    }
}

// A name either comes out as its parts, with "." and empty parts dropped, or is refused with no
// parts. ".." is refused even where it would stay inside ("a/.."). A leading "/" and control
// characters are refused. "." gives no parts and no refusal. Names that only start or end with
// dots ("..a", "b..") are kept.
TEST(ReleaseArchive, MemberNamesAreMadePlainOrRefused) {
    struct Case {
        std::string name, path;
        bool refused;
    } cases[] = {
        {"a/b", "a/b", false},        {"./a//b/", "a/b", false},  {".", "", false},        {"a/./b/.", "a/b", false},
        {"/a", "", true},             {"a/../b", "", true},       {"..", "", true},        {"a/..", "", true},
        {"a\x01" "b", "", true},      {"..a/b..", "..a/b..", false},
    };
    for (const Case& c : cases) {
        const MemberPath p = CleanMemberPath(c.name);
        EXPECT_EQ(!p.refusal.empty(), c.refused) << c.name;
        std::string joined;
        // The parts are joined with "/" so a result can be compared with the expected path; a
        // refusal's empty parts give "".
        for (const std::string& part : p.parts) joined += (joined.empty() ? "" : "/") + part;
        EXPECT_EQ(joined, c.path) << c.name;
    }
}

// LinkStaysInside takes the link's own path as parts, its target text and a test for which paths
// are links, and resolves the target from the link's folder. For example, from docs/a, "../lib/x"
// goes docs → root → lib/x, which is inside. From a, ".." rises above root, which is outside. From
// docs/a, "x/../../.." goes docs/x → docs → root → above, which is outside.
TEST(ReleaseArchive, LinksStayInsideOnlyAsTheirNamesSay) {
    // lib/up and self are the only paths this check treats as links.
    const std::set<std::string> links = {"lib/up", "self"};
    // Joins the parts with "/" and looks the result up in links.
    const auto isLink = [&](const std::vector<std::string>& parts) {
        std::string joined;
        for (const std::string& part : parts) joined += (joined.empty() ? "" : "/") + part;
        return links.count(joined) > 0;
    };
    struct Case {
        std::vector<std::string> at;
        std::string target;
        bool inside;
    } cases[] = {
        {{"a"}, "b", true},
        {{"docs", "a"}, "../lib/x", true},
        {{"docs", "a"}, "..", true},
        {{"a"}, "..", false},
        {{"a"}, "/etc", false},
        {{"a"}, "", false},
        {{"docs", "a"}, "../../x", false},
        {{"docs", "a"}, "x/../../..", false},
        {{"a"}, "lib/up", true},          // the last part may be a link: it is checked itself
        {{"a"}, "lib/up/../x", false},    // but nothing may pass through one
        {{"a"}, "self/x", false},
        {{"lib", "a"}, "./././b", true},
    };
    // A link may end on another link, as lib/up shows, but a path passing through one is refused.
    // An empty target is refused too.
    for (const Case& c : cases) EXPECT_EQ(LinkStaysInside(c.at, c.target, isLink), c.inside) << c.target;
}
