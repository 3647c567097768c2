// The HTTP client against a local server: what a good answer gives, and how
// every hostile answer ends (in time, with bounded memory, nothing left on disk).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Fixtures.h"
#include "WebServer.h"
#include "platform/Http.h"

namespace {

using tav::HttpError;
using tav::HttpFetch;
using tav::HttpRequest;
using tavtest::WebServer;

// Any successful stat counts, whatever the kind of entry.
bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// One server serves the files_ folder for the whole suite. It is built before the first test and
// deleted after the last, so tests must not depend on each other's requests.
class HttpTest : public testing::Test {
protected:
    // The static files_ is constructed before the suite starts, so its path already exists when
    // the server is given it.
    static void SetUpTestSuite() {
        server_ = new WebServer(files_.path());
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    // Each test stops early if the shared server failed to start.
    void SetUp() override { ASSERT_TRUE(server_->ready()); }

    // Only the URL is set here; every other field keeps its default, and each test changes only
    // what it needs.
    static HttpRequest Request(const std::string& path) {
        HttpRequest r;
        r.url = server_->url(path);
        return r;
    }

    static tavtest::TempDir files_;
    static WebServer* server_;
};
tavtest::TempDir HttpTest::files_;
WebServer* HttpTest::server_ = nullptr;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// /redirect/3 goes through three redirects to /ok. finalUrl is the last address reached, and
// received counts the 5 bytes of "hello".
TEST_F(HttpTest, GoodAnswerGivesBodyStatusAndFinalAddress) {
    auto r = HttpFetch(Request("/redirect/3"));
    ASSERT_EQ(r.error, HttpError::None) << r.errorText;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello");
    EXPECT_EQ(r.finalUrl, server_->url("/ok"));
    EXPECT_EQ(r.contentType, "text/plain; charset=utf-8");
    EXPECT_EQ(r.received, 5u);
}

// /headers sends back the request's headers in the body, one per line ending in \n, which is what
// the find calls match.
TEST_F(HttpTest, RequestCarriesAgentAcceptAndExtraHeaders) {
    auto r = HttpFetch(Request("/headers"));
    ASSERT_TRUE(r.ok());
    EXPECT_NE(r.body.find("User-Agent: Tavrolune/1.0\n"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("Accept: */*\n"), std::string::npos) << r.body;

    HttpRequest extra = Request("/headers");
    // A caller's Accept replaces the default; a line end cannot smuggle a header in.
    extra.headers = {"Accept: application/vnd.github.v3+json", "X-Note: one\r\nX-Smuggled: two"};
    r = HttpFetch(extra);
    ASSERT_TRUE(r.ok());
    EXPECT_NE(r.body.find("Accept: application/vnd.github.v3+json\n"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("Accept: */*"), std::string::npos) << r.body;
    EXPECT_NE(r.body.find("X-Note: one\n"), std::string::npos) << r.body;
    EXPECT_EQ(r.body.find("X-Smuggled"), std::string::npos) << r.body;
}

// A 401 is still ok(): an HTTP error status is not a transport error unless failOnHttpError is
// set. In that case the status is kept beside the Status error.
TEST_F(HttpTest, CredentialsOpenAProtectedFeed) {
    auto r = HttpFetch(Request("/auth"));
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.status, 401);
    HttpRequest with = Request("/auth");
    with.userName = "user";
    with.password = "secret";
    r = HttpFetch(with);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "welcome");
    with.failOnHttpError = true;
    with.password = "wrong";
    r = HttpFetch(with);
    EXPECT_EQ(r.error, HttpError::Status);
    EXPECT_EQ(r.status, 401);
}

TEST_F(HttpTest, ErrorPageIsABodyUnlessAskedOtherwise) {
    auto r = HttpFetch(Request("/404"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.status, 404);
    EXPECT_NE(r.body.find("Not Found"), std::string::npos);
    // HttpGet returns the error page itself, because by default a 404 is just a body.
    EXPECT_EQ(tav::HttpGet(server_->url("/404")), "<html><body><h1>Not Found</h1></body></html>");

    HttpRequest strict = Request("/404");
    strict.failOnHttpError = true;
    r = HttpFetch(strict);
    EXPECT_EQ(r.error, HttpError::Status);
    EXPECT_EQ(r.status, 404);
    // With failOnHttpError set, the error page is thrown away.
    EXPECT_TRUE(r.body.empty());
}

// Each hostile answer and the error it must end with.
struct HostileCase {
    // Path on the shared server that produces the hostile answer.
    const char* path;
    // The error the fetch must end with.
    HttpError error;
};

// Every case runs with a 1 MiB cap, a low-speed limit of 1 byte in 2 seconds and a 4-second total.
// In each case the body must be empty and received must stay within the cap, whatever the answer
// was.
TEST_F(HttpTest, HostileAnswersEndWithTheirError) {
    const HostileCase cases[] = {
        {"/huge", HttpError::TooLarge},        // a 2 GB Content-Length is refused before reading
        {"/endless", HttpError::TooLarge},     // no length: the cap ends it
        {"/gzip-bomb", HttpError::TooLarge},   // the cap counts what the body unpacks to
        {"/loop", HttpError::TooManyRedirects},
        {"/to-file", HttpError::BadUrl},       // no file:// through a redirect
        {"/to-ftp", HttpError::BadUrl},
        {"/stall-head", HttpError::Timeout},
        {"/stall-body", HttpError::Timeout},
        {"/drip", HttpError::Timeout},
        {"/truncated", HttpError::Network},
    };
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.path);
        HttpRequest r = Request(c.path);
        // 1 << 20 is 1048576 bytes.
        r.maxBytes = 1 << 20;
        r.lowSpeedBytes = 1;
        r.lowSpeedSeconds = 2;
        r.totalTimeoutMs = 4000;
        auto response = HttpFetch(r);
        EXPECT_EQ(response.error, c.error) << response.errorText;
        EXPECT_TRUE(response.body.empty());
        EXPECT_LE(response.received, r.maxBytes);
        // The short form gives nothing (the slow cases would only take longer).
        if (c.error != HttpError::Timeout) {
            // HttpGet gives an empty string for each of these failures.
            EXPECT_EQ(tav::HttpGet(r.url, {}, 1 << 20), "");
        }
    }
}

TEST_F(HttpTest, OnlyHttpAndHttpsAreFetched) {
    // The list covers other schemes, an empty string, an address without a scheme and a script
    // address; each one fails before anything is connected.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "", "127.0.0.1/ok",
                            "javascript:alert(1)"}) {
        HttpRequest r;
        r.url = url;
        EXPECT_EQ(HttpFetch(r).error, HttpError::BadUrl) << url;
    }
    // The scheme check ignores letter case, but httpx shows that a matching prefix alone is not
    // enough.
    EXPECT_TRUE(tav::IsHttpUrl("HTTPS://example.org"));
    EXPECT_FALSE(tav::IsHttpUrl("httpx://example.org"));
}

