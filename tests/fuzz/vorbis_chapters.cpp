// Chapter lists in Vorbis comments (CHAPTERnnn=time, CHAPTERnnnNAME=text);
// the input is the comment list, one comment per line.
#include <cmath>

#include "FuzzSupport.h"
#include "platform/Utf8.h"
#include "playback/Chapters.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> comments = tavfuzz::Split(tavfuzz::Text(data, size), '\n');
    for (const tav::Chapter& c : tav::ChaptersFromVorbisComments(comments)) {
        Require(std::isfinite(c.start), "chapter starts are finite");
        Require(tav::IsValidUtf8(c.title), "chapter titles are UTF-8");
    }
    return 0;
}
