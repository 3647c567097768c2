// Internet streams against a local ICY server: live detection, headers,
// titles that change as the song heard changes, and an end instead of a hang
// when the server closes or stalls.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Fixtures.h"
#include "IcyServer.h"
#include "Player.h"
#include "Signal.h"
#include "WebServer.h"
#include "playback/AudioBackend.h"
#include "playback/PlaybackSession.h"
#include "playback/engine/Engine.h"
#include "playback/tempo/TempoProcessor.h"
#include "storage/AppSettings.h"

using namespace tavtest;
using tav::engine::Handle;

namespace {

class Streams : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir();
        mp3_ = dir_->file("radio.mp3");
        ASSERT_TRUE(MakeTone(mp3_, 440, 20, {"-c:a", "libmp3lame", "-b:a", "128k"}));
    }
    static void TearDownTestSuite() { delete dir_; }
    static TempDir* dir_;
    static std::string mp3_;
};
TempDir* Streams::dir_ = nullptr;
std::string Streams::mp3_;

std::string Meta(Handle h) { return tav::engine::ChannelGetTagBlock(h, tav::engine::kTagMeta).value_or(""); }

TEST_F(Streams, LiveStreamWithHeadersAndTitlesAsTheyAreHeard) {
    IcyServer server(mp3_, {"--title-every", "65536"});
    ASSERT_TRUE(server.ready());
    OfflinePlayer player;
    ASSERT_TRUE(OpenUrl(server.url(), false)) << (player.ui.boxes.empty() ? "" : player.ui.boxes[0].text);
    const auto& s = tav::Session();
    EXPECT_TRUE(s.isLive);
    EXPECT_EQ(s.bitrate, 128);
    EXPECT_EQ(tav::engine::ChannelGetLength(s.tagStream), -1);
    const std::string icy = tav::engine::ChannelGetTagBlock(s.tagStream, tav::engine::kTagIcy).value_or("");
    EXPECT_NE(icy.find("icy-name: Test Radio"), std::string::npos) << icy;
    EXPECT_NE(icy.find("icy-genre: Testing"), std::string::npos) << icy;

    // The first title is known as soon as the stream is open.
    EXPECT_EQ(Meta(s.tagStream), "StreamTitle='Band One - Song One';StreamUrl='';");
    // 128 kbit/s is 16000 bytes a second: the title changes every 4.1 s of
    // audio, and each change is reported when its audio is heard, not when
    // the reader (seconds ahead) comes across it.
    std::vector<std::pair<double, std::string>> changes;
    int seen = 0;
    double heard = 0;
    while (heard < 9.0) {
        Audio a = player.render(0.1);
        ASSERT_GT(a.frames(), 0u) << "the stream stalled";
        heard += a.seconds();
        const int n = player.poster.count<tav::msg::StreamTitle>();
        if (n != seen) {
            seen = n;
            changes.emplace_back(heard, Meta(s.tagStream));
        }
    }
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].second, "StreamTitle='Band Two - Song Two';StreamUrl='';");
    EXPECT_NEAR(changes[0].first, 4.1, 0.5);
    EXPECT_EQ(changes[1].second, "StreamTitle='Band Three - Song Three';StreamUrl='';");
    EXPECT_NEAR(changes[1].first, 8.2, 0.5);
}

TEST_F(Streams, ServerClosingEndsTheStream) {
    IcyServer server(mp3_, {"--close-after", "48000"});
    ASSERT_TRUE(server.ready());
    OfflinePlayer player;
    ASSERT_TRUE(OpenUrl(server.url(), false));
    const auto start = std::chrono::steady_clock::now();
    Audio a = player.render(60, 20);
    EXPECT_TRUE(player.ended());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_NEAR(a.seconds(), 3.0, 0.5);  // what was sent was heard
}

