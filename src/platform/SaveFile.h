#pragma once
// Writing a whole file so that a crash, a full disk or a failed write leaves
// the old copy as it was: a temporary file beside it, flushed, then renamed
// over it.
#include <string>
#include <string_view>

namespace tav {

// False (errno set, the old file untouched, no temporary file left) when any
// step fails. A new file gets mode 0644; an existing one keeps its mode. A
// symbolic link is written through, not replaced.
bool SaveFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace tav
