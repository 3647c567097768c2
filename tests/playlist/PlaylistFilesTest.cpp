// Reading M3U, M3U8 and PLS files into media locations, and the M3U the
// playlist is saved as.
#include <gtest/gtest.h>

#include "PlaylistTestUtil.h"
#include "playlist/PlaylistFiles.h"

namespace {

using pltest::Put;
using pltest::Relative;
using pltest::Strings;

// Text as UTF-16 bytes with their byte-order mark.
std::string Utf16(std::u16string_view text, bool bigEndian) {
    // The byte-order mark is FE FF for big-endian and FF FE for little-endian.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
        // Each UTF-16 unit becomes two bytes, high byte first when big-endian: 'A' (0x0041) gives
        // 00 41 big-endian and 41 00 little-endian. A surrogate pair is already two units and is
        // written the same way.
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

TEST(PlaylistFiles, ThePlaylistTypesGoByTheExtensionInAnyCase) {
    struct Case {
        const char* path;
        bool playlist;
    };
    const Case cases[] = {
        {"/lists/party.M3U", true},        {"/lists/a.m3u8", true},       {"/lists/b.Pls", true},
        {"/lists.old/party", false},       {"/lists/a.m3u.bak", false},   {"/lists/m3u", false},
        {"/lists/x.mp3", false},           {"", false},                   {"http://host/radio.pls", true},
        {"C:\\Lists.old\\party", false},   {"/lists/.m3u", true},
    };
    // Only the last extension of the file name decides, in any case: dots in a folder name do not
    // count, ".m3u.bak" is not a playlist, a bare ".m3u" name is, and a URL is judged by its path.
    for (const Case& c : cases) EXPECT_EQ(tav::IsPlaylistFile(c.path), c.playlist) << c.path;
}

TEST(PlaylistFiles, M3uLinesResolveAgainstTheListsFolder) {
    tavtest::TempDir dir;
    const std::string list = Put(dir, "lists/a.m3u",
                                 "#EXTM3U\n"
                                 "  song.mp3\r\n"
                                 "#EXTINF:123,Artist - Title\n"
                                 "..\\x.mp3\n"
                                 "sub\\deep\\y.mp3\n"
                                 "\t\n"
                                 "# a comment\n"
                                 "D:\\y.mp3\n"
                                 "HTTP://Host/Stream\n"
                                 "ftp://host/a.mp3\t \n"
                                 "/abs/z.mp3\n"
                                 "/abs/back\\slash.mp3\n"
                                 "file:///abs/with%20space.mp3\n"
                                 "file://otherhost/abs/no.mp3\n"
                                 "mms://host/not-an-address-here\n"
                                 "last-line-without-end.mp3");
    const Strings expected = {
        "lists/song.mp3", "lists/../x.mp3", "lists/sub/deep/y.mp3", "D:\\y.mp3", "HTTP://Host/Stream",
        "ftp://host/a.mp3", "/abs/z.mp3", "/abs/back\\slash.mp3", "/abs/with space.mp3",
        "lists/mms://host/not-an-address-here", "lists/last-line-without-end.mp3",
    };
    // A '#' line, whether #EXTM3U, #EXTINF or a comment, and a blank line add no entry; the final
    // line needs no line end.
    EXPECT_EQ(Relative(dir, tav::ReadPlaylistFile(list)), expected);
}

TEST(PlaylistFiles, ByteOrderMarkAndLineEndsMakeNoDifference) {
    tavtest::TempDir dir;
    const std::string body = "one.mp3\ntwo.ogg\n";
    const Strings expected = {"one.mp3", "two.ogg"};
    // A UTF-8 byte-order mark is stripped even on a list with no header line, and CR LF, LF and a
    // lone CR all end a line.
    const std::pair<const char*, std::string> variants[] = {
        {"plain.m3u", body},
        {"bom.m3u8", "\xEF\xBB\xBF" + body},
        {"crlf.m3u", "one.mp3\r\ntwo.ogg\r\n"},
        {"cr.m3u", "one.mp3\rtwo.ogg\r"},
        {"bom-only-entry.m3u", "\xEF\xBB\xBFone.mp3\r\ntwo.ogg"},
    };
    for (const auto& [name, bytes] : variants)
        EXPECT_EQ(Relative(dir, tav::ReadPlaylistFile(Put(dir, name, bytes))), expected) << name;
}

TEST(PlaylistFiles, ALineThatIsNotUtf8IsReadAsWindows1252) {
    tavtest::TempDir dir;
    // Each line is judged alone: the valid UTF-8 line is kept as it is, and the others are read as
    // Windows-1252, so E9 becomes é and 80 becomes the euro sign.
    const std::string list = Put(dir, "l.m3u", "caf\xE9.mp3\nna\xC3\xAFve.mp3\n\x80uro \x93quoted\x94.mp3\n");
    EXPECT_EQ(Relative(dir, tav::ReadPlaylistFile(list)),
              (Strings{"caf\xC3\xA9.mp3", "na\xC3\xAFve.mp3", "\xE2\x82\xAC" "uro \xE2\x80\x9Cquoted\xE2\x80\x9D.mp3"}));
}

TEST(PlaylistFiles, PlsNumberingMustRunOnWithoutAGap) {
    tavtest::TempDir dir;
    const std::string list = Put(dir, "radio.pls",
                                 "[playlist]\n"
                                 "NumberOfEntries=4\n"
                                 "File1=http://127.0.0.1:1/one\n"
                                 "Title1=One\n"
                                 "file2 = two.mp3 \n"
                                 "File4=four.mp3\n"
                                 "Version=2\n");
    // Keys match in any case with blanks around '=' trimmed. File4 is dropped because File3 is
    // missing, so NumberOfEntries=4 does not make it count.
    EXPECT_EQ(Relative(dir, tav::ReadPlaylistFile(list)), (Strings{"http://127.0.0.1:1/one", "two.mp3"}));
}

TEST(PlsFiles, ReadLikeTheProfileReader) {
    tavtest::TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        Strings expected;
    };
    // The [playlist] section is found in any case, and only its first occurrence is read. The
    // first value for a key wins, surrounding quotes are removed, an empty value ends the run, and
    // numbering must start at 1 with no leading zero. UTF-16 in either byte order is decoded, with
    // a lone surrogate becoming U+FFFD.
    const Case cases[] = {
        {"no-section.pls", "File1=a.mp3\n", {}},
        {"other-section.pls", "[other]\nFile1=a.mp3\n[playlist]\nFile1=b.mp3\n", {"b.mp3"}},
        {"case.pls", "[PlayList]\nFILE1=a.mp3\n", {"a.mp3"}},
        {"first-value-wins.pls", "[playlist]\nFile1=a.mp3\nFile1=b.mp3\n", {"a.mp3"}},
        {"first-section-only.pls", "[playlist]\nFile1=a.mp3\n[x]\nFile2=b.mp3\n[playlist]\nFile2=c.mp3\n", {"a.mp3"}},
        {"quotes.pls", "[playlist]\nFile1=\"a b.mp3\"\nFile2='c.mp3'\nFile3=\"\"\nFile4=d.mp3\n", {"a b.mp3", "c.mp3"}},
        {"leading-zero.pls", "[playlist]\nFile01=a.mp3\n", {}},
        {"starts-at-two.pls", "[playlist]\nFile2=a.mp3\n", {}},
        {"bom.pls", "\xEF\xBB\xBF[playlist]\r\nFile1=a.mp3\r\n", {"a.mp3"}},
        {"utf16le.pls", Utf16(u"[playlist]\r\nFile1=\u00e9\U0001F3B5.mp3\r\n", false), {"\xC3\xA9\xF0\x9F\x8E\xB5.mp3"}},
        {"utf16be.pls", Utf16(u"[playlist]\nFile1=a.mp3\nFile2=\xD800.mp3\n", true), {"a.mp3", "\xEF\xBF\xBD.mp3"}},
        {"ansi.pls", "[playlist]\nFile1=caf\xE9.mp3\n", {"caf\xC3\xA9.mp3"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Relative(dir, tav::ReadPlaylistFile(Put(dir, c.name, c.bytes))), c.expected) << c.name;
}

TEST(PlsFiles, NoEntryPastTheThousandthIsRead) {
    tavtest::TempDir dir;
    std::string pls = "[playlist]\n";
    for (int i = 1; i <= 1005; ++i) pls += "File" + std::to_string(i) + "=/m/" + std::to_string(i) + ".mp3\n";
    const Strings got = tav::ReadPlaylistFile(Put(dir, "big.pls", pls));
    // Even with 1005 numbered entries, reading stops after File1000.
    ASSERT_EQ(got.size(), 1000u);
    EXPECT_EQ(got.back(), "/m/1000.mp3");
}

TEST(PlaylistFiles, AFolderEntryBecomesTheAudioFilesBelowIt) {
    tavtest::TempDir dir;
    Put(dir, "lists/album/02.mp3");
    Put(dir, "lists/album/cover.jpg");
    Put(dir, "lists/album/CD2/01.FLAC");
    Put(dir, "lists/album/01.mp3");
    const std::string m3u = Put(dir, "lists/a.m3u", "album\nafter.mp3\n");
    // A folder entry expands in place to the audio files below it, subfolders included, in natural
    // order; cover.jpg is left out and the entry after the folder follows.
    EXPECT_EQ(Relative(dir, tav::ReadPlaylistFile(m3u)),
              (Strings{"lists/album/01.mp3", "lists/album/02.mp3", "lists/album/CD2/01.FLAC", "lists/after.mp3"}));
    const std::string pls = Put(dir, "lists/a.pls", "[playlist]\nFile1=" + dir.file("lists/album/CD2") + "\n");
    EXPECT_EQ(Relative(dir, tav::ReadPlaylistFile(pls)), (Strings{"lists/album/CD2/01.FLAC"}));
}

TEST(PlaylistFiles, NestedPlaylistsStayEntriesSoSelfReferenceEnds) {
    tavtest::TempDir dir;
    const std::string a = Put(dir, "a.m3u", "a.m3u\nb.m3u\nsong.mp3\n");
    Put(dir, "b.m3u", "a.m3u\n");
    // Nested lists stay as plain entries rather than being opened, so a list naming itself, or one
    // that names it back, still ends.
    EXPECT_EQ(Relative(dir, tav::ReadPlaylistFile(a)), (Strings{"a.m3u", "b.m3u", "song.mp3"}));
}

TEST(PlaylistFiles, UnreadableFilesGiveNothing) {
    tavtest::TempDir dir;
    pltest::MakeFolder(dir, "folder.m3u");
    ASSERT_EQ(mkfifo(dir.file("pipe.m3u").c_str(), 0600), 0);
    // A missing path, a folder, a FIFO, a file without a playlist extension, an empty file and a
    // list of only comments and blanks all give nothing.
    for (const std::string& path : {dir.file("missing.m3u"), dir.file("folder.m3u"), dir.file("pipe.m3u"),
                                    Put(dir, "noext", "a.mp3\n"), Put(dir, "empty.m3u", ""),
                                    Put(dir, "comments.m3u", "#EXTM3U\n#EXTINF:1,x\n\n   \n")})
        EXPECT_TRUE(tav::ReadPlaylistFile(path).empty()) << path;
}

TEST(SavedPlaylists, AreUtf8WithByteOrderMarkCrLfAndNoTitles) {
    const Strings entries = {"/m/a b.mp3", "http://127.0.0.1:1/radio", "/m/caf\xC3\xA9.flac"};
    // The output is a UTF-8 byte-order mark, then #EXTM3U, then one entry per line, each ending in
    // CR LF and with no #EXTINF lines.
    EXPECT_EQ(tav::M3uText(entries),
              "\xEF\xBB\xBF#EXTM3U\r\n/m/a b.mp3\r\nhttp://127.0.0.1:1/radio\r\n/m/caf\xC3\xA9.flac\r\n");
    EXPECT_EQ(tav::M3uText({}), "\xEF\xBB\xBF#EXTM3U\r\n");
    // An entry with a line break would come back as two entries.
    EXPECT_EQ(tav::M3uText({"/m/a\nb.mp3", "/m/c.mp3"}), "\xEF\xBB\xBF#EXTM3U\r\n/m/c.mp3\r\n");
}

TEST(SavedPlaylists, ReadBackAsExactlyTheSavedEntries) {
    tavtest::TempDir dir;
    const Strings entries = {dir.file("x.mp3"), "https://127.0.0.1:1/a?b=c", "/m/ \xC3\xA9t\xC3\xA9 .ogg", "D:\\win.mp3"};
    for (const char* name : {"out.m3u", "out.m3u8"}) {
        // Writing and reading back must give the same entries, for both the m3u and m3u8
        // extensions.
        ASSERT_TRUE(tav::WriteM3uFile(dir.file(name), entries));
        EXPECT_EQ(tav::ReadPlaylistFile(dir.file(name)), (Strings{entries[0], entries[1], "/m/ \xC3\xA9t\xC3\xA9 .ogg", entries[3]}))
            << name;
    }
}

TEST(SavedPlaylists, AFailedSaveLeavesTheOldFileAndNoLeftovers) {
    tavtest::TempDir dir;
    EXPECT_FALSE(tav::WriteM3uFile(dir.file("no/such/folder/x.m3u"), {"/a.mp3"}));
    pltest::MakeFolder(dir, "taken.m3u");
    EXPECT_FALSE(tav::WriteM3uFile(dir.file("taken.m3u"), {"/a.mp3"}));
    // A missing folder, a folder already at the target path, and an empty path must each fail.
    EXPECT_FALSE(tav::WriteM3uFile("", {"/a.mp3"}));

    const std::string old = Put(dir, "keep.m3u", "old contents\n");
    ASSERT_EQ(chmod(old.c_str(), 0640), 0);
    ASSERT_TRUE(tav::WriteM3uFile(old, {"/new.mp3"}));
    EXPECT_EQ(tavtest::ReadFile(old), "\xEF\xBB\xBF#EXTM3U\r\n/new.mp3\r\n");
    struct stat st;
    ASSERT_EQ(stat(old.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
    // Saving through a link replaces the linked file and keeps the link.
    ASSERT_EQ(symlink(old.c_str(), dir.file("link.m3u").c_str()), 0);
    ASSERT_TRUE(tav::WriteM3uFile(dir.file("link.m3u"), {"/via-link.mp3"}));
    EXPECT_EQ(tavtest::ReadFile(old), "\xEF\xBB\xBF#EXTM3U\r\n/via-link.mp3\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.m3u")));
    size_t files = 0;
    // Only keep.m3u should remain as a regular file: link.m3u is a symlink and taken.m3u is a
    // folder, so any temporary file left behind would push the count above one.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() && !e.is_symlink();
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

}  // namespace
