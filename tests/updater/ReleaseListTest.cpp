// Reading the releases API's answer: which release, whether it is another
// build, which download fits a Linux copy, and the texts the user is told.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/AppTestUtil.h"
#include "updater/BuildInfo.h"
#include "updater/ReleaseCheck.h"
#include "platform/Sha256.h"
#include "updater/Updater.h"

using namespace tav;

namespace {

// The running build: version 1.0.12 and a 7-character commit, abc1234.
const BuildIdentity kBuild{"1.0.12", "abc1234"};
// The lower-case form of the 64 'A' digest published in one case below, so a digest comes out
// lower case.
const std::string kSum(64, 'a');

// One release asset as JSON with a fixed size of 1234. extra is spliced in before the closing
// brace, so it must start with a comma.
std::string Asset(const std::string& name, const std::string& extra = "") {
    return R"({"name": ")" + name + R"(", "browser_download_url": "https://example.org/dl/)" + name + R"(", "size": 1234)" +
           extra + "}";
}

// body is pasted into a JSON string unescaped, so test bodies write "\\n" and "\\t" and the JSON
// reader turns them into control characters.
std::string Release(const std::string& tag, const std::string& body, const std::vector<std::string>& assets,
                    const std::string& extra = "") {
    std::string list;
    // Assets are joined with ", " into the array.
    for (const std::string& a : assets) list += (list.empty() ? "" : ", ") + a;
    return R"({"tag_name": ")" + tag + R"(", "body": ")" + body + R"(", "html_url": "https://example.org/r/)" + tag +
           R"(", "assets": [)" + list + "]" + extra + "}";
}

// out.size() > 1 means something follows "[", so a separator is needed. Elements are pasted in as
// given, so non-objects such as "7" can be listed.
std::string List(const std::vector<std::string>& releases) {
    std::string out = "[";
    for (const std::string& r : releases) out += (out.size() > 1 ? ", " : "") + r;
    return out + "]";
}

const std::string kLinuxArchive = "tavrolune-1.0.13-linux-x86_64.tar.gz";

}  // namespace

// With a commit in the notes and a commit in the build, the commits decide. A notes commit that
// begins with the build's counts as the same ("abc1234def"), while a shorter one ("abc12")
// differs. Otherwise versions decide: the "**Version:**" line if present, else the tag without one
// leading v or V. Any other version counts as an update, older ones included.
TEST(ReleaseList, ComparesByCommitWhenNotesNameOneElseByVersion) {
    struct Case {
        const char* what;
        std::string tag, body;
        BuildIdentity build;
        bool update;
        std::string version, commit;
    } cases[] = {
        {"same commit, other version: no update", "v9.9.9", "Built from commit abc1234def", kBuild, false, "9.9.9",
         "abc1234def"},
        {"other commit, same version: update", "v1.0.12", "commit 0123456789", kBuild, true, "1.0.12", "0123456789"},
        {"a shorter commit always differs", "v1.0.12", "commit abc12", kBuild, true, "1.0.12", "abc12"},
        {"no notes, newer tag: update", "v1.0.13", "", kBuild, true, "1.0.13", ""},
        {"no notes, same tag: up to date", "v1.0.12", "", kBuild, false, "1.0.12", ""},
        {"an older release counts too", "V1.0.11", "", kBuild, true, "1.0.11", ""},
        {"the version line wins over the tag", "v2.0.0", "Notes\\n**Version:** 1.0.12\\nmore", kBuild, false,
         "1.0.12", ""},
        {"a build without a commit compares versions", "v1.0.12", "commit 0123456", {"1.0.12", ""}, false, "1.0.12",
         "0123456"},
        {"only one leading v goes", "vv3", "", kBuild, true, "v3", ""},
        {"control characters leave the tag", "v1.\\t0.\\u007f13", "", kBuild, true, "1.0.13", ""},
    };
    for (const Case& c : cases) {
        // One release with an x86_64 Linux archive, so no case fails for lack of a download.
        const ReleaseCheckResult r =
            ReadReleaseList(List({Release(c.tag, c.body, {Asset(kLinuxArchive)})}), c.build);
        EXPECT_EQ(r.error, "") << c.what;
        EXPECT_EQ(r.updateAvailable, c.update) << c.what;
        EXPECT_EQ(r.version, c.version) << c.what;
        EXPECT_EQ(r.commit, c.commit) << c.what;
    }
}

