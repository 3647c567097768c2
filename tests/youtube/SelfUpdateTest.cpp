// The yt-dlp self-update against a local releases server: a new tag is
// downloaded, checked, made executable and used; the same tag does nothing;
// a cut download, a wrong checksum or size, or a copy that does not run
// leaves the old copy working.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Player.h"
#include "YoutubeTestUtil.h"
#include "storage/IniFile.h"
#include "storage/Settings.h"
#include "platform/Sha256.h"
#include "youtube/SelfUpdate.h"

namespace {

using nlohmann::json;
using tav::YtdlpUpdateOutcome;
using tavtest::ReadFile;
using tavtest::WriteFile;
using yttest::YoutubeEnv;
using yttest::YoutubeServer;

// Prints 2000.01.01 whatever it is asked. expectOldCopyWorks checks both these bytes and that
// output.
const char* const kOldCopy = "#!/bin/sh\necho 2000.01.01\n";

// Each test gets its own YoutubeEnv, server and program bytes. SetUp serves the bytes of
// yttest::StandIn() as "yt-dlp" and creates the data folder the updater writes into.
class SelfUpdate : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ready());
        program = ReadFile(yttest::StandIn());
        WriteFile(server.folder.file("yt-dlp"), program);
        std::filesystem::create_directories(data());
    }

    // target() is the installed path UpdateYtdlp is expected to write and report.
    std::string data() const { return y.dir.file("data/tavrolune"); }
    std::string target() const { return data() + "/yt-dlp"; }

    // The release as the API describes it; the asset's fields can be changed.
    json asset(const std::string& route = "/download/yt-dlp") const {
        // The size is the served byte count, and the digest is "sha256:" plus the hex hash of the
        // same file. Tests copy this JSON and change single fields. route selects server paths
        // such as "/truncated/", "/moved/" or "/download/missing".
        return {{"name", "yt-dlp"}, {"browser_download_url", server.url(route)}, {"size", program.size()},
                {"digest", "sha256:" + tav::Sha256OfFile(yttest::StandIn())}, {"content_type", "application/octet-stream"}};
    }
    void publish(const std::string& tag, std::vector<json> assets) const {
        // A "yt-dlp.exe" entry always comes first, so the updater has to choose the file by name
        // rather than take the first asset.
        json other = {{"name", "yt-dlp.exe"}, {"browser_download_url", server.url("/download/none.exe")}, {"size", 5}};
        assets.insert(assets.begin(), other);
        WriteFile(server.folder.file("release.json"),
                  json{{"tag_name", tag}, {"name", "yt-dlp " + tag}, {"assets", assets}}.dump());
    }
    tav::YtdlpUpdateResult update(const std::string& installed = "") {
        // The fields are the API base, the data folder, the installed tag (empty by default) and
        // the asset name to pick.
        return tav::UpdateYtdlp({server.base(), data(), installed, "yt-dlp"});
    }
    void installOld() {
        WriteFile(target(), kOldCopy);
        chmod(target().c_str(), 0755);
    }
    void expectOldCopyWorks() {
        // Besides the old bytes and their output, no "<target>.new" file may remain after any
        // outcome.
        EXPECT_EQ(ReadFile(target()), kOldCopy);
        EXPECT_EQ(tav::RunProgram(target(), {"--version"}).output, "2000.01.01\n");
        EXPECT_FALSE(std::filesystem::exists(target() + ".new")) << "no download left behind";
    }

    YoutubeEnv y;
    YoutubeServer server;
    std::string program;
};

TEST_F(SelfUpdate, ANewReleaseIsInstalledAndRuns) {
    publish("2099.01.01", {asset()});
    const auto r = update();
    // The version printed afterwards is the new program's own output. Exactly two requests are
    // made: the release list and the chosen file. The yt-dlp.exe entry is never fetched.
    ASSERT_EQ(r.outcome, YtdlpUpdateOutcome::Installed) << r.reason;
    EXPECT_EQ(r.tag, "2099.01.01");
    EXPECT_EQ(r.path, target());
    EXPECT_EQ(ReadFile(target()), program);
    struct stat st {};
    ASSERT_EQ(stat(target().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_EQ(tav::RunProgram(target(), {"--version"}).output, "2099.01.01\n");
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"GET /repos/yt-dlp/yt-dlp/releases/latest",
                                                           "GET /download/yt-dlp"}));
}

