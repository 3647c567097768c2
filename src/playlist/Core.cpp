#include "playlist/Core.h"

namespace tav {

namespace {
Core* gNewest = nullptr;
}  // namespace

Core& TheCore() { return *gNewest; }

Core::Core() : settings(Settings()), player(settings), playlist(ThePlaylist()), recent(TheRecentFiles()) {
    gNewest = this;
}

Core::~Core() {
    if (gNewest == this) gNewest = nullptr;
}

}  // namespace tav
