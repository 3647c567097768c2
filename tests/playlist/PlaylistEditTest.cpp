// The playlist manager's edits: removing, moving and pasting, with the
// current index following its entry.
#include <gtest/gtest.h>

#include "playlist/PlaylistEdit.h"

namespace {

tav::Playlist Letters(int count, int current) {
    tav::Playlist pl;
    for (int i = 0; i < count; ++i) pl.entries.push_back(std::string("/m/") + static_cast<char>('a' + i) + ".mp3");
    pl.current = current;
    return pl;
}

std::string Names(const tav::Playlist& pl) {
    std::string s;
    for (const std::string& e : pl.entries) s += e[3];
    return s;
}

TEST(ManagerLines, NumberAndFileNameOrTheWholeAddress) {
    tav::Playlist pl;
    pl.entries = {"/music/a b.mp3", "http://127.0.0.1:1/radio/stream", "C:\\Music\\win.mp3", "relative.ogg", "/music/dir/"};
    const char* lines[] = {"1. a b.mp3", "2. http://127.0.0.1:1/radio/stream", "3. win.mp3", "4. relative.ogg",
                           "5. /music/dir/"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tav::ManagerLine(pl, i), lines[i]);
    EXPECT_EQ(tav::ManagerLine(pl, 5), "");
    EXPECT_EQ(tav::ManagerLine(pl, -1), "");
}

TEST(ManagerEdits, RemovingKeepsTheCurrentEntryWhereItCan) {
    struct Case {
        int count, current;
        std::vector<int> remove;
        const char* left;
        int current_after, select;
    };
    const Case cases[] = {
        {5, 3, {1, 4}, "acd", 2, 1},           // two removed around the current entry
        {5, 2, {2}, "abde", -1, 2},            // the playing entry: no current entry
        {5, 0, {3, 4}, "abc", 0, 2},           // past the end: the last line
        {3, 1, {0, 1, 2}, "", -1, -1},         // everything
        {5, 4, {4, 0, 4, 9, -1}, "bcd", -1, 0},  // any order, repeats and strays ignored
        {4, -1, {1}, "acd", -1, 1},
    };
    for (const Case& c : cases) {
        tav::Playlist pl = Letters(c.count, c.current);
        EXPECT_EQ(tav::RemoveEntries(pl, c.remove), c.select) << c.left;
        EXPECT_EQ(Names(pl), c.left);
        EXPECT_EQ(pl.current, c.current_after) << c.left;
    }
}

TEST(ManagerEdits, MovingUpAndDownCarriesTheCurrentIndex) {
    struct Case {
        bool up;
        int current;
        std::vector<int> selected;
        const char* order;
        std::vector<int> moved;
        int current_after;
    };
    const Case cases[] = {
        {true, 2, {0, 3}, "abcde", {}, 2},       // the first selected line is at the top
        {true, 2, {1, 3}, "badce", {0, 2}, 3},   // c was moved past by d
        {true, 1, {1, 2}, "bcade", {0, 1}, 0},   // a block moves as a block
        {true, 3, {3}, "abdce", {2}, 2},         // the current entry itself
        {false, 2, {4}, "abcde", {}, 2},         // the last selected line is at the bottom
        {false, 2, {1, 3}, "acbed", {2, 4}, 1},  // c was moved past by b
        {false, 3, {2, 3}, "abecd", {3, 4}, 4},
        {true, 0, {}, "abcde", {}, 0},
    };
    for (const Case& c : cases) {
        tav::Playlist pl = Letters(5, c.current);
        const auto moved = c.up ? tav::MoveEntriesUp(pl, c.selected) : tav::MoveEntriesDown(pl, c.selected);
        EXPECT_EQ(Names(pl), c.order) << c.order;
        EXPECT_EQ(moved, c.moved) << c.order;
        EXPECT_EQ(pl.current, c.current_after) << c.order;
    }
}

TEST(ManagerEdits, PastedEntriesGoAfterTheCaretLine) {
    struct Case {
        int caret, current;
        const char* order;
        int at, current_after;
    };
    const std::vector<std::string> pasted = {"/m/x.mp3", "/m/y.mp3"};
    const Case cases[] = {
        {0, 0, "axybc", 1, 0},
        {0, 1, "axybc", 1, 3},
        {2, 2, "abcxy", 3, 2},
        {-1, 1, "abcxy", 3, 1},  // no caret line: at the end
        {7, -1, "abcxy", 3, -1},
    };
    for (const Case& c : cases) {
        tav::Playlist pl = Letters(3, c.current);
        EXPECT_EQ(tav::InsertEntries(pl, c.caret, pasted), c.at);
        EXPECT_EQ(Names(pl), c.order);
        EXPECT_EQ(pl.current, c.current_after) << c.order << " caret " << c.caret;
    }
}

TEST(ManagerEdits, LargeSelectionsOnALargePlaylist) {
    // Every other entry of 200 000: each edit is one pass over the list.
    tav::Playlist pl;
    for (int i = 0; i < 200000; ++i) pl.entries.push_back(std::to_string(i));
    pl.current = 100001;
    std::vector<int> odd;
    for (int i = 1; i < 200000; i += 2) odd.push_back(i);
    const auto moved = tav::MoveEntriesUp(pl, odd);
    ASSERT_EQ(moved.size(), odd.size());
    EXPECT_EQ(pl.entries[0], "1");
    EXPECT_EQ(pl.entries[1], "0");
    EXPECT_EQ(pl.current, 100000);
    EXPECT_EQ(tav::RemoveEntries(pl, moved), 0);
    ASSERT_EQ(pl.size(), 100000);
    EXPECT_EQ(pl.entries[0], "0");
    EXPECT_EQ(pl.entries[99999], "199998");
    EXPECT_EQ(pl.current, -1);
}

}  // namespace
