#pragma once
// Web addresses as documents and users write them: schemes in any letter
// case, and references relative to the document they were found in (a feed's
// "episode.mp3", a station list's "live.mp3"). Resolution follows RFC 3986.
#include <string>
#include <string_view>

namespace tav {

// The address with its scheme in lower case ("HTTP://Host/Path" becomes
// "http://Host/Path"); only a leading "scheme://" is touched, the rest and any
// other text stay as they are. FFmpeg and the stored lists want this form.
std::string WithLowerScheme(std::string_view url);

// The target of reference read in the document at base (RFC 3986, section
// 5.2): an absolute reference stands for itself, "x.mp3", "../x.mp3",
// "/x.mp3", "//host/x.mp3", "?q" and "#f" are taken relative to base. The
// scheme of the result is lower case. Empty when base has no scheme and the
// reference none either.
std::string ResolveUrl(std::string_view base, std::string_view reference);

// The text could be a URI reference as a document writes one: not empty, and
// no blanks, control characters or characters that never appear unescaped in
// one (< > " { } | \ ^ `). Letters beyond ASCII are allowed (they are sent as
// written). A line of an error page rarely passes.
bool IsUrlReferenceText(std::string_view text);

}  // namespace tav