// "7" is not an object and is passed over. The first object is the release used; later ones are
// not consulted.
TEST(ReleaseList, TheNewestReleaseIsTheFirstObjectOfTheList) {
    const std::string body = List({"7", Release("v2.0.0", "", {Asset(kLinuxArchive)}), Release("v1.0.0", "", {})});
    const ReleaseCheckResult r = ReadReleaseList(body, kBuild);
    EXPECT_EQ(r.version, "2.0.0");
    EXPECT_EQ(r.pageUrl, "https://example.org/r/v2.0.0");
    // Cut off inside the second release, the first still counts.
    const ReleaseCheckResult cut = ReadReleaseList(body.substr(0, body.size() - 30), kBuild);
    EXPECT_EQ(cut.version, "2.0.0");
    EXPECT_EQ(cut.archiveName, kLinuxArchive);
}

// An empty body gives the connection text. Bodies that arrive but hold no readable release (an
// empty list, non-objects, an error object, HTML, a cut-off release) give the no-releases text. A
// release without a fitting asset gives the no-download text. None of them offers an update.
TEST(ReleaseList, FailuresHaveTheirTexts) {
    struct Case {
        std::string body, error;
    } cases[] = {
        {"", kConnectFailedText},
        {"[]", kNoReleasesText},
        {"[1, 2, \"three\"]", kNoReleasesText},
        {R"({"message": "Not Found", "errors": [{"x": 1}]})", kNoReleasesText},
        {"<html><body>Rate limited</body></html>", kNoReleasesText},
        {"[{\"tag_name\": \"v1", kNoReleasesText},  // the only release is cut off
        {List({Release("v2", "", {Asset("tavrolune-2-windows-x64.zip"), Asset("tavrolune-2-macos.tar.gz"),
                                  Asset("tavrolune-2-linux-aarch64.tar.gz"), Asset("Tavrolune-Setup-2.exe")})}),
         kNoDownloadText},
    };
    for (const Case& c : cases) {
        // Each case parses its own body against kBuild.
        const ReleaseCheckResult r = ReadReleaseList(c.body, kBuild);
        EXPECT_EQ(r.error, c.error) << c.body;
        EXPECT_FALSE(r.updateAvailable) << c.body;
    }
}