TEST_F(SelfUpdate, TheSameTagDownloadsNothingUnlessTheCopyIsGone) {
    publish("2099.01.01", {asset()});
    installOld();
    // When the installed tag equals the release tag, only the release list is read and the old
    // copy is kept.
    EXPECT_EQ(update("2099.01.01").outcome, YtdlpUpdateOutcome::UpToDate);
    EXPECT_EQ(server.requests().size(), 1u);
    expectOldCopyWorks();
    // Once the file is gone, the same tag is installed again.
    std::remove(target().c_str());
    EXPECT_EQ(update("2099.01.01").outcome, YtdlpUpdateOutcome::Installed);
    EXPECT_EQ(ReadFile(target()), program);
}

TEST_F(SelfUpdate, WhatFailsLeavesTheOldCopy) {
    installOld();
    struct Case {
        const char* what;
        json asset;
    };
    // wrongDigest has 64 zero digits, wrongSize is one byte over, and noSize has no size at all.
    // Each is published as 2099.02.02 against installed 2000.01.01, so each would otherwise count
    // as newer.
    json wrongDigest = asset();
    wrongDigest["digest"] = "sha256:" + std::string(64, '0');
    json wrongSize = asset();
    wrongSize["size"] = program.size() + 1;
    json noSize = asset();
    noSize.erase("size");
    json ftp = asset();
    ftp["browser_download_url"] = "ftp://127.0.0.1/yt-dlp";
    const std::vector<Case> cases = {
        {"a cut download", asset("/truncated/yt-dlp")},
        {"a wrong checksum", wrongDigest},
        {"a wrong size", wrongSize},
        {"no size", noSize},
        {"a download that is not there", asset("/download/missing")},
        {"an address that is no web address", ftp},
    };
    // Every case must end as Failed, with the old copy intact and no download left behind.
    for (const Case& c : cases) {
        publish("2099.02.02", {c.asset});
        const auto r = update("2000.01.01");
        EXPECT_EQ(r.outcome, YtdlpUpdateOutcome::Failed) << c.what;
        expectOldCopyWorks();
    }
    // A release without the file this machine needs.
    json renamed = asset();
    renamed["name"] = "yt-dlp_macos";
    publish("2099.02.02", {renamed});
    EXPECT_EQ(update("2000.01.01").outcome, YtdlpUpdateOutcome::Failed);
    expectOldCopyWorks();
}

TEST_F(SelfUpdate, ACopyThatDoesNotRunIsNotPutInPlace) {
    installOld();
    // The served file becomes a script that exits with status 1, and its digest is recomputed from
    // that file.
    WriteFile(server.folder.file("yt-dlp"), "#!/bin/sh\nexit 1\n");
    json a = asset();
    a["size"] = 18;
    a["digest"] = "sha256:" + tav::Sha256OfFile(server.folder.file("yt-dlp"));
    publish("2099.03.03", {a});
    EXPECT_EQ(update("2000.01.01").outcome, YtdlpUpdateOutcome::Failed);
    expectOldCopyWorks();
}

TEST_F(SelfUpdate, TheChecksumListOfTheReleaseCounts) {
    // The asset has no digest of its own, so the SHA2-256SUMS asset is the only checksum.
    json plain = asset();
    plain.erase("digest");
    const json sums = {{"name", "SHA2-256SUMS"}, {"browser_download_url", server.url("/download/SHA2-256SUMS")},
                       {"size", 200}};
    const std::string good = tav::Sha256OfFile(yttest::StandIn());

    installOld();
    // Round one: the list gives a wrong hash for "yt-dlp". Round two: it names only other files.
    // Both give Failed.
    WriteFile(server.folder.file("SHA2-256SUMS"), std::string(64, 'a') + "  yt-dlp\n");
    publish("2099.04.04", {plain, sums});
    EXPECT_EQ(update("2000.01.01").outcome, YtdlpUpdateOutcome::Failed) << "the list says otherwise";
    expectOldCopyWorks();
    WriteFile(server.folder.file("SHA2-256SUMS"), good + "  yt-dlp.exe\n" + good + "  yt-dlp_linux\n");
    EXPECT_EQ(update("2000.01.01").outcome, YtdlpUpdateOutcome::Failed) << "the list does not name it";
    expectOldCopyWorks();
    // Round three uses CRLF line endings and the " *name" form. The wrong hash for yt-dlp.exe is
    // ignored because only the line for "yt-dlp" is used, so the copy is installed.
    WriteFile(server.folder.file("SHA2-256SUMS"), std::string(64, 'b') + "  yt-dlp.exe\r\n" + good + " *yt-dlp\r\n");
    EXPECT_EQ(update("2000.01.01").outcome, YtdlpUpdateOutcome::Installed);
    EXPECT_EQ(ReadFile(target()), program);

}

