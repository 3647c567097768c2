#pragma once
// The program's icon as PNG files of several sizes, rendered from
// resources/icons/tavrolune.svg when the build is configured.
#include <cstddef>
#include <span>

namespace tav {

struct EmbeddedIcon {
    int size;  // pixels, square
    const unsigned char* png;
    size_t length;
};
std::span<const EmbeddedIcon> EmbeddedIcons();

}  // namespace tav
