// ID3v2 tags read from files: a tag holding a picture of many megabytes, or
// claiming far more than the file has, costs little memory and still gives
// the title, the artist and the chapters.
#include <gtest/gtest.h>

#include <cstdio>

#include "../tags/TagBytes.h"
#include "Fixtures.h"
#include "Player.h"
#include "playback/AudioBackend.h"
#include "playback/Chapters.h"
#include "playback/PlaybackSession.h"
#include "playback/Tags.h"
#include "playback/engine/Engine.h"
#include "playback/engine/Id3File.h"

using namespace tavtest;
using namespace tagtest;
namespace eng = tav::engine;
namespace detail = tav::engine::detail;

namespace {

// A real MP3 with the tag put in front of it.
std::string TaggedMp3(TempDir& dir, const std::string& tag) {
    const std::string plain = dir.file("plain.mp3");
    EXPECT_TRUE(MakeTone(plain, 440, 1.0, {"-f", "mp3", "-id3v2_version", "0"}));
    const std::string path = dir.file("tagged.mp3");
    WriteFile(path, tag + ReadFile(plain));
    return path;
}

std::optional<std::string> TagOfBytes(const std::string& bytes) {
    std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
    auto tag = detail::ReadId3v2Tag(f);
    std::fclose(f);
    return tag;
}

TEST(TagFile, APictureOfManyMegabytesIsNotKept) {
    TempDir dir;
    OfflinePlayer player;
    const std::string picture = Frame(3, "APIC", std::string("\0image/jpeg\0\x03\0", 14) + std::string(12 << 20, 'p'));
    const std::string path = TaggedMp3(
        dir, Tag(3, Frame(3, "TIT2", Text(0, "Song")) + picture + Frame(3, "TPE1", Text(3, "Band")) +
                        Chap(3, "c1", 500, Frame(3, "TIT2", Text(0, "Middle")))));
    ASSERT_TRUE(CurrentPlayer().open(path));
    const eng::Handle h = tav::Session().tagStream;
    EXPECT_EQ(tav::GetTagValue(h, "TITLE"), "Song");
    EXPECT_EQ(tav::GetTagValue(h, "ARTIST"), "Band");
    ASSERT_EQ(tav::Session().chapters.size(), 1u);
    EXPECT_EQ(tav::Session().chapters[0].title, "Middle");
    // What the track holds on to is the frames that are read, not the picture.
    const auto block = eng::ChannelGetTagBlock(h, eng::kTagId3v2);
    ASSERT_TRUE(block);
    EXPECT_LT(block->size(), 1024u);
}

TEST(TagFile, OnlyWhatTheFileHasIsRead) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> ids;  // the frames kept, in order
    } cases[] = {
        // A header that claims 256 MB in front of a few hundred bytes.
        {"claims_256_MB", Tag(4, Frame(4, "TIT2", Text(0, "Song")) + Frame(4, "TPE1", Text(0, "Band")), 0, 0x0FFFFFFF),
         {"TIT2", "TPE1"}},
        {"frame_claims_past_the_end", Tag(3, Frame(3, "TIT2", Text(0, "Song")) + Frame(3, "TALB", "x", 0x7FFFFFFF)),
         {"TIT2"}},
        {"frame_size_all_ones", Tag(3, Frame(3, "TIT2", Text(0, "Song"), 0xFFFFFFFF)), {}},
        {"unread_frames_dropped", Tag(3, Frame(3, "PRIV", "owner") + Frame(3, "TCON", Text(0, "Jazz"))), {"TCON"}},
        {"padding_ends_it", Tag(3, Frame(3, "TRCK", Text(0, "3")) + std::string(64, '\0')), {"TRCK"}},
        {"extended_header_too_big", Tag(3, Be32(5000) + Frame(3, "TIT2", Text(0, "x")), 0x40), {}},
        {"version_2_2", Tag(2, Frame(3, "TIT2", Text(0, "x"))), {}},
    };
    for (const Case& c : cases) {
        const auto tag = TagOfBytes(c.bytes);
        std::vector<std::string> ids;
        if (tag) {
            for (const auto& f : tav::Id3v2Frames(*tag)) ids.emplace_back(f.id);
        }
        EXPECT_EQ(ids, c.ids) << c.name;
        if (tag) {
            EXPECT_LE(tag->size(), c.bytes.size()) << c.name;
        }
    }
}

TEST(TagFile, OverlongFramesAreCutAndTheTagIsCapped) {
    // Comments of 3 MB are cut to the frame cap; three of them nearly fill the
    // tag cap, the fourth would pass it, and nothing after it is kept.
    std::string body;
    for (int i = 0; i < 5; ++i) body += Frame(4, "COMM", Text(0, std::string("eng\0", 4) + std::string(3 << 20, 'c')));
    body += Frame(4, "TIT2", Text(0, "Late"));
    const auto tag = TagOfBytes(Tag(4, body));
    ASSERT_TRUE(tag);
    EXPECT_LE(tag->size(), detail::kMaxId3TagBytes + 10);
    const auto frames = tav::Id3v2Frames(*tag);
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& f : frames) EXPECT_EQ(f.data.size(), detail::kMaxId3FrameBytes);
    EXPECT_EQ(tav::Id3v2Value(*tag, "TIT2"), "");
    EXPECT_EQ(tav::Id3v2Value(*tag, "COMM").size(), detail::kMaxId3FrameBytes - 5);
}

}  // namespace
