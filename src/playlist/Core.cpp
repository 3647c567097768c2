/*
 * Builds the Core, handing the player its settings, which must already be constructed; the
 * destructor is defaulted out of line.
 */
#include "playlist/Core.h"

namespace tav {

Core::Core() : player(settings) {}

Core::~Core() = default;

}  // namespace tav
