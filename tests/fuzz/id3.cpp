// ID3v2 tags (frames, text encodings, comments, chapter frames) and the
// ID3v1 block; the input is the raw tag as a file starts with it.
#include <algorithm>
#include <cmath>

#include "FuzzSupport.h"
#include "platform/Utf8.h"
#include "playback/Chapters.h"
#include "playback/Tags.h"

using tavfuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view tag = tavfuzz::Text(data, size);
    for (const tav::Id3v2Frame& f : tav::Id3v2Frames(tag)) {
        Require(f.data.data() >= tag.data() && f.data.data() + f.data.size() <= tag.data() + tag.size(),
                "frames lie inside the tag");
        Require(tav::IsValidUtf8(tav::DecodeId3v2Text(f.data)), "text frames decode to UTF-8");
        Require(tav::IsValidUtf8(tav::DecodeId3v2Comment(f.data)), "comments decode to UTF-8");
    }
    for (const char* id : {"TIT2", "TPE1", "TALB", "TYER", "TDRC", "TRCK", "TCON", "COMM"})
        (void)tav::Id3v2Value(tag, id);

    const std::vector<tav::Chapter> chapters = tav::ChaptersFromId3v2(tag);
    for (const tav::Chapter& c : chapters) Require(std::isfinite(c.start) && c.start >= 0, "chapter starts");
    Require(std::is_sorted(chapters.begin(), chapters.end(),
                           [](const tav::Chapter& a, const tav::Chapter& b) { return a.start < b.start; }),
            "chapters are in time order");

    // The last 128 bytes as an ID3v1 block.
    if (size >= 128)
        if (const auto v1 = tav::ParseId3v1(tag.substr(size - 128)))
            Require(tav::IsValidUtf8(v1->title) && tav::IsValidUtf8(v1->comment), "ID3v1 text is UTF-8");
    return 0;
}
