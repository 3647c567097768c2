// Addresses as documents and users write them: relative references read
// against the document's address (the examples of RFC 3986, section 5.4),
// schemes in any letter case, and why a request brought nothing, in words
// for the user.
#include <gtest/gtest.h>

#include "WebServer.h"
#include "i18n/Translate.h"
#include "platform/Http.h"
#include "platform/HttpFailure.h"
#include "platform/Url.h"
#include "ui/NothingFound.h"

namespace {

TEST(ResolveUrl, TheNormalAndAbnormalExamplesOfTheStandard) {
    const char* const base = "http://a/b/c/d;p?q";
    const std::pair<const char*, const char*> cases[] = {
        // Section 5.4.1.
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"}, {"//g", "http://g"}, {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"}, {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"},
        {"../", "http://a/b/"}, {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"},
        {"../../g", "http://a/g"},
        // Section 5.4.2.
        {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
        {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."},
        {"..g", "http://a/b/c/..g"}, {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
        {"g;x=1/../y", "http://a/b/c/y"}, {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"},
    };
    // The reference is streamed into the failure message so a failing pair names itself.
    for (const auto& [reference, target] : cases) EXPECT_EQ(tav::ResolveUrl(base, reference), target) << reference;
}

// A query on the base is dropped and a port is kept. A base that is only a host resolves as if its
// path were "/". A scheme written in capitals, in the base or in the reference, comes out
// lower-case while the host keeps its case. An empty base or a base that is not an address gives
// an empty string.
TEST(ResolveUrl, StationListsAndFeedsAsServersWriteThem) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"https://radio.example/lists/station.m3u", "live.mp3", "https://radio.example/lists/live.mp3"},
        {"https://radio.example/lists/station.m3u?id=5", "live.mp3", "https://radio.example/lists/live.mp3"},
        {"https://radio.example", "live.mp3", "https://radio.example/live.mp3"},  // a host without a path
        {"https://radio.example:8000/a/b.pls", "../c/live", "https://radio.example:8000/c/live"},
        {"HTTP://Radio.Example/list.m3u", "live.mp3", "http://Radio.Example/live.mp3"},  // lower-case scheme
        {"https://radio.example/list.m3u", "HTTP://other.example/x", "http://other.example/x"},
        {"https://radio.example/list.m3u", "//cdn.example/x.mp3", "https://cdn.example/x.mp3"},
        {"", "live.mp3", ""},  // nothing to read it against
        {"not an address", "live.mp3", ""},
    };
    for (const auto& [base, reference, target] : cases)
        EXPECT_EQ(tav::ResolveUrl(base, reference), target) << base << " + " << reference;
}

// Only the scheme is lowered: host and path keep their case. A title with a colon, a drive path
// and a candidate starting with a digit all come back unchanged.
TEST(Url, SchemesInAnyCaseAreWrittenInLowerCase) {
    const std::pair<const char*, const char*> cases[] = {
        {"HTTP://Feeds.Example/Show.XML", "http://Feeds.Example/Show.XML"},
        {"Https://h/x", "https://h/x"},
        {"http://h/UPPER", "http://h/UPPER"},
        {"Radio: Jazz", "Radio: Jazz"},          // not an address: left alone
        {"C:\\Music\\a.mp3", "C:\\Music\\a.mp3"},
        {"", ""},
        {"1HTTP://h", "1HTTP://h"},             // a scheme starts with a letter
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tav::WithLowerScheme(in), out) << in;
}

TEST(Url, WhatCanBeAReference) {
    // Accepted: relative and absolute paths, queries, raw UTF-8 bytes, percent escapes and a
    // colon.
    for (const char* yes : {"live.mp3", "../a/b?c=d&e=f", "/x", "caf\xC3\xA9.mp3", "%20x", "a:b"})
        EXPECT_TRUE(tav::IsUrlReferenceText(yes)) << yes;
    for (const char* no : {"", "two words", "<html>", "a\"b", "tab\there", "C:\\x", "{x}", "a|b", "x^y", "`x`"})
        EXPECT_FALSE(tav::IsUrlReferenceText(no)) << no;
}

// Each response is built by hand, so no network is involved. A status of 400 or above is a failure
// even when the error is None. A Connect error is worded by its detail text: a failed host lookup
// reads differently from a refused connection.
TEST(Url, FailuresInWordsForTheUser) {
    using tav::HttpError;
    struct Case {
        HttpError error;
        // Zero where no answer arrived.
        long status;
        const char* detail;
        const char* reason;  // nullptr: no failure
    };
    const Case cases[] = {
        {HttpError::None, 200, "", nullptr},
        {HttpError::None, 404, "", "the server answered with error %d"},
        {HttpError::None, 503, "", "the server answered with error %d"},
        {HttpError::Status, 500, "", "the server answered with error %d"},
        {HttpError::Connect, 0, "Could not resolve host: de1.api.radio-browser.info", "the server name could not be looked up"},
        {HttpError::Connect, 0, "Failed to connect to 127.0.0.1 port 1: Connection refused", "no connection could be made"},
        {HttpError::Timeout, 0, "", "the server did not answer in time"},
        {HttpError::Tls, 0, "", "the secure connection failed"},
        {HttpError::TooLarge, 200, "", "the answer was too large"},
        {HttpError::Network, 0, "", "the network failed"},
        {HttpError::LocalRedirect, 302, "", "the server redirected into this machine or its network"},
        {HttpError::Cancelled, 0, "", nullptr},  // the user ended it
    };
    for (const Case& c : cases) {
        tav::HttpResponse r;
        r.error = c.error;
        r.status = c.status;
        r.errorText = c.detail;
        const tav::HttpFailure f = tav::FailureOf(r);
        // Null reasons compare as "(none)" because a std::string cannot be built from a null
        // pointer.
        EXPECT_EQ(f.reason ? std::string(f.reason) : "(none)", c.reason ? c.reason : "(none)") << c.detail;
        // An HttpFailure tests true exactly when it carries a reason.
        EXPECT_EQ(static_cast<bool>(f), c.reason != nullptr);
    }
    tav::HttpResponse down;
    down.error = HttpError::None;
    down.status = 503;
    const tav::HttpFailure f = tav::FailureOf(down);
    // With a failure, the second text is joined to the reason, and the status replaces "%d".
    EXPECT_EQ(tav::NothingFoundText("No stations found", "Could not reach the station directory:", f),
              "Could not reach the station directory: the server answered with error 503");
    // An empty failure gives the first text alone.
    EXPECT_EQ(tav::NothingFoundText("No stations found", "Could not reach the station directory:", {}),
              "No stations found");
    // In French too, with the status put in.
    tav::LoadTranslationTables();
    // The tables are loaded before switching. English is set back at once so later tests are not
    // run in French.
    tav::SetLanguage("fr");
    const std::string french = tav::FailureWords(f);
    tav::SetLanguage("en");
    // The French wording differs from the English, contains the status and keeps no "%d"
    // placeholder.
    EXPECT_NE(french, "the server answered with error 503");
    EXPECT_NE(french.find("503"), std::string::npos) << french;
    EXPECT_EQ(french.find("%d"), std::string::npos) << french;
}

// Each test gets its own local web server. SetUp stops the test if the server did not start.
class UrlServer : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.ready()); }
    tavtest::WebServer server_;
};