TEST_F(HttpTest, UnreachableHostIsEmptyWithoutFuss) {
    // A port nothing listens on.
    HttpRequest r;
    // FreePort supplies a port with no listener, so the connection is refused and no timeout is
    // needed.
    r.url = "http://127.0.0.1:" + std::to_string(tavtest::FreePort()) + "/";
    EXPECT_EQ(HttpFetch(r).error, HttpError::Connect);
    EXPECT_EQ(tav::HttpGet(r.url), "");
}

// The token is given one of two ways: in the request's cancel field, or through a CancelScope that
// makes it current on this thread.
TEST_F(HttpTest, CancelEndsAWaitFromAnotherThread) {
    // Without the cancel these requests would wait for their 60 s limit.
    for (bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "token in force on the thread" : "token in the request");
        tav::CancelToken token;
        HttpRequest r = Request("/stall-head");
        r.lowSpeedSeconds = 60;
        r.totalTimeoutMs = 60000;
        if (!scoped) r.cancel = &token;
        // The stopper cancels after 300 ms, well inside the 60-second limits set above.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            token.cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        tav::HttpResponse response;
        {
            // In the run that uses the request field, the scope is given nullptr, so both runs
            // have a scope that closes at the brace below.
            tav::CancelScope scope(scoped ? &token : nullptr);
            response = HttpFetch(r);
        }
        stopper.join();
        EXPECT_EQ(response.error, HttpError::Cancelled);
        EXPECT_LT(SecondsSince(start), 30.0);
        // Once the scope has closed, no token is current on this thread.
        EXPECT_EQ(tav::CurrentCancelToken(), nullptr);
    }
    // A token already cancelled stops the next request at once; reset lets it run.
    tav::CancelToken token;
    token.cancel();
    // The scope stays in force until the end of the test, and both fetches below run under it.
    tav::CancelScope scope(&token);
    EXPECT_EQ(HttpFetch(Request("/ok")).error, HttpError::Cancelled);
    // reset clears the cancelled state of the same token, so the next fetch under the same scope
    // succeeds.
    token.reset();
    EXPECT_TRUE(HttpFetch(Request("/ok")).ok());
}

