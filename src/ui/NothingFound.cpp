/*
 * Turns an HTTP failure into translated words, putting the status in place of the first "%d" of
 * the reason; a false failure gives an empty string.
 */
#include "ui/NothingFound.h"

#include "i18n/Translate.h"

namespace tav {

std::string FailureWords(const HttpFailure& failure) {
    if (!failure) return {};
    std::string why = Translate(failure.reason);
    if (const size_t at = why.find("%d"); at != std::string::npos) why.replace(at, 2, std::to_string(failure.status));
    return why;
}

std::string NothingFoundText(const std::string& empty, const std::string& unreachable, const HttpFailure& failure) {
    return failure ? unreachable + " " + FailureWords(failure) : empty;
}

}  // namespace tav
