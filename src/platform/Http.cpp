/*
 * Runs every HTTP GET through one libcurl easy handle per request. Perform turns an HttpRequest
 * into curl options and passes one Transfer record to three callbacks: OnConnected before each
 * request, OnBody for each body chunk, and OnProgress while the transfer runs. A callback that
 * stops the transfer writes its reason into the Transfer, and that reason wins over curl's code
 * when the response is built. HttpFetch keeps the body in memory, and HttpDownload writes it to a
 * file descriptor, syncs the file and removes it on failure. DownloadToFile writes under ".part"
 * and renames the result; a request without a token of its own uses the CancelScope token of its
 * thread.
 */
#include "platform/Http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/Utf8.h"

namespace tav {

namespace {

// One per thread, so a scope on one thread never affects requests made on another.
thread_local const CancelToken* tCurrentToken = nullptr;

void GlobalInit() {
    static std::once_flag once;
    // curl_global_init must run before the first easy handle; call_once runs it once even when the
    // first requests start on several threads together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Folds ASCII letters only; a text shorter than the prefix gives false.
bool StartsWithNoCaseView(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i], b = prefix[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// Where the body goes and what has been seen of it.
struct Transfer {
    CURL* curl = nullptr;
    const HttpRequest* request = nullptr;
    const CancelToken* token = nullptr;
    std::string* memory = nullptr;  // GET into memory
    int fd = -1;                    // or into a file
    uint64_t received = 0;
    bool typeChecked = false;
    // Why a callback ended the transfer; curl only knows that it was ended.
    HttpError stoppedBy = HttpError::None;
    // Requests made so far (one per redirect), and whether the first went
    // to a public address.
    int requests = 0;
    bool publicOrigin = false;
};

std::mutex gPublicForTestsMutex;
std::vector<std::string> gPublicForTests;

// Addresses from the test list come first and always count as public; a null address also counts
// as public.
bool CountsAsLocal(const char* ip) {
    if (!ip) return false;
    {
        std::lock_guard<std::mutex> hold(gPublicForTestsMutex);
        for (const std::string& a : gPublicForTests)
            if (a == ip) return false;
    }
    return IsLocalNetworkAddress(ip);
}

// Called once a connection is there, before each request (the first, then
// one per redirect): a public origin may not lead into a local network.
// The address is the one connected to, so a name that resolves differently
// the second time changes nothing.
int OnConnected(void* user, char* primaryIp, char*, int, int) {
    auto* t = static_cast<Transfer*>(user);
    const bool local = CountsAsLocal(primaryIp);
    if (t->requests++ == 0) {
        t->publicOrigin = !local;
        return CURL_PREREQFUNC_OK;
    }
    if (t->publicOrigin && local) {
        t->stoppedBy = HttpError::LocalRedirect;
        return CURL_PREREQFUNC_ABORT;
    }
    return CURL_PREREQFUNC_OK;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Asked on the first chunk only, once the headers have been read and curl knows the
    // Content-Type.
    if (!t->typeChecked) {
        t->typeChecked = true;
        if (t->request->acceptType) {
            const char* type = nullptr;
            curl_easy_getinfo(t->curl, CURLINFO_CONTENT_TYPE, &type);
            if (!t->request->acceptType(type ? type : "")) {
                t->stoppedBy = HttpError::Refused;
                return 0;
            }
        }
    }
    // The room left is maxBytes minus received, with received capped so the subtraction cannot
    // wrap. With maxBytes 100, received 90 and a 20-byte chunk, 20 > 10, so nothing of the chunk
    // is kept. Returning less than n makes curl end the transfer.
    if (n > t->request->maxBytes - std::min<uint64_t>(t->received, t->request->maxBytes)) {
        t->stoppedBy = HttpError::TooLarge;
        return 0;
    }
    if (t->memory) {
        t->memory->append(data, n);
    } else {
        size_t done = 0;
        // Loops over partial writes and retries on EINTR; a write of 0 bytes counts as a failure.
        while (done < n) {
            const ssize_t w = ::write(t->fd, data + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                t->stoppedBy = HttpError::File;
                return 0;
            }
            done += static_cast<size_t>(w);
        }
    }
    t->received += n;
    if (t->request->progress) {
        curl_off_t total = -1;
        curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        // curl reports -1 for an unknown length, which is passed on as 0.
        if (!t->request->progress(t->received, total > 0 ? static_cast<uint64_t>(total) : 0)) {
            t->stoppedBy = HttpError::Cancelled;
            return 0;
        }
    }
    return n;
}

// curl calls this often while data flows and about once a second while it
// waits, so a cancel is seen within a second.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->token && t->token->cancelled()) {
        t->stoppedBy = HttpError::Cancelled;
        // A non-zero return makes curl end with CURLE_ABORTED_BY_CALLBACK.
        return 1;
    }
    return 0;
}

// Used only when no callback recorded a reason of its own.
HttpError ErrorOf(CURLcode code) {
    switch (code) {
        case CURLE_OK: return HttpError::None;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT: return HttpError::BadUrl;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT: return HttpError::Connect;
        case CURLE_OPERATION_TIMEDOUT: return HttpError::Timeout;
        case CURLE_FILESIZE_EXCEEDED: return HttpError::TooLarge;
        case CURLE_TOO_MANY_REDIRECTS: return HttpError::TooManyRedirects;
        case CURLE_ABORTED_BY_CALLBACK: return HttpError::Cancelled;
        case CURLE_HTTP_RETURNED_ERROR: return HttpError::Status;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return HttpError::Tls;
        default: return HttpError::Network;
    }
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

HttpResponse Perform(const HttpRequest& request, std::string* memory, int fd) {
    HttpResponse response;
    // Checked before curl is touched, so any other scheme never reaches curl.
    if (!IsHttpUrl(request.url)) {
        response.error = HttpError::BadUrl;
        response.errorText = "Only http:// and https:// addresses can be fetched";
        return response;
    }
    GlobalInit();
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        response.error = HttpError::Network;
        response.errorText = "Cannot start the HTTP client";
        return response;
    }
    CURL* c = curl.get();

    bool hasAccept = false;
    curl_slist* rawHeaders = nullptr;
    for (const std::string& line : request.headers) {
        // Cutting at the first CR or LF means one entry can never add a second header line; an
        // entry that is empty after the cut is skipped.
        std::string clean = line.substr(0, line.find_first_of("\r\n"));
        if (clean.empty()) continue;
        if (StartsWithNoCaseView(clean, "accept:")) hasAccept = true;
        // When curl_slist_append fails it returns null, and the list built so far is kept.
        if (curl_slist* next = curl_slist_append(rawHeaders, clean.c_str())) rawHeaders = next;
    }
    if (!hasAccept)
        if (curl_slist* next = curl_slist_append(rawHeaders, "Accept: */*")) rawHeaders = next;
    std::unique_ptr<curl_slist, CurlFree> headers(rawHeaders);

    Transfer transfer;
    transfer.curl = c;
    transfer.request = &request;
    // The request's own token wins over the token of the thread's scope.
    transfer.token = request.cancel ? request.cancel : CurrentCancelToken();
    transfer.memory = memory;
    transfer.fd = fd;

    // curl writes its detailed message here; the buffer must outlive curl_easy_perform, which it
    // does on this stack frame.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
    // Keeps curl from using signals for its time-outs, which multithreaded programs need.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // An empty string offers every encoding curl supports and decodes the body, so maxBytes and
    // received count decoded bytes.
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedBytes);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, request.lowSpeedSeconds);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.totalTimeoutMs);
    // Lets curl fail at once on a Content-Length above maxBytes, before any body arrives.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    curl_easy_setopt(c, CURLOPT_FAILONERROR, request.failOnHttpError ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    // The transfer-info callback is only called when progress meter callbacks are switched on.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, &OnConnected);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &transfer);
    if (!request.userName.empty() || !request.password.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, request.userName.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }

    const CURLcode code = curl_easy_perform(c);

    // Read even after a failure; it stays 0 when no HTTP answer arrived.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    if (const char* effective = nullptr; curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        response.finalUrl = effective;
    if (const char* type = nullptr; curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        response.contentType = type;
    response.received = transfer.received;
    if (code == CURLE_OK) {
        response.error = HttpError::None;
    } else {
        // A callback's reason comes first because curl only reports that the write or the transfer
        // was ended.
        response.error = transfer.stoppedBy != HttpError::None ? transfer.stoppedBy : ErrorOf(code);
        response.errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
        if (response.error == HttpError::LocalRedirect)
            response.errorText = "A server on the internet redirected to an address of this machine or network";
    }
    return response;
}

}  // namespace