TEST_F(HttpTest, TextBodyEndsAtZeroByteAndBadUtf8IsRepaired) {
    // A zero byte in a text body ends the text, so only "abc" is returned.
    EXPECT_EQ(tav::HttpGet(server_->url("/zero")), "abc");
    // Each invalid byte sequence is replaced by the same three-byte sequence, while the valid
    // two-byte sequence in the middle is kept.
    EXPECT_EQ(tav::HttpGet(server_->url("/badutf8")), "caf\xEF\xBF\xBD \xC3\xA9 \xEF\xBF\xBD end");
}

TEST_F(HttpTest, UnwantedContentTypeIsRefusedAtOnce) {
    HttpRequest r = Request("/stream");
    // acceptType is given the answer's content type. Refusing it gives Refused with an empty body
    // instead of reading the stream.
    r.acceptType = [](std::string_view type) { return type.substr(0, 6) != "audio/"; };
    auto response = HttpFetch(r);
    EXPECT_EQ(response.error, HttpError::Refused);
    EXPECT_TRUE(response.body.empty());
    r = Request("/ok");
    r.acceptType = [](std::string_view type) { return type.substr(0, 5) == "text/"; };
    EXPECT_TRUE(HttpFetch(r).ok());
}

// The download goes to disk, not into body, through a sibling .part file that is gone once the
// download succeeds.
TEST_F(HttpTest, DownloadWritesTheFileAndReportsProgress) {
    tavtest::TempDir dir;
    const std::string target = dir.file("episode.mp3");
    HttpRequest r = Request("/bytes/300000");
    std::vector<std::pair<uint64_t, uint64_t>> steps;
    r.progress = [&](uint64_t got, uint64_t total) {
        steps.emplace_back(got, total);
        return true;
    };
    auto response = tav::DownloadToFile(r, target);
    ASSERT_TRUE(response.ok()) << response.errorText;
    EXPECT_EQ(response.received, 300000u);
    EXPECT_TRUE(response.body.empty());
    const std::string bytes = tavtest::ReadFile(target);
    ASSERT_EQ(bytes.size(), 300000u);
    // The server's bytes follow the pattern i*7 masked to 8 bits; for the last byte, 299999 * 7 =
    // 2099993, which masked gives 25.
    EXPECT_EQ(static_cast<unsigned char>(bytes[299999]), (299999 * 7) & 0xFF);
    EXPECT_FALSE(Exists(target + ".part"));
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), std::make_pair(uint64_t{300000}, uint64_t{300000}));
    // got rises strictly from one report to the next, and the last report gives the full size
    // against the known total.
    for (size_t i = 1; i < steps.size(); ++i) EXPECT_GT(steps[i].first, steps[i - 1].first);
}

