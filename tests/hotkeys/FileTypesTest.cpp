// File types for the current user in a private HOME: exactly our entries are
// written, and taking them back leaves every other program's as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "filetypes/FileTypes.h"
#include "filetypes/MimeApps.h"
#include "platform/Paths.h"
#include "playlist/SupportedTypes.h"
#include "support/Fixtures.h"

namespace {

using namespace tav;
using namespace tavtest;

class FileTypesTest : public ::testing::Test {
protected:
    // Every test points HOME and both XDG variables at its own temporary folder, with overwrite
    // set to 1, so the paths the code derives from them land inside that folder. Only the config
    // folder is created here, and the data folder is left for the code under test to make.
    void SetUp() override {
        setenv("HOME", dir_.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_.path() + "/data").c_str(), 1);
        MakeFolders(dir_.path() + "/config");
    }
    std::string mimeApps() const { return ReadFile(UserMimeAppsPath()); }
    // An unchanged inode shows the file was not replaced by a new one between two calls. The value
    // 0 stands for a path that stat cannot find.
    ino_t inode(const std::string& path) const {
        struct stat st{};
        return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
    }
    TempDir dir_;
};

// SupportedTypes is pinned at 49 entries. Each extension must map to at least one MIME type
// containing a '/'. The lookup ignores extension case, so ".OGG" gives the Ogg types, and an
// unknown extension such as ".txt" gives an empty list.
TEST(FileTypeTable, EverySupportedTypeHasItsMimeTypes) {
    ASSERT_EQ(SupportedTypes().size(), 49u);
    for (const SupportedType& t : SupportedTypes()) {
        const std::vector<std::string> types = MimeTypesOf(t.extension);
        ASSERT_FALSE(types.empty()) << t.extension;
        for (const std::string& m : types) EXPECT_NE(m.find('/'), std::string::npos) << t.extension;
    }
    EXPECT_EQ(MimeTypesOf(".OGG"), (std::vector<std::string>{"audio/ogg", "audio/x-vorbis+ogg"}));
    EXPECT_EQ(MimeTypesOf(".ts"), (std::vector<std::string>{"video/mp2t"}));
    EXPECT_TRUE(MimeTypesOf(".txt").empty());
}

// The expected text is the group header plus one line per type, in AllSupportedMimeTypes order.
// Each line names only our desktop id, followed by ';'.
TEST_F(FileTypesTest, RegisterAllWritesExactlyOurDefaults) {
    RegisterAllFileTypes();
    std::string expected = "[Default Applications]\n";
    for (const std::string& m : AllSupportedMimeTypes()) expected += m + "=tavrolune.desktop;\n";
    EXPECT_EQ(mimeApps(), expected);
    for (const SupportedType& t : SupportedTypes()) EXPECT_TRUE(IsFileTypeRegistered(t.extension)) << t.extension;
    EXPECT_TRUE(IsFileTypeRegistered(".MP3")) << "extensions compare without case";
    EXPECT_FALSE(IsFileTypeRegistered(".txt"));

    const std::string entry = ReadFile(UserDesktopEntryPath());
    // The Exec value is quoted and ends with the %F field code, which the desktop launcher
    // replaces with the list of files opened.
    EXPECT_NE(entry.find("\nExec=\""), std::string::npos) << entry;
    EXPECT_NE(entry.find("\" %F\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=audio/mpeg;audio/mp2;"), std::string::npos);
    EXPECT_NE(ReadFile(UserMimePackagePath()).find("<glob pattern=\"*.umx\"/>"), std::string::npos);

    // Everything registered already: nothing is written again.
    const ino_t before = inode(UserMimeAppsPath());
    const ino_t entryBefore = inode(UserDesktopEntryPath());
    RegisterAllFileTypes();
    EXPECT_EQ(inode(UserMimeAppsPath()), before);
    EXPECT_EQ(inode(UserDesktopEntryPath()), entryBefore);

    // Taking everything back keeps the group header, so the result is not an empty file.
    UnregisterAllFileTypes();
    EXPECT_EQ(mimeApps(), "[Default Applications]\n");
    for (const SupportedType& t : SupportedTypes()) EXPECT_FALSE(IsFileTypeRegistered(t.extension)) << t.extension;
}

// Registering puts our id in front of the ids already listed and keeps those ids in their order.
// Types we do not handle, such as text/plain, stay as they were, and so does the Added
// Associations group. Unregistering must give back the original text byte for byte, including the
// comment and the blank line.
TEST_F(FileTypesTest, AnotherProgramsDefaultsSurviveTheRoundTrip) {
    const std::string original =
        "# kept by the desktop\n"
        "[Added Associations]\n"
        "audio/flac=other.desktop;\n"
        "\n"
        "[Default Applications]\n"
        "audio/flac=other.desktop;\n"
        "text/plain=editor.desktop;\n"
        "video/mp4=vlc.desktop;mpv.desktop;\n";
    WriteFile(UserMimeAppsPath(), original);
    RegisterAllFileTypes();
    const MimeAppsList list(mimeApps());
    EXPECT_EQ(list.defaults("audio/flac"), (std::vector<std::string>{"tavrolune.desktop", "other.desktop"}));
    EXPECT_EQ(list.defaults("video/mp4"),
              (std::vector<std::string>{"tavrolune.desktop", "vlc.desktop", "mpv.desktop"}));
    EXPECT_EQ(list.defaultFor("text/plain"), "editor.desktop");
    EXPECT_NE(mimeApps().find("[Added Associations]\naudio/flac=other.desktop;\n"), std::string::npos);

    UnregisterAllFileTypes();
    EXPECT_EQ(mimeApps(), original);
}