TEST_F(Streams, StalledServerEndsWithinTheTimeOut) {
    IcyServer server(mp3_, {"--stall-after", "32000"});
    ASSERT_TRUE(server.ready());
    OfflinePlayer player;
    tav::engine::SetConfig(tav::engine::Config::NetTimeoutMs, 2000);
    ASSERT_TRUE(OpenUrl(server.url(), false));
    const auto start = std::chrono::steady_clock::now();
    player.render(60, 20);
    EXPECT_TRUE(player.ended());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Streams, FileOverHttpHasALengthAndIsNotLive) {
    IcyServer server(mp3_, {"--plain"});
    ASSERT_TRUE(server.ready());
    OfflinePlayer player;
    ASSERT_TRUE(OpenUrl(server.url(), false));
    EXPECT_FALSE(tav::Session().isLive);
    EXPECT_NEAR(tav::GetTempoProcessor()->getLength(), 20.0, 0.2);
}

// A live HLS station (tests/support/hls.py: a master playlist, a media
// playlist whose window moves on, packed-audio segments) plays as one stream
// far beyond its first segment, with the song its segments name as title.
TEST_F(Streams, AnHlsStationPlaysOnWithItsTitle) {
    WebServer server;
    ASSERT_TRUE(server.ready());
    OfflinePlayer player;
    ASSERT_TRUE(OpenUrl(server.url("/hls/master.m3u8"), false))
        << (player.ui.boxes.empty() ? "" : player.ui.boxes[0].text);
    const auto& s = player.player.session();
    EXPECT_TRUE(s.isLive);
    EXPECT_EQ(Meta(s.tagStream), "StreamTitle='Harbour Lights - Evening Tide';");
    // Each segment is two seconds: twelve seconds are six of them, reloaded
    // from the playlist as the server moves its window on.
    for (int second = 0; second < 12; ++second) {
        const Audio a = player.render(1.0);
        ASSERT_GT(a.seconds(), 0.9) << "stopped after " << second << " s";
        EXPECT_NEAR(DominantFrequency(a.channel(0), a.rate), 523.0, 5.0) << "at " << second << " s";
    }
    EXPECT_FALSE(player.ended());
    int segments = 0;
    for (const std::string& r : server.requests()) segments += r.find("/hls/seg-") != std::string::npos;
    EXPECT_GE(segments, 6);
}

// FFmpeg knows its protocols in lower case only; an address written
// "HTTP://" plays all the same.
TEST_F(Streams, AnAddressWithItsSchemeInCapitalsPlays) {
    IcyServer server(mp3_, {"--plain"});
    ASSERT_TRUE(server.ready());
    OfflinePlayer player;
    const std::string url = server.url();
    ASSERT_TRUE(OpenUrl("HTTP" + url.substr(4), false))
        << (player.ui.boxes.empty() ? "" : player.ui.boxes[0].text);
    EXPECT_NEAR(DominantFrequency(player.render(1.0).channel(0), 44100), 440.0, 5.0);
}

TEST_F(Streams, UntrustedCertificateIsRefused) {
    TempDir dir;
    const std::string key = dir.file("key.pem"), cert = dir.file("cert.pem");
    if (tavtest::Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1",
             "-subj", "/CN=127.0.0.1"}) != 0)
        GTEST_SKIP() << "openssl is not available";
    const int port = FreePort();
    const std::string script =
        "import http.server,ssl,sys\n"
        "s=http.server.HTTPServer(('127.0.0.1'," + std::to_string(port) + "),http.server.SimpleHTTPRequestHandler)\n"
        "c=ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER);c.load_cert_chain('" + cert + "','" + key + "')\n"
        "s.socket=c.wrap_socket(s.socket,server_side=True)\n"
        "s.serve_forever()\n";
    Child server({Python(), "-c", script});
    ASSERT_TRUE(WaitForPort(port, 10));
    OfflinePlayer player;
    EXPECT_FALSE(OpenUrl("https://127.0.0.1:" + std::to_string(port) + "/radio.mp3", false));
    ASSERT_EQ(player.ui.boxes.size(), 1u);
    EXPECT_EQ(player.ui.boxes[0].text.rfind("Cannot play URL:\n", 0), 0u);
}

}  // namespace