TEST_F(HttpTest, FailedDownloadLeavesNothingAndKeepsTheOldFile) {
    tavtest::TempDir dir;
    const std::string target = dir.file("episode.mp3");
    tavtest::WriteFile(target, "the old copy");

    HttpRequest stop = Request("/bytes/3000000");
    // The callback returns false once 100000 bytes have arrived, and DownloadToFile reports that
    // as Cancelled.
    stop.progress = [](uint64_t got, uint64_t) { return got < 100000; };
    HttpRequest missing = Request("/404");
    HttpRequest cut = Request("/truncated");
    HttpRequest big = Request("/endless");
    big.maxBytes = 200000;
    // The cases are a stop from progress, an HTTP error, a cut-off body and a body over the cap.
    // Each one must leave the old file untouched and no .part file behind.
    const std::pair<HttpRequest*, HttpError> cases[] = {{&stop, HttpError::Cancelled},
                                                        {&missing, HttpError::Status},
                                                        {&cut, HttpError::Network},
                                                        {&big, HttpError::TooLarge}};
    for (const auto& [request, error] : cases) {
        SCOPED_TRACE(request->url);
        auto response = tav::DownloadToFile(*request, target);
        EXPECT_EQ(response.error, error) << response.errorText;
        EXPECT_EQ(tavtest::ReadFile(target), "the old copy");
        EXPECT_FALSE(Exists(target + ".part"));
    }
    // Into a folder that does not exist: a file error, nothing made.
    auto response = tav::DownloadToFile(Request("/ok"), dir.file("no/such/folder/x.mp3"));
    EXPECT_EQ(response.error, HttpError::File);
    // HttpDownload removes its own file on failure.
    const std::string plain = dir.file("plain.bin");
    // HttpDownload is given the request that ends in a network error.
    EXPECT_EQ(tav::HttpDownload(cut, plain).error, HttpError::Network);
    EXPECT_FALSE(Exists(plain));
}

TEST(HttpTls, UntrustedCertificateIsRefused) {
    tavtest::TempDir dir;
    const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
    std::string openssl;
    if (tavtest::Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                      "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                     &openssl) != 0)
        GTEST_SKIP() << "openssl cannot make a certificate here";
    // This server serves TLS with the certificate just made, which the client has no reason to
    // trust.
    WebServer server(".", {cert, key});
    ASSERT_TRUE(server.ready());
    HttpRequest r;
    r.url = server.url("/ok");
    auto response = HttpFetch(r);
    EXPECT_EQ(response.error, HttpError::Tls) << response.errorText;
    EXPECT_TRUE(response.body.empty());
    // The server's request log is empty, so the fetch stopped before any request reached it.
    EXPECT_TRUE(server.requests().empty());  // nothing was sent over the unverified connection
}

TEST(LocalAddresses, TheUsersOwnMachineAndNetworks) {
    // Local here means loopback, unspecified, private, link-local, shared address space, IPv6
    // unique-local and site-local, and IPv4-mapped forms of these. Each range is checked with its
    // first and last members, then with the addresses just outside it.
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true},       {"127.255.0.9", true},    {"0.0.0.0", true},        {"10.1.2.3", true},
        {"172.16.0.1", true},      {"172.31.255.255", true}, {"192.168.1.20", true},   {"169.254.169.254", true},
        {"100.64.0.1", true},      {"100.127.255.254", true}, {"::1", true},            {"::", true},
        {"fe80::1", true},         {"febf::1", true},        {"fc00::1", true},        {"fd12:3456::1", true},
        {"fec0::1", true},         {"::ffff:127.0.0.1", true}, {"::ffff:192.168.0.1", true},
        // Public ones, and the neighbours of every local range.
        {"8.8.8.8", false},        {"172.15.255.255", false}, {"172.32.0.1", false},   {"192.169.0.1", false},
        {"169.253.1.1", false},    {"100.63.255.255", false}, {"100.128.0.1", false},  {"11.0.0.1", false},
        {"2001:db8::1", false},    {"2a00:1450::1", false},  {"::2", false},           {"::ffff:8.8.8.8", false},
        {"fe7f::1", false},        {"ff02::1", false},
        // Not addresses at all.
        {"", false},               {"localhost", false},     {"127.0.0.1.example", false}, {"1.2.3", false},
    };
    // The address text itself is checked, with no name lookup: localhost is not counted as local.
    for (const auto& [ip, local] : cases) EXPECT_EQ(tav::IsLocalNetworkAddress(ip), local) << ip;
}

