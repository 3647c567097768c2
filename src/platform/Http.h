#pragma once
// The one HTTP client of the program (libcurl underneath): station
// directories, stream playlists, podcast feeds and episodes, the YouTube API
// and the updater all go through here.
//
// Every request identifies itself as "Tavrolune/1.0" unless told otherwise,
// verifies TLS, follows at most 10 redirects, speaks only http and https (a
// redirect to file://, ftp:// or anything else fails), gives up on a server
// that does not connect or stalls, and never holds more than its size cap.
// A server on the internet cannot send a request into the user's own
// machine or network: a redirect from a public address to a loopback,
// link-local or private one fails (an address the user gives that is local
// is reached as always, redirects within it too).
// A request blocks its thread; another thread (the UI) can end it through a
// CancelToken within about a second.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

// Shared between the thread that waits for a request and the one that wants
// to stop it (Escape in a dialog, program exit).
class CancelToken {
public:
    void cancel() { flag_.store(true, std::memory_order_relaxed); }
    void reset() { flag_.store(false, std::memory_order_relaxed); }
    bool cancelled() const { return flag_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> flag_{false};
};

// Puts a token in force for every request made on this thread while the
// scope lives, also those made deep inside code that knows nothing of it
// (a search that resolves three playlists). Scopes nest; the innermost wins.
class CancelScope {
public:
    explicit CancelScope(const CancelToken* token);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    const CancelToken* previous_;
};
// The token in force on this thread, or nullptr.
const CancelToken* CurrentCancelToken();

inline constexpr const char* kUserAgent = "Tavrolune/1.0";

struct HttpRequest {
    std::string url;
    // Complete header lines without their line end ("Accept: application/json").
    // A line holding a carriage return or line feed is cut there.
    std::vector<std::string> headers;
    // Both empty: no credentials. They are never sent to another host that a
    // redirect leads to.
    std::string userName;
    std::string password;
    std::string userAgent = kUserAgent;

    // The body may not grow beyond this (a Content-Length above it fails at once).
    uint64_t maxBytes = 8u << 20;
    long connectTimeoutMs = 15000;
    // Fewer than lowSpeedBytes per second for lowSpeedSeconds in a row: a stall.
    long lowSpeedBytes = 16;
    long lowSpeedSeconds = 20;
    // The whole request, 0 = no limit (a long download relies on the stall rule).
    long totalTimeoutMs = 60000;
    int maxRedirects = 10;
    // A status of 400 or above counts as a failure (HttpError::Status); off, an
    // error page is returned like any other body.
    bool failOnHttpError = false;

    // nullptr: the thread's CurrentCancelToken().
    const CancelToken* cancel = nullptr;
    // Called as the body arrives (total 0 when the server did not say);
    // returning false stops the request (HttpError::Cancelled).
    std::function<bool(uint64_t received, uint64_t total)> progress;
    // Asked once, before the first body byte is kept, with the Content-Type
    // (may be empty); false ends the request (HttpError::Refused). A stream
    // playlist lookup refuses an endless audio stream this way.
    std::function<bool(std::string_view contentType)> acceptType;
};

enum class HttpError {
    None,              // an answer arrived (whatever its status, unless failOnHttpError)
    BadUrl,            // empty, malformed, or a scheme other than http/https
    Connect,           // name not resolved, connection refused
    Timeout,           // connect, stall or total time-out
    TooLarge,          // the body would pass maxBytes
    TooManyRedirects,
    Cancelled,         // the token, or the progress callback
    Tls,               // certificate or handshake
    Status,            // failOnHttpError and a status of 400 or above
    File,              // the download target could not be written
    Refused,           // acceptType said no
    Network,           // anything else on the way
    LocalRedirect,     // a public server redirected to a local address
};

struct HttpResponse {
    HttpError error = HttpError::BadUrl;
    long status = 0;           // 0: no HTTP answer
    std::string finalUrl;      // after redirects
    std::string contentType;
    std::string body;          // raw bytes (empty for downloads)
    uint64_t received = 0;     // body bytes, also for downloads
    std::string errorText;     // for diagnostics, not for speech

    bool ok() const { return error == HttpError::None; }
};

// GET into memory.
HttpResponse HttpFetch(const HttpRequest& request);

// GET streamed into the file at path (created or truncated, mode 0644). On
// any failure the file is removed, so no partial file is ever left behind.
// The caller chooses the name; DownloadToFile writes under a temporary name.
HttpResponse HttpDownload(const HttpRequest& request, const std::string& path);

// GET into "<target>.part" beside target, then renamed over target when the
// request succeeded; on failure or cancel the partial file is removed and an
// existing target stays as it was. Sets failOnHttpError: a 404 page is not
// saved as the wanted file.
HttpResponse DownloadToFile(HttpRequest request, const std::string& target);

// The short form the station searches use: GET with "Accept: */*" and the
// extra header lines, the body as text (invalid UTF-8 repaired, cut at the
// first zero byte); empty on any failure. The status is not looked at: an
// error page comes back like any other body. At most maxBytes.
std::string HttpGet(const std::string& url, const std::vector<std::string>& extraHeaders = {},
                    uint64_t maxBytes = 4u << 20);

// A body as text: cut at the first zero byte, invalid UTF-8 repaired.
std::string BodyText(std::string_view body);

// Query-string value encoding: A-Z a-z 0-9 - . _ ~ stay, a space becomes "+",
// every other byte of the UTF-8 text becomes "%XX" (upper-case hex).
std::string UrlEncode(std::string_view text);

// True for http:// and https:// (any case): what the client agrees to fetch.
bool IsHttpUrl(std::string_view url);

// A loopback, link-local, private-network or unspecified address, IPv4 or
// IPv6 (an IPv4 address mapped into IPv6 as the IPv4 one), in the text form
// the system writes: the user's own machine or network. False for anything
// that is not an address.
bool IsLocalNetworkAddress(std::string_view ip);

// Tests stand for a server on the internet with a loopback address of their
// own (127.0.0.2): these addresses count as public. Empty: none.
void SetPublicAddressesForTests(std::vector<std::string> addresses);

}  // namespace tav