// Saves the outer token and restores it on destruction, so nested scopes unwind in reverse order.
CancelScope::CancelScope(const CancelToken* token) : previous_(tCurrentToken) { tCurrentToken = token; }
CancelScope::~CancelScope() { tCurrentToken = previous_; }
const CancelToken* CurrentCancelToken() { return tCurrentToken; }

bool IsHttpUrl(std::string_view url) {
    return StartsWithNoCaseView(url, "http://") || StartsWithNoCaseView(url, "https://");
}

bool IsLocalNetworkAddress(std::string_view text) {
    // inet_pton needs a terminated string; the copy is capped at 64 characters, more than any
    // address text takes.
    const std::string ip(text.substr(0, 64));
    const auto local4 = [](const unsigned char* a) {
        return a[0] == 0 || a[0] == 10 || a[0] == 127 ||                 // this network, private, loopback
               (a[0] == 100 && (a[1] & 0xC0) == 64) ||                  // shared (carrier) 100.64/10
               (a[0] == 169 && a[1] == 254) ||                          // link-local
               (a[0] == 172 && (a[1] & 0xF0) == 16) ||                  // private 172.16/12
               (a[0] == 192 && a[1] == 168);                            // private 192.168/16
    };
    unsigned char a[16];
    // Dotted IPv4 is tried first, then IPv6; text that is neither gives false.
    if (inet_pton(AF_INET, ip.c_str(), a) == 1) return local4(a);
    if (inet_pton(AF_INET6, ip.c_str(), a) != 1) return false;
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(a, kMapped, 12) == 0) return local4(a + 12);
    static const unsigned char kZero[15] = {};
    // Of the addresses whose first 15 bytes are zero, only :: and ::1 count as local.
    if (std::memcmp(a, kZero, 15) == 0) return a[15] <= 1;  // :: and ::1
    return (a[0] & 0xFE) == 0xFC ||                  // unique local fc00::/7
           (a[0] == 0xFE && (a[1] & 0xC0) == 0x80) ||  // link-local fe80::/10
           (a[0] == 0xFE && (a[1] & 0xC0) == 0xC0);    // site-local fec0::/10
}

