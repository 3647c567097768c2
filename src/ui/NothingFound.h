#pragma once
// What a directory search says when it brings nothing. A blind user cannot
// see a network icon, so "not reached" and "nothing matched" must not sound
// alike.
#include <string>

#include "platform/HttpFailure.h"

namespace tav {

// The failure's reason, translated, with its status put in.
std::string FailureWords(const HttpFailure& failure);

// empty ("No stations found", translated) when the service answered, else
// unreachable ("Could not reach the station directory:", translated), a
// space and why ("the server name could not be looked up").
std::string NothingFoundText(const std::string& empty, const std::string& unreachable, const HttpFailure& failure);

}  // namespace tav