// A server "on the internet" (a loopback address of its own that the client
// is told to take as public) and a local service beside it.
class RedirectIntoTheMachine : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(outside_.ready());
        ASSERT_TRUE(local_.ready());
        tav::SetPublicAddressesForTests({"127.0.0.2"});
    }
    // The public list is emptied again so other suites see the normal rules.
    void TearDown() override { tav::SetPublicAddressesForTests({}); }
    // The outside server answers /to with a redirect to the encoded address given as url.
    std::string redirectTo(const std::string& where) const { return outside_.url("/to?url=" + tav::UrlEncode(where)); }

    tavtest::TempDir files_;
    // files_ is declared before both servers, so it exists when their initializers call
    // files_.path().
    WebServer outside_{files_.path(), {}, "", "127.0.0.2"};
    WebServer local_{files_.path()};
};

TEST_F(RedirectIntoTheMachine, IsRefusedBeforeAnythingIsAsked) {
    tavtest::WriteFile(files_.file("secret.txt"), "the router's admin page");
    const std::string port = std::to_string(local_.port());
    // The three targets are the local server by IP, the same server by the name localhost, and a
    // second hop through the outside server that leads back in.
    for (const std::string& where : {local_.url("/file/secret.txt"), "http://localhost:" + port + "/file/secret.txt",
                                     outside_.url("/to?url=" + tav::UrlEncode(local_.url("/file/secret.txt")))}) {
        SCOPED_TRACE(where);
        HttpRequest r;
        r.url = redirectTo(where);
        const auto response = HttpFetch(r);
        EXPECT_EQ(response.error, HttpError::LocalRedirect) << response.errorText;
        EXPECT_TRUE(response.body.empty());
        EXPECT_EQ(tav::HttpGet(r.url), "");
        // Downloads too: nothing is written.
        tavtest::TempDir dir;
        EXPECT_EQ(tav::DownloadToFile(r, dir.file("x.mp3")).error, HttpError::LocalRedirect);
        EXPECT_FALSE(Exists(dir.file("x.mp3")));
        EXPECT_FALSE(Exists(dir.file("x.mp3.part")));
    }
    // local_ received no request at all; if one came, its first request is printed.
    EXPECT_TRUE(local_.requests().empty()) << local_.requests().front();

    // Within the internet a redirect is followed as always.
    tavtest::WriteFile(files_.file("feed.xml"), "<rss/>");
    HttpRequest r;
    r.url = redirectTo(outside_.url("/file/feed.xml"));
    auto response = HttpFetch(r);
    ASSERT_TRUE(response.ok()) << response.errorText;
    EXPECT_EQ(response.body, "<rss/>");

    // A local address the user gives is reached, and may redirect within.
    r.url = local_.url("/to?url=" + tav::UrlEncode(local_.url("/file/secret.txt")));
    response = HttpFetch(r);
    ASSERT_TRUE(response.ok()) << response.errorText;
    EXPECT_EQ(response.body, "the router's admin page");
    // And from there back out to the internet.
    r.url = local_.url("/to?url=" + tav::UrlEncode(outside_.url("/file/feed.xml")));
    EXPECT_EQ(HttpFetch(r).body, "<rss/>");
}

TEST(UrlEncode, EncodesQueryValues) {
    // Spaces become +, and the letters, digits and ~ - _ . are kept. Every other byte becomes %
    // and two upper-case hex digits, UTF-8 bytes one at a time.
    const std::pair<const char*, const char*> cases[] = {
        {"Jazz & Blues caf\xC3\xA9", "Jazz+%26+Blues+caf%C3%A9"},
        {"a b", "a+b"},
        {"\xC3\xBC", "%C3%BC"},
        {"~x-y_z.", "~x-y_z."},
        {"\xF0\x9F\x8E\xB5", "%F0%9F%8E%B5"},  // outside the BMP: one four-byte sequence
        {"a/b?c=d&e#f+g", "a%2Fb%3Fc%3Dd%26e%23f%2Bg"},
        {"", ""},
        {"\r\n", "%0D%0A"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tav::UrlEncode(in), out) << in;
    // The length is given explicitly so the zero byte stays in the string and is encoded as %00.
    EXPECT_EQ(tav::UrlEncode(std::string_view("a\0b", 3)), "a%00b");
}

}  // namespace
