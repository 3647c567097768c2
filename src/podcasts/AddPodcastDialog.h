#pragma once
// The Add Podcast dialog: a feed address and, for a private feed, a user
// name and password (used for that one fetch, never stored).
#include <optional>
#include <string>

class wxWindow;

namespace tav {

struct AddPodcastAnswer {
    std::string url;  // trimmed, never empty
    std::string userName;
    std::string password;
};

// Nothing when cancelled. OK with an empty address shows a warning and
// keeps the dialog open.
std::optional<AddPodcastAnswer> AskForPodcast(wxWindow* owner);

}  // namespace tav
