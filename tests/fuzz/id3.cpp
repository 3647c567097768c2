// ID3v2 tags (frames, text encodings, comments, chapter frames) and the
// ID3v1 block; the input is a file that starts with the tag. The tag is read
// as the engine reads it from a file and also walked raw.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "FuzzSupport.h"
#include "platform/Utf8.h"
#include "playback/Chapters.h"
#include "playback/Tags.h"
#include "playback/engine/Id3File.h"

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

    // From the file: never more than the caps, only frames that are read.
    if (size > 0) {
        std::FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        Require(f != nullptr, "fmemopen");
        const auto kept = tav::engine::detail::ReadId3v2Tag(f);
        std::fclose(f);
        if (kept) {
            Require(kept->size() <= tav::engine::detail::kMaxId3TagBytes + 10, "the tag cap holds");
            for (const tav::Id3v2Frame& k : tav::Id3v2Frames(*kept))
                Require(k.data.size() <= tav::engine::detail::kMaxId3FrameBytes, "the frame cap holds");
            (void)tav::ChaptersFromId3v2(*kept);
        }
    }

    // The last 128 bytes as an ID3v1 block.
    if (size >= 128)
        if (const auto v1 = tav::ParseId3v1(tag.substr(size - 128)))
            Require(tav::IsValidUtf8(v1->title) && tav::IsValidUtf8(v1->comment), "ID3v1 text is UTF-8");
    return 0;
}