// Cases run one at a time against a release tagged v2.
TEST(ReleaseList, ChoosesTheLinuxArchiveTheDebianPackageAndTheirSums) {
    struct Case {
        const char* what;
        std::vector<std::string> assets;
        std::string archive, package, sha256, checksumUrl;
    } cases[] = {
        {"a macOS archive and a generic one: the generic one",
         {Asset("tavrolune-2-macos.tar.gz"), Asset("tavrolune-2.tar.gz")}, "tavrolune-2.tar.gz", "", "", ""},
        {"the Linux one before a generic one, whatever the order",
         {Asset("tavrolune-2.tar.gz"), Asset(kLinuxArchive), Asset("other.tgz")}, kLinuxArchive, "", "", ""},
        {"another processor's archive is not ours",
         {Asset("tavrolune-2-linux-aarch64.tar.gz"), Asset("tavrolune-2-linux-amd64.tar.gz")},
         "tavrolune-2-linux-amd64.tar.gz", "", "", ""},
        {"the package and the published digest",
         {Asset("tavrolune_2_amd64.deb"), Asset(kLinuxArchive, R"(, "digest": "sha256:)" + std::string(64, 'A') + "\"")},
         kLinuxArchive, "https://example.org/dl/tavrolune_2_amd64.deb", kSum, ""},
        {"a checksum file beside the archive",
         {Asset(kLinuxArchive), Asset("SHA256SUMS"), Asset(kLinuxArchive + ".sha256")}, kLinuxArchive, "", "",
         "https://example.org/dl/" + kLinuxArchive + ".sha256"},
        {"else a list of sums", {Asset("sha256sums.txt"), Asset(kLinuxArchive)}, kLinuxArchive, "", "",
         "https://example.org/dl/sha256sums.txt"},
        {"a digest of another kind is no sum", {Asset(kLinuxArchive, R"(, "digest": "md5:abcd")")}, kLinuxArchive, "",
         "", ""},
        {"only a package (an installed copy needs no archive)", {Asset("tavrolune_2_amd64.deb")}, "",
         "https://example.org/dl/tavrolune_2_amd64.deb", "", ""},
        {"addresses that are not http(s) are not downloads",
         {R"({"name": "evil-linux.tar.gz", "browser_download_url": "file:///etc/passwd"})", Asset(kLinuxArchive)},
         kLinuxArchive, "", "", ""},
    };
    for (const Case& c : cases) {
        // A Linux x86_64 archive (amd64 counts) beats a generic one whatever the order. A macOS or
        // aarch64 archive is never taken. An asset whose address is not http or https is skipped
        // even when its name looks like a Linux archive. A "sha256:" digest is kept in lower case,
        // other kinds are ignored. A file named after the archive plus ".sha256" beats a sums
        // list.
        const ReleaseCheckResult r = ReadReleaseList(List({Release("v2", "", c.assets)}), kBuild);
        EXPECT_EQ(r.error, "") << c.what;
        EXPECT_EQ(r.archiveName, c.archive) << c.what;
        // Address and size are checked only when an archive was chosen; a package-only release has
        // neither.
        if (!c.archive.empty()) {
            EXPECT_EQ(r.archiveUrl, "https://example.org/dl/" + c.archive) << c.what;
            EXPECT_EQ(r.archiveSize, 1234u) << c.what;
        }
        EXPECT_EQ(r.packageUrl, c.package) << c.what;
        EXPECT_EQ(r.archiveSha256, c.sha256) << c.what;
        EXPECT_EQ(r.checksumUrl, c.checksumUrl) << c.what;
    }
}

TEST(ReleaseList, NotesScannersTakeTheFirstRealMatch) {
    // The first "commit " followed by lower-case hex is taken; "xyz" is not hex, so scanning goes
    // on to 0badc0de.
    EXPECT_EQ(CommitInNotes("no commit here; see commit xyz, then commit 0badc0de!"), "0badc0de");
    EXPECT_EQ(CommitInNotes("commit ABCDEF"), "");  // upper case is not a commit
    // A run of 100 hex digits is cut to its first 40.
    EXPECT_EQ(CommitInNotes(std::string("commit ") + std::string(100, 'f')), std::string(40, 'f'));
    // The first version line, v2, is not taken. The second gives 2.1.0 with "-beta" dropped. A
    // value with no space after the colon gives nothing.
    EXPECT_EQ(VersionInNotes("**Version:** v2 then **Version:** 2.1.0-beta"), "2.1.0");
    EXPECT_EQ(VersionInNotes("**Version:**2.0"), "");
}

