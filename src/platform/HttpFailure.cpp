#include "platform/HttpFailure.h"

#include <algorithm>
#include <climits>

namespace tav {

namespace {

bool MentionsResolving(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text.find("resolve") != std::string::npos;
}

// The words for a failed request; nullptr for none and for a cancel.
const char* FailureText(HttpError error, const std::string& detail) {
    switch (error) {
        case HttpError::None:
        case HttpError::Cancelled: return nullptr;
        // The usual sign of no network at all: the name cannot be looked up.
        case HttpError::Connect:
            if (MentionsResolving(detail)) return "the server name could not be looked up";
            return "no connection could be made";
        case HttpError::Timeout: return "the server did not answer in time";
        case HttpError::Tls: return "the secure connection failed";
        case HttpError::TooLarge: return "the answer was too large";
        case HttpError::TooManyRedirects: return "too many redirects";
        case HttpError::Status: return "the server answered with error %d";
        case HttpError::BadUrl: return "the address is not valid";
        case HttpError::LocalRedirect: return "the server redirected into this machine or its network";
        default: return "the network failed";
    }
}

}  // namespace

HttpFailure FailureOf(const HttpResponse& r) {
    HttpFailure f;
    // An error page holds nothing to read either.
    const HttpError error = r.error == HttpError::None && r.status >= 400 ? HttpError::Status : r.error;
    f.reason = FailureText(error, r.errorText);
    if (error == HttpError::Status) f.status = static_cast<int>(std::clamp<long>(r.status, 0, INT_MAX));
    return f;
}

}  // namespace tav
