#pragma once
// Shared pieces of the recording tests: reading a recording back through the
// player's own decoder, and running the messages the recorder posts.
#include <string>

#include "Player.h"
#include "Signal.h"

namespace tavtest {

// The whole file decoded to interleaved floats; false when it cannot be opened.
bool DecodeFile(const std::string& path, Audio* out);

// Runs the UI-thread calls posted so far (what the main window does with
// them); returns how many ran.
int RunPostedCalls(OfflinePlayer& player);

// The files of a folder (names only), sorted.
std::vector<std::string> FilesIn(const std::string& folder);

}  // namespace tavtest
