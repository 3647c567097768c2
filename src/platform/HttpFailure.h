#pragma once
// Why a request brought nothing to read, in words for the user: offline and
// an empty answer must not sound alike to someone who cannot see a network
// icon.
#include "platform/Http.h"

namespace tav {

struct HttpFailure {
    // English, to be translated by the caller; "%d" in it stands for status.
    // nullptr: the server was reached and answered.
    const char* reason = nullptr;
    int status = 0;
    explicit operator bool() const { return reason != nullptr; }
};

// The failure of response: no answer at all (name not found, refused, time
// out, TLS, ...), or an error answer (status 400 and above), which holds
// nothing to read either. A cancelled request counts as none: the user
// ended it and hears nothing about it.
HttpFailure FailureOf(const HttpResponse& response);

}  // namespace tav