// What the program's own updater refuses is refused here too, before any
// download, and the user is told why: no published SHA-256, or files over
// plain http when the release list came over https.
TEST_F(SelfUpdate, AReleaseWithoutAChecksumOrOverPlainHttpIsRefused) {
    // No published digest, and the checksum list is served but never fetched. secured points at
    // port 1, where nothing answers, which works only because nothing is downloaded.
    json plain = asset();
    plain.erase("digest");
    const json sums = {{"name", "SHA2-256SUMS"}, {"browser_download_url", server.url("/download/SHA2-256SUMS")},
                       {"size", 200}};
    WriteFile(server.folder.file("SHA2-256SUMS"), tav::Sha256OfFile(yttest::StandIn()) + "  yt-dlp\n");
    json secured = plain;  // refused before anything is fetched, so it need not answer
    secured["browser_download_url"] = "https://127.0.0.1:1/download/yt-dlp";
    struct Case {
        const char* what;
        std::vector<json> assets;
        bool https;
        const char* told;
    };
    // Without any checksum, the refusal text is the no-checksum one over http or https. With
    // requireHttps, an http program or an http checksum list gives the insecure text.
    const Case cases[] = {
        {"no checksum at all", {plain}, false, tav::kYtdlpNoChecksumText},
        {"no checksum, over https", {secured}, true, tav::kYtdlpNoChecksumText},
        {"the program over http", {asset()}, true, tav::kYtdlpInsecureText},
        {"the checksum list over http", {secured, sums}, true, tav::kYtdlpInsecureText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old copy is reinstalled and the request log cleared each round, so the checks see
        // only that round.
        installOld();
        server.clearRequests();
        publish("2099.05.05", c.assets);
        tav::YtdlpUpdateConfig config{server.base(), data(), "2000.01.01", "yt-dlp"};
        config.requireHttps = c.https;
        const auto r = tav::UpdateYtdlp(config);
        EXPECT_EQ(r.outcome, YtdlpUpdateOutcome::Refused);
        EXPECT_EQ(r.told, c.told);
        EXPECT_FALSE(r.reason.empty()) << "the log says why";
        EXPECT_EQ(server.requests(), std::vector<std::string>{"GET /repos/yt-dlp/yt-dlp/releases/latest"})
            << "nothing was downloaded";
        expectOldCopyWorks();
    }
    // An https list is held to https files even when the caller does not ask.
    tav::YtdlpUpdateConfig config{"https://127.0.0.1:1", data(), "", "yt-dlp"};
    // Nothing answers at this https base, so no release list arrives and the outcome is NoRelease.
    EXPECT_EQ(tav::UpdateYtdlp(config).outcome, YtdlpUpdateOutcome::NoRelease) << "nothing answers there";
}

// At start-up a refusal is written to the log and spoken once.
TEST_F(SelfUpdate, ARefusalIsLoggedAndSpoken) {
    // OfflinePlayer records what is spoken. The settings file, the API base and a yt-dlp path that
    // does not exist are set before the start-up update is launched.
    tavtest::OfflinePlayer player;
    ASSERT_TRUE(player.started());
    tav::UseSettingsFile(y.dir.file("Tavrolune.ini"));
    y.env.set("TAVROLUNE_GITHUB_API_URL", server.base());
    tav::SetYtdlpPath("/usr/bin/yt-dlp-not-here");
    json plain = asset();
    plain.erase("digest");
    publish("2099.08.08", {plain});
    tav::StartYtdlpUpdate(tav::Settings());
    // FinishJobs is called before the checks so the background update's results are in place. The
    // refusal is spoken exactly once, the path is unchanged, no tag is stored and no file is
    // written.
    yttest::FinishJobs(player.poster);
    EXPECT_EQ(player.spoken(), std::vector<std::string>{tav::kYtdlpNoChecksumText});
    EXPECT_EQ(tav::YtdlpPath(), "/usr/bin/yt-dlp-not-here") << "nothing new is used";
    EXPECT_EQ(tav::ReadYtdlpVersion(), "");
    EXPECT_FALSE(std::filesystem::exists(target()));
}

TEST_F(SelfUpdate, ARedirectedDownloadAndSpacedJson) {
    // Spaces around colons and an indented asset must parse. The "/moved/" route gives a
    // redirected download that still installs.
    WriteFile(server.folder.file("release.json"),
              "{\n  \"tag_name\" : \"2099.06.06\",\n  \"assets\" : [ " + asset("/moved/yt-dlp").dump(2) + " ]\n}\n");
    const auto r = update();
    EXPECT_EQ(r.outcome, YtdlpUpdateOutcome::Installed) << r.reason;
    EXPECT_EQ(r.tag, "2099.06.06");
}

TEST_F(SelfUpdate, NoReleaseNoChange) {
    installOld();
    // A rate-limit message without a tag, an HTML page, and a tag holding control characters each
    // give NoRelease.
    for (const std::string& body : {std::string("{\"message\":\"API rate limit exceeded\"}"), std::string("<html>"),
                                    std::string("{\"tag_name\":\"\\u0007bad\\n\",\"assets\":[]}")}) {
        WriteFile(server.folder.file("release.json"), body);
        EXPECT_EQ(update().outcome, YtdlpUpdateOutcome::NoRelease) << body;
    }
    // A base where nothing answers also gives NoRelease, and the old copy survives all four cases.
    EXPECT_EQ(tav::UpdateYtdlp({"http://127.0.0.1:1", data(), "", "yt-dlp"}).outcome, YtdlpUpdateOutcome::NoRelease);
    expectOldCopyWorks();
}

TEST(YtdlpSelfUpdate, TheFileForThisMachine) {
    // When the first argument is true, "yt-dlp" is chosen for any machine. When it is false, the
    // name follows the machine, and an unlisted machine such as riscv64 gives "".
    EXPECT_EQ(tav::ChooseYtdlpAsset(true, "x86_64"), "yt-dlp");
    EXPECT_EQ(tav::ChooseYtdlpAsset(true, "riscv64"), "yt-dlp");
    EXPECT_EQ(tav::ChooseYtdlpAsset(false, "x86_64"), "yt-dlp_linux");
    EXPECT_EQ(tav::ChooseYtdlpAsset(false, "aarch64"), "yt-dlp_linux_aarch64");
    EXPECT_EQ(tav::ChooseYtdlpAsset(false, "armv7l"), "yt-dlp_linux_armv7l");
    EXPECT_EQ(tav::ChooseYtdlpAsset(false, "riscv64"), "");
}

TEST(YtdlpSelfUpdate, Sha256) {
    tavtest::TempDir d;
    WriteFile(d.file("abc"), "abc");
    // These are the standard SHA-256 values of "abc" and of empty input. A missing file gives "",
    // not a hash.
    EXPECT_EQ(tav::Sha256OfFile(d.file("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    WriteFile(d.file("empty"), "");
    EXPECT_EQ(tav::Sha256OfFile(d.file("empty")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(tav::Sha256OfFile(d.file("missing")), "");
}

TEST(YtdlpSelfUpdate, TheStoredTagKeepsTheRestOfTheFile) {
    tavtest::TempDir d;
    tav::UseSettingsFile(d.file("Tavrolune.ini"));
    // Reading before any write gives "". Writing the tag must keep the existing [YouTube] ApiKey
    // and the [Other] section.
    WriteFile(d.file("Tavrolune.ini"), "[YouTube]\nApiKey=k\n[Other]\nx=1\n");
    EXPECT_EQ(tav::ReadYtdlpVersion(), "");
    ASSERT_TRUE(tav::WriteYtdlpVersion("2099.01.01"));
    EXPECT_EQ(tav::ReadYtdlpVersion(), "2099.01.01");
    tav::IniFile ini;
    ini.load(d.file("Tavrolune.ini"));
    EXPECT_EQ(ini.getString("YouTube", "ApiKey"), "k");
    EXPECT_EQ(ini.getString("Other", "x"), "1");
}

// The start-up check as the program runs it: after its wait, in the
// background, and the new copy becomes the one in use.
TEST_F(SelfUpdate, AtStartUpTheNewCopyIsUsedAndItsTagStored) {
    // QueuePoster collects the background work's posted jobs. It is removed again at the end so
    // later tests do not post into a destroyed object.
    tavtest::QueuePoster poster;
    tav::SetPoster(&poster);
    tav::UseSettingsFile(y.dir.file("Tavrolune.ini"));
    y.env.set("TAVROLUNE_GITHUB_API_URL", server.base());
    tav::SetYtdlpPath("/usr/bin/yt-dlp-not-here");
    publish("2099.07.07", {asset()});
    tav::StartYtdlpUpdate(tav::Settings());
    // After the jobs finish, the new copy in the data folder is the path in use and its tag is
    // stored in the settings file.
    yttest::FinishJobs(poster);
    EXPECT_EQ(tav::YtdlpPath(), target());
    EXPECT_EQ(tav::ReadYtdlpVersion(), "2099.07.07");
    tav::SetPoster(nullptr);
}

}  // namespace