TEST(ReleaseList, EndpointFromEnvironmentOrDefaults) {
    {
        // The host's trailing slash is dropped, so no "//" comes before /repos.
        tavtest::ScopedEnv host("TAVROLUNE_RELEASES_URL", "http://127.0.0.1:8080/");
        tavtest::ScopedEnv repo("TAVROLUNE_RELEASES_REPOSITORY", "someone/player");
        EXPECT_EQ(ReleasesEndpoint(), "http://127.0.0.1:8080/repos/someone/player/releases");
    }
    // The first pair is restored at the end of the block, so the host is set again for the loop.
    tavtest::ScopedEnv host("TAVROLUNE_RELEASES_URL", "http://h");
    // Paths that climb, have three parts, start or end with "/", carry a query, a fragment or a
    // space all fall back to the default repository, while the host still comes from the
    // environment.
    for (const char* bad : {"../../etc", "a/b/c", "/x", "a/", "o/n?x=1", "a/b#c", "a b/c"}) {
        tavtest::ScopedEnv repo("TAVROLUNE_RELEASES_REPOSITORY", bad);
        EXPECT_EQ(ReleasesEndpoint(), "http://h/repos/" + std::string(DefaultReleasesRepository()) + "/releases")
            << bad;
    }
    EXPECT_EQ(DefaultReleasesHost(), "https://api.github.com");
    // BuildVersion reports the version the build was compiled with.
    EXPECT_EQ(BuildVersion(), TAVROLUNE_VERSION);
}

// The latest commit is shortened to 7 characters (0123456789abcdef → 0123456) and shown in
// parentheses. Without commits, no parentheses appear.
TEST(ReleaseList, QuestionNamesBothVersionsAndWhatYesDoes) {
    ReleaseCheckResult r;
    r.version = "1.0.13";
    r.commit = "0123456789abcdef";
    EXPECT_EQ(UpdateQuestionText(r, kBuild, false),
              "A new version of Tavrolune is available!\n\nCurrent version: 1.0.12 (abc1234)\nLatest version: 1.0.13 "
              "(0123456)\n\nDo you want to download and install the update?");
    r.commit.clear();
    // true selects the installed-copy wording, which offers the release page instead of a
    // download.
    const std::string installed = UpdateQuestionText(r, {"1.0.12", ""}, true);
    EXPECT_NE(installed.find("Current version: 1.0.12\nLatest version: 1.0.13\n\n"), std::string::npos) << installed;
    EXPECT_NE(installed.find("installed as a package"), std::string::npos) << installed;
    EXPECT_NE(installed.find("open the release page"), std::string::npos) << installed;
}

TEST(Sha256, SumsOfBytesAndFilesAndPublishedLists) {
    // The standard SHA-256 test values for "abc" and for no bytes.
    EXPECT_EQ(Sha256OfBytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256OfBytes(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    tavtest::TempDir dir;
    tavtest::WriteFile(dir.file("a"), std::string(200000, 'x'));
    // 200000 bytes from a file must sum the same as the same bytes in memory.
    EXPECT_EQ(Sha256OfFile(dir.file("a")), Sha256OfBytes(std::string(200000, 'x')));
    // A file that cannot be read gives "", not a sum.
    EXPECT_EQ(Sha256OfFile(dir.file("missing")), "");

    // FindSha256For accepts "sum  name" and "sum *name" lines, CRLF endings and a path before the
    // name, matched on its last part. It returns the sum in lower case. A lone sum counts for any
    // name only when it is the file's sole line; with other lines it is not taken. It rejects a
    // name that merely starts with the archive's name, text that is not hex, and 63-digit sums.
    const std::string A(64, 'A'), b(64, 'b'), c(64, 'c');
    struct Case {
        std::string file, name, sum;
    } cases[] = {
        {A + "  tavrolune.tar.gz\n", "tavrolune.tar.gz", std::string(64, 'a')},
        {b + " *other.tar.gz\r\n" + c + " *tavrolune.tar.gz\r\n", "tavrolune.tar.gz", c},
        {b + "  dist/tavrolune.tar.gz\n", "tavrolune.tar.gz", b},
        {c + "\n", "anything.tar.gz", c},
        {b + "  other.tar.gz\n" + c + "\n", "tavrolune.tar.gz", ""},
        {b + "  tavrolune.tar.gz.old\n", "tavrolune.tar.gz", ""},
        {"not a sum  tavrolune.tar.gz\n", "tavrolune.tar.gz", ""},
        {b.substr(1) + "  tavrolune.tar.gz\n", "tavrolune.tar.gz", ""},
    };
    for (const Case& k : cases) EXPECT_EQ(FindSha256For(k.file, k.name), k.sum) << k.file;
}