// Here another program puts itself in front for audio/mpeg. After that, .mp3 no longer counts as
// ours, and UnregisterAllFileTypes leaves that line as it is: vlc first, our id after it. The
// .flac line held only our id, so it is removed entirely.
TEST_F(FileTypesTest, UnregisterLeavesTypesAnotherProgramTookBack) {
    RegisterFileType(".flac");
    RegisterFileType(".mp3");
    EXPECT_TRUE(IsFileTypeRegistered(".flac"));
    // Another program made itself the default for MP3 since.
    MimeAppsList list(mimeApps());
    list.makeDefault("audio/mpeg", "vlc.desktop");
    WriteFile(UserMimeAppsPath(), list.text());
    EXPECT_FALSE(IsFileTypeRegistered(".mp3"));

    UnregisterAllFileTypes();
    const MimeAppsList after(mimeApps());
    EXPECT_EQ(after.defaults("audio/mpeg"), (std::vector<std::string>{"vlc.desktop", "tavrolune.desktop"}));
    EXPECT_TRUE(after.defaults("audio/flac").empty());

    // Taking back one extension alone.
    RegisterFileType(".ogg");
    UnregisterFileType(".ogg");
    EXPECT_TRUE(MimeAppsList(mimeApps()).defaults("audio/ogg").empty());
}

// Inside the quoted path, each '"' and '$' gets a backslash, and that backslash is doubled once
// more. The C++ literal \\\\\" stands for \\" in the file. A path with nothing to escape is
// written without quotes.
TEST(DesktopEntry, ExecQuotesThePath) {
    const std::string text = DesktopEntryText("/opt/my \"player\"/$bin/tavrolune");
    EXPECT_NE(text.find("Exec=\"/opt/my \\\\\"player\\\\\"/\\\\$bin/tavrolune\" %F\n"), std::string::npos) << text;
    EXPECT_NE(DesktopEntryText("tavrolune").find("\nExec=tavrolune %F\n"), std::string::npos);
}

// The installed resource files must equal the generated text byte for byte. Any change to
// DesktopEntryText or MimePackageText therefore needs the files under src/resources regenerated.
TEST(DesktopEntry, TheInstalledEntryIsTheOneTheProgramWrites) {
    EXPECT_EQ(ReadFile(std::string(TAVROLUNE_SOURCE_DIR) + "/src/resources/tavrolune.desktop"),
              DesktopEntryText("tavrolune"));
    EXPECT_EQ(ReadFile(std::string(TAVROLUNE_SOURCE_DIR) + "/src/resources/tavrolune-mime.xml"), MimePackageText());
}

// In the first case, the line of a/b that is read last (z.desktop) decides the current default.
// The rewrite keeps the position of the first a/b line and deletes the later one. In the CRLF
// case, the edited line loses its spaces and its CR and ends with '\n', while untouched lines keep
// their endings.
TEST(MimeApps, EditsKeepEverythingElse) {
    const struct {
        const char* before;
        const char* type;
        bool make;  // makeDefault, else removeDefault
        const char* after;
    } cases[] = {
        // A later line of the same type wins; setting keeps one line.
        {"[Default Applications]\na/b=x.desktop;\nc/d=y.desktop\na/b=z.desktop;\n", "a/b", true,
         "[Default Applications]\na/b=tavrolune.desktop;z.desktop;\nc/d=y.desktop\n"},
        // No trailing newline, CRLF lines and spaces around the key.
        {"[Default Applications]\r\n a/b = x.desktop ; \r\nc/d=y.desktop;", "a/b", true,
         "[Default Applications]\r\na/b=tavrolune.desktop;x.desktop;\nc/d=y.desktop;"},
        // A new type goes after the group's last entry, before the next group.
        {"[Default Applications]\nc/d=y.desktop;\n\n[Added Associations]\na/b=q.desktop;\n", "a/b", true,
         "[Default Applications]\nc/d=y.desktop;\na/b=tavrolune.desktop;\n\n[Added Associations]\na/b=q.desktop;\n"},
        // No group yet.
        {"[Added Associations]\nc/d=y.desktop;\n", "a/b", true,
         "[Added Associations]\nc/d=y.desktop;\n\n[Default Applications]\na/b=tavrolune.desktop;\n"},
        {"", "a/b", true, "[Default Applications]\na/b=tavrolune.desktop;\n"},
        // Removing: only our entry goes; an empty line goes.
        {"[Default Applications]\na/b=tavrolune.desktop;x.desktop;\n", "a/b", false,
         "[Default Applications]\na/b=x.desktop;\n"},
        {"[Default Applications]\na/b=tavrolune.desktop;\n# note\n", "a/b", false, "[Default Applications]\n# note\n"},
        {"[Default Applications]\na/b=x.desktop;\n", "a/b", false, "[Default Applications]\na/b=x.desktop;\n"},
        // Entries of other groups are never ours to change.
        {"[Removed Associations]\na/b=tavrolune.desktop;\n", "a/b", false,
         "[Removed Associations]\na/b=tavrolune.desktop;\n"},
    };
    for (const auto& c : cases) {
        MimeAppsList list(c.before);
        // make selects makeDefault, otherwise removeDefault; both are given kDesktopId.
        if (c.make) list.makeDefault(c.type, kDesktopId);
        else list.removeDefault(c.type, kDesktopId);
        EXPECT_EQ(list.text(), c.after) << c.before;
    }
    // SplitDesktopIds trims the spaces around each id and drops the empty piece between ";;".
    EXPECT_EQ(SplitDesktopIds(" a.desktop ;;b.desktop"), (std::vector<std::string>{"a.desktop", "b.desktop"}));
}

}  // namespace
