#include "playlist/Core.h"

namespace tav {

Core::Core() : settings(Settings()), player(settings), playlist(ThePlaylist()), recent(TheRecentFiles()) {}

Core::~Core() = default;

}  // namespace tav