void SetPublicAddressesForTests(std::vector<std::string> addresses) {
    std::lock_guard<std::mutex> hold(gPublicForTestsMutex);
    gPublicForTests = std::move(addresses);
}

HttpResponse HttpFetch(const HttpRequest& request) {
    std::string body;
    HttpResponse response = Perform(request, &body, -1);
    // The body is moved in only on success, so a failed response has an empty body even when bytes
    // arrived.
    if (response.ok()) response.body = std::move(body);
    return response;
}

HttpResponse HttpDownload(const HttpRequest& request, const std::string& path) {
    HttpResponse response;
    // A URL that is not http or https fails before the file is created or truncated.
    if (!IsHttpUrl(request.url)) return Perform(request, nullptr, -1);  // refused before any file exists
    // O_NOFOLLOW makes the open fail when path is a symbolic link.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        response.error = HttpError::File;
        response.errorText = std::string("Cannot create ") + path + ": " + std::strerror(errno);
        return response;
    }
    response = Perform(request, nullptr, fd);
    // EINVAL means the file kind cannot be synced and is not counted as a failure; close runs
    // either way.
    bool written = ::fsync(fd) == 0 || errno == EINVAL;
    written = ::close(fd) == 0 && written;
    if (response.ok() && !written) {
        response.error = HttpError::File;
        response.errorText = std::string("Cannot write ") + path;
    }
    // Removes the file on any failure, including a failed sync or close after a good transfer.
    if (!response.ok()) ::unlink(path.c_str());
    return response;
}

HttpResponse DownloadToFile(HttpRequest request, const std::string& target) {
    request.failOnHttpError = true;
    const std::string partial = target + ".part";
    HttpResponse response = HttpDownload(request, partial);
    if (!response.ok()) return response;
    // Because the ".part" file sits beside target, POSIX rename replaces target in one step, and a
    // failed rename leaves the old target untouched.
    if (std::rename(partial.c_str(), target.c_str()) != 0) {
        response.error = HttpError::File;
        response.errorText = std::string("Cannot rename to ") + target + ": " + std::strerror(errno);
        ::unlink(partial.c_str());
    }
    return response;
}

std::string HttpGet(const std::string& url, const std::vector<std::string>& extraHeaders, uint64_t maxBytes) {
    HttpRequest request;
    request.url = url;
    request.headers = extraHeaders;
    request.maxBytes = maxBytes;
    HttpResponse response = HttpFetch(request);
    // An empty string stands both for a failure and for an empty body.
    return response.ok() ? BodyText(response.body) : std::string();
}

// Without a zero byte, find returns npos and the whole body is kept.
std::string BodyText(std::string_view body) { return RepairUtf8(body.substr(0, body.find('\0'))); }

// Treats the text as bytes: "a b/é" becomes "a+b%2F%C3%A9".
std::string UrlEncode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high four bits give the first hex digit, the low four the second.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace tav