// A redirect whose Location writes the scheme in capitals is followed.
TEST_F(UrlServer, ARedirectToAnUpperCaseSchemeIsFollowed) {
    tav::HttpRequest request;
    request.url = server_.url("/redirect-upper");
    const tav::HttpResponse r = tav::HttpFetch(request);
    ASSERT_TRUE(r.ok()) << r.errorText;
    EXPECT_EQ(r.body, "hello");
    // finalUrl is where the redirects ended, not the address asked for.
    EXPECT_EQ(r.finalUrl, server_.url("/ok"));
    // Asked in capitals itself.
    request.url = "HTTP" + server_.base().substr(4) + "/ok";
    EXPECT_EQ(tav::HttpFetch(request).body, "hello");
}

TEST_F(UrlServer, NobodyListeningIsAFailureAnEmptyAnswerIsNot) {
    tav::HttpRequest request;
    // A free port has no listener, so the connection is refused rather than timed out.
    request.url = "http://127.0.0.1:" + std::to_string(tavtest::FreePort()) + "/json";
    const tav::HttpFailure closed = tav::FailureOf(tav::HttpFetch(request));
    ASSERT_TRUE(closed);
    EXPECT_STREQ(closed.reason, "no connection could be made");
    request.url = server_.url("/ok");
    // An answer that arrives with a success status yields an empty failure.
    EXPECT_FALSE(tav::FailureOf(tav::HttpFetch(request)));
    request.url = server_.url("/404");
    const tav::HttpFailure missing = tav::FailureOf(tav::HttpFetch(request));
    ASSERT_TRUE(missing);
    // The failure keeps the status it was made from.
    EXPECT_EQ(missing.status, 404);
}

}  // namespace
