// The console program's pieces that need no terminal: what a terminal's
// bytes are as keys, the ":" line's editing and echo, the words typed after
// ":", the program's arguments, the lines it prints, its key list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "commands/CommandTable.h"
#include "commands/KeyBindings.h"
#include "console/CommandWords.h"
#include "console/ConsoleArguments.h"
#include "console/KeyDecoder.h"
#include "console/KeyHelp.h"
#include "console/LineEditor.h"
#include "console/Screen.h"
#include "i18n/Translate.h"

namespace {

using tav::KeyPress;

// Builds the expected KeyPress field by field; modifiers default to none and the character to 0,
// which is how the cases write keys that carry no text, such as arrows, Backspace and Enter.
KeyPress K(uint16_t key, uint8_t mods = 0, char32_t ch = 0) {
    KeyPress k;
    k.key = key;
    k.modifiers = mods;
    k.character = ch;
    return k;
}

// Short names for the accelerator modifier bits, OR-ed together for chords such as Ctrl | Shift.
constexpr uint8_t Ctrl = tav::kAccelCtrl, Shift = tav::kAccelShift, Alt = tav::kAccelAlt;

// ---- Keys ---------------------------------------------------------------------------------------

TEST(ConsoleKeys, TerminalSequencesAreTheKeysOfTheBindings) {
    // Each case pairs the raw bytes a terminal sends with the one KeyPress the decoder must give.
    // Letters carry the upper-case key plus the typed character, so "V" differs from "v" only by
    // Shift and its character, and "!" is the 1 key with Shift.
    struct Case {
        const char* bytes;
        KeyPress key;
    } cases[] = {
        {" ", K(tav::kVkSpace, 0, U' ')},
        {"v", K('V', 0, U'v')},
        {"V", K('V', Shift, U'V')},
        {"1", K('1', 0, U'1')},
        {"!", K('1', Shift, U'!')},
        {")", K('0', Shift, U')')},
        {",", K(tav::kVkOemComma, 0, U',')},
        {"]", K(tav::kVkOem6, 0, U']')},
        {"=", K(tav::kVkOemPlus, 0, U'=')},
        {"\x7f", K(tav::kVkBack)},
        {"\x08", K(tav::kVkBack)},
        {"\r", K(tav::kVkEnter)},
        {"\x04", K('D', Ctrl)},
        {"\x12", K('R', Ctrl)},
        {"\x1b[A", K(tav::kVkUp)},
        {"\x1bOB", K(tav::kVkDown)},  // application cursor keys
        {"\x1b[1;5A", K(tav::kVkUp, Ctrl)},
        {"\x1b[1;5B", K(tav::kVkDown, Ctrl)},
        {"\x1b[1;2D", K(tav::kVkLeft, Shift)},
        {"\x1b[1;5H", K(tav::kVkHome, Ctrl)},
        {"\x1b[1;5F", K(tav::kVkEnd, Ctrl)},
        {"\x1b[1~", K(tav::kVkHome)},  // the Linux console
        {"\x1b[4~", K(tav::kVkEnd)},
        {"\x1b[H", K(tav::kVkHome)},
        {"\x1bOF", K(tav::kVkEnd)},
        {"\x1b[3~", K(tav::kVkDelete)},
        {"\x1b[23~", K(tav::kVkF11)},
        {"\x1b[[A", K(tav::kVkF1)},  // the Linux console's F1
        {"\x1bOP", K(tav::kVkF1)},
        {"\x1b[51;5u", K('3', Ctrl)},              // CSI u: Ctrl+3
        {"\x1b[101;6u", K('E', Ctrl | Shift)},     // Ctrl+Shift+E
        {"\x1b[27;5;49~", K('1', Ctrl)},           // xterm's modifyOtherKeys: Ctrl+1
        {"\x1b[27;5;61~", K(tav::kVkOemPlus, Ctrl)},
        {"\x1bx", K('X', Alt)},
        {"\x1b\x1b[A", K(tav::kVkUp, Alt)},
        {"\xc3\xa9", K(0, 0, U'é')},
    };
    // A new decoder for each case, so bytes left over from one case cannot join the next.
    for (const Case& c : cases) {
        tav::KeyDecoder d;
        std::vector<KeyPress> keys = d.feed(c.bytes);
        // Bytes that could still begin a longer sequence stay pending after feed. flush turns them
        // into keys as the decoder would once its wait is over, so a case may end in such bytes.
        if (d.pending()) {
            const std::vector<KeyPress> rest = d.flush();
            keys.insert(keys.end(), rest.begin(), rest.end());
        }
        // Exactly one key per case: a sequence that splits into several keys, or that is dropped,
        // fails here, and the message names the expected key.
        ASSERT_EQ(keys.size(), 1u) << tav::KeyPressText(c.key);
        EXPECT_EQ(keys[0], c.key) << "bytes for " << tav::KeyPressText(c.key) << " read as "
                                  << tav::KeyPressText(keys[0]);
    }
}

// Decoded keys are looked up in the same accelerator table the bindings use. One feed holding
// three keys yields them in order: Ctrl+Up, the blank as Space, then Ctrl+Down.
TEST(ConsoleKeys, CtrlUpFindsVolumeUpInTheWindowsTable) {
    tav::KeyDecoder d;
    const std::vector<KeyPress> keys = d.feed("\x1b[1;5A \x1b[1;5B");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(tav::LookupAccelerator(keys[0].modifiers, keys[0].key), tav::Command::VolumeUp);
    EXPECT_EQ(tav::LookupAccelerator(keys[1].modifiers, keys[1].key), tav::Command::PlayPause);
    EXPECT_EQ(tav::LookupAccelerator(keys[2].modifiers, keys[2].key), tav::Command::VolumeDown);
}

TEST(ConsoleKeys, SequencesSplitAcrossReadsAndALoneEscape) {
    tav::KeyDecoder d;
    // An unfinished CSI gives no key and stays buffered; the "5A" of the next feed completes it as
    // Ctrl+Up.
    EXPECT_TRUE(d.feed("\x1b[1;").empty());
    EXPECT_TRUE(d.pending());
    const std::vector<KeyPress> up = d.feed("5A");
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(up[0], K(tav::kVkUp, Ctrl));
    // A lone Escape is only known once the time has passed.
    EXPECT_TRUE(d.feed("\x1b").empty());
    // flush ends the wait, and the buffered Escape byte becomes the Escape key.
    const std::vector<KeyPress> esc = d.flush();
    ASSERT_EQ(esc.size(), 1u);
    EXPECT_EQ(esc[0], K(tav::kVkEscape));
    // A character cut in the middle of its bytes waits for the rest.
    EXPECT_TRUE(d.feed("\xc3").empty());
    // The second byte completes the two-byte character, and exactly one key comes out.
    ASSERT_EQ(d.feed("\xa9").size(), 1u);
}

TEST(ConsoleKeys, GarbageNeitherGrowsNorStops) {
    // An unfinished CSI followed by 5000 digits must be dropped rather than buffered without end,
    // so nothing is pending afterwards.
    tav::KeyDecoder d;
    std::string junk = "\x1b[";
    junk += std::string(5000, '1');
    d.feed(junk);
    EXPECT_FALSE(d.pending());
    // Invalid UTF-8 and unknown sequences are dropped; what follows is read.
    const std::vector<KeyPress> keys = d.feed("\xff\xfe\x1b[99x\x1c v");
    // Only the last key is checked. What the junk bytes yield before it is left open, but reading
    // must go on to the final "v".
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.back(), K('V', 0, U'v'));
}

// Names parse in any letter case and accept words such as "minus". KeyPressText writes the
// canonical form with capitals and symbols, so each case checks both directions.
TEST(ConsoleKeys, NamesOfKeysBothWays) {
    struct Case {
        const char* name;
        KeyPress key;
        const char* text;
    } cases[] = {
        {"Ctrl+3", K('3', Ctrl), "Ctrl+3"},
        {"ctrl+shift+e", K('E', Ctrl | Shift), "Ctrl+Shift+E"},
        {"Space", K(tav::kVkSpace), "Space"},
        {"left", K(tav::kVkLeft), "Left"},
        {"Ctrl+=", K(tav::kVkOemPlus, Ctrl), "Ctrl+="},
        {"ctrl+minus", K(tav::kVkOemMinus, Ctrl), "Ctrl+-"},
        {"Shift+1", K('1', Shift), "Shift+1"},
        {"F11", K(tav::kVkF11), "F11"},
        {"Backspace", K(tav::kVkBack), "Backspace"},
    };
    for (const Case& c : cases) {
        KeyPress k;
        ASSERT_TRUE(tav::ParseKeyName(c.name, k)) << c.name;
        EXPECT_EQ(k, c.key) << c.name;
        EXPECT_EQ(tav::KeyPressText(k), c.text);
    }
    KeyPress k;
    // Each of these must be refused: an empty name, an unknown modifier, a modifier with no key,
    // an F key the parser does not know, and a word of two letters.
    for (const char* bad : {"", "Hyper+A", "Ctrl+", "F13", "ab"}) EXPECT_FALSE(tav::ParseKeyName(bad, k)) << bad;
}

// ---- The ":" line ---------------------------------------------------------------------------------

// What a terminal shows after the writes: the line, as a terminal lays it
// out (backspace moves left, characters overwrite), and where the cursor is.
struct FakeLine {
    // One code point per terminal column. The cursor is the column index where the next character
    // lands.
    std::u32string cells;
    size_t cursor = 0;
    // Lays out bytes as a terminal would. Backspace moves left without erasing, and newline is
    // skipped. Any other byte below 0x20 fails the test. Each UTF-8 character overwrites the cell
    // under the cursor or extends the line.
    void write(const std::string& bytes) {
        for (size_t i = 0; i < bytes.size();) {
            const unsigned char c = static_cast<unsigned char>(bytes[i]);
            // An Escape or any other control byte in the editor's output fails here; ASSERT inside
            // this void member also returns from write at once.
            ASSERT_TRUE(c >= 0x20 || c == '\b' || c == '\n') << "control byte " << int(c) << " written";
            if (c == '\b') {
                if (cursor > 0) --cursor;
                ++i;
                continue;
            }
            // Newlines are skipped, so the fake keeps everything on one line.
            if (c == '\n') {
                ++i;
                continue;
            }
            // The lead byte gives the length and its payload bits. For 0xC3 0xA9 the length is 2,
            // 0xC3 & 0x1F is 0x03, and (0x03 << 6) | (0xA9 & 0x3F) is 0xE9.
            size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
            for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
            // A cell already written is overwritten in place; writing past the end appends.
            if (cursor < cells.size()) cells[cursor] = cp;
            else cells.push_back(cp);
            ++cursor;
            i += len;
        }
    }
    // The text without the blanks left at its end.
    std::string text() const {
        // Trailing blanks are dropped because the editor erases the tail of a shorter line by
        // writing spaces over it. Non-ASCII cells become "?" so the result compares as a plain
        // byte string.
        std::u32string t = cells;
        while (!t.empty() && t.back() == U' ') t.pop_back();
        std::string out;
        for (char32_t c : t) {
            if (c < 0x80) out += static_cast<char>(c);
            else out += "?";
        }
        return out;
    }
};

// Drives a LineEditor and replays every byte it emits into a FakeLine, so a test can compare the
// editor's own text with what a terminal would show.
class CommandLine : public ::testing::Test {
protected:
    // Writes the prompt and the starting text that start returns.
    void start(const std::string& text = {}) { screen.write(editor.start(":", text)); }
    // The editor appends its echo for the key to out, and that echo is replayed onto the fake
    // screen before the result is returned.
    tav::LineEditor::Result press(const KeyPress& k) {
        std::string out;
        const auto r = editor.key(k, out);
        screen.write(out);
        return r;
    }
    void type(const std::string& text) {
        // Each byte becomes a KeyPress with key 0 and only a character, as typed printable text
        // arrives.
        for (char c : text) press(K(0, 0, static_cast<char32_t>(c)));
    }
    tav::LineEditor editor;
    FakeLine screen;
};

TEST_F(CommandLine, EditingShowsOnTheTerminalWhatTheLineHolds) {
    start();
    type("opne x.mp3");
    // "opne x.mp3" has 10 characters, so seven Lefts from the end leave the cursor at column 3,
    // between "opn" and "e".
    for (int i = 0; i < 7; ++i) press(K(tav::kVkLeft));  // to "opn|e"
    // Backspace removes the "n" and Delete the "e", leaving "op x.mp3" with the cursor at 2.
    // Typing "en" then gives "open x.mp3" with the cursor at 4.
    press(K(tav::kVkBack));
    press(K(tav::kVkDelete));
    type("en");
    EXPECT_EQ(editor.text(), "open x.mp3");
    EXPECT_EQ(screen.text(), ":" + editor.text());
    // The screen cursor is one column further along because of the ":" prompt.
    EXPECT_EQ(screen.cursor, 1 + editor.cursor());
    EXPECT_EQ(editor.cursor(), 4u);
    press(K('W', Ctrl));  // the word before the cursor
    // From column 4, Ctrl+W removes "open" and keeps the blank after it.
    EXPECT_EQ(editor.text(), " x.mp3");
    EXPECT_EQ(screen.text(), ": x.mp3");
    type("open");
    press(K(tav::kVkEnd));
    // At the end of "open x.mp3", Ctrl+W removes "x.mp3". The typed "y.mp3" then overwrites the
    // same cells.
    press(K('W', Ctrl));
    type("y.mp3");
    EXPECT_EQ(screen.text(), ":open y.mp3");
    // Enter returns Submitted, line() holds the submitted text, and the editor is no longer
    // active.
    EXPECT_EQ(press(K(tav::kVkEnter)), tav::LineEditor::Result::Submitted);
    EXPECT_EQ(editor.line(), "open y.mp3");
    EXPECT_FALSE(editor.active());
}

TEST_F(CommandLine, HistoryWalksBackAndForthAndKeepsTheDraft) {
    // For each line the editor is started, the fake screen is cleared and the editor is started
    // again, so only the second start's output is on screen while the line is typed.
    for (const char* line : {"jump 1:00", "radio jazz", "radio jazz", "status"}) {
        start();
        screen = {};
        start();
        type(line);
        press(K(tav::kVkEnter));
    }
    // A line repeated at once is kept once.
    EXPECT_EQ(editor.history(), (std::vector<std::string>{"jump 1:00", "radio jazz", "status"}));
    // A fresh screen, so only this session's output is laid out.
    screen = {};
    start();
    type("dra");
    // The first Up from the unsent draft "dra" shows the newest history entry.
    press(K(tav::kVkUp));
    EXPECT_EQ(editor.text(), "status");
    press(K(tav::kVkUp));
    press(K(tav::kVkUp));
    EXPECT_EQ(editor.text(), "jump 1:00");
    EXPECT_EQ(screen.text(), ":jump 1:00");
    press(K(tav::kVkUp));  // no further back
    EXPECT_EQ(editor.text(), "jump 1:00");
    // Down walks back toward newer entries.
    press(K(tav::kVkDown));
    EXPECT_EQ(screen.text(), ":radio jazz");
    press(K(tav::kVkDown));
    press(K(tav::kVkDown));
    // Moving past the newest entry brings back the draft typed before the first Up.
    EXPECT_EQ(editor.text(), "dra");
    EXPECT_EQ(screen.text(), ":dra");  // the longer lines are blanked out
    // Escape cancels the line, and the cancelled text adds nothing to the history.
    EXPECT_EQ(press(K(tav::kVkEscape)), tav::LineEditor::Result::Cancelled);
    EXPECT_EQ(editor.history().size(), 3u);
}

TEST_F(CommandLine, ControlCharactersNeverReachTheLine) {
    // The Escape byte in the starting text is removed and the printable bytes around it stay.
    start("a\x1b[2Jb");
    EXPECT_EQ(editor.text(), "a[2Jb");
    // A typed Escape character and Alt+X change nothing, and redraw gives back the prompt and the
    // filtered text.
    press(K(0, 0, U'\x1b'));
    press(K('X', Alt));
    EXPECT_EQ(editor.text(), "a[2Jb");
    EXPECT_EQ(editor.redraw(), ":a[2Jb");
}

// ---- Words after ":" ------------------------------------------------------------------------------

TEST(ConsoleWords, CommandAndLocations) {
    // SplitCommand trims the line, drops a leading ":", lower-cases the command word and trims the
    // rest. A line of only "3" gives the command "3" and an empty argument.
    EXPECT_EQ(tav::SplitCommand(" :Open  a b.mp3 "), std::make_pair(std::string("open"), std::string("a b.mp3")));
    EXPECT_EQ(tav::SplitCommand("3"), std::make_pair(std::string("3"), std::string()));

    // A fake file system: SplitLocations asks this predicate whether a candidate path exists.
    const std::set<std::string> files = {"a b.mp3", "a", "b.mp3", "c.mp3"};
    const auto exists = [&](const std::string& p) { return files.count(p) > 0; };
    struct Case {
        const char* text;
        // Text naming one existing file stays whole. Otherwise it is split at blanks, quotes group
        // words, a URL stays whole, and when a part does not exist the whole text is kept as one
        // location.
        std::vector<std::string> want;
    } cases[] = {
        {"a b.mp3", {"a b.mp3"}},  // a name with a blank, as it stands
        {"c.mp3 b.mp3", {"c.mp3", "b.mp3"}},
        {"\"a b.mp3\" 'c.mp3'", {"a b.mp3", "c.mp3"}},
        {"http://x/y z", {"http://x/y z"}},
        {"missing.mp3 c.mp3", {"missing.mp3 c.mp3"}},  // fails to open as one, and says so
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tav::SplitLocations(c.text, exists), c.want) << c.text;
    // HOME is set so that "~" has a known expansion.
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(tav::SplitLocations("~/Music", exists), std::vector<std::string>{"/home/u/Music"});
}

TEST(ConsoleWords, Numbers) {
    // Blanks and commas both separate numbers.
    EXPECT_EQ(tav::ParseLineNumbers("1 4,7"), (std::vector<int>{1, 4, 7}));
    // Trailing junk, empty text and a number too large for an int each give no value.
    EXPECT_FALSE(tav::ParseLineNumbers("1x"));
    EXPECT_FALSE(tav::ParseLineNumbers(""));
    EXPECT_FALSE(tav::ParseLineNumbers("99999999999"));
    // ParseDecimal trims blanks and accepts a sign, but refuses a comma as the decimal mark and
    // refuses "nan".
    EXPECT_EQ(tav::ParseDecimal(" 12.5 "), 12.5);
    EXPECT_EQ(tav::ParseDecimal("-3"), -3.0);
    EXPECT_FALSE(tav::ParseDecimal("12,5"));
    EXPECT_FALSE(tav::ParseDecimal("nan"));
}

// ---- Arguments, lines, the key list --------------------------------------------------------------

TEST(ConsoleArguments, OptionsThenExistingFiles) {
    const std::string dir = ::testing::TempDir() + "console-args";
    std::filesystem::create_directories(dir);
    // A file literally named "--speak" shows that after "--" a word that looks like an option is
    // taken as a file name.
    const std::string file = dir + "/--speak";
    std::ofstream(file) << "x";
    const std::string tone = dir + "/tone.mp3";
    std::ofstream(tone) << "x";
    // "missing.mp3" does not exist and is left out of files, while existing files keep their
    // order.
    const char* argv[] = {"tavrolune-console", "--batch", "--separate", tone.c_str(), "missing.mp3", "--", file.c_str()};
    const tav::ConsoleOptions o = tav::ParseConsoleArguments(7, argv);
    EXPECT_TRUE(o.batch);
    EXPECT_TRUE(o.separate);
    EXPECT_FALSE(o.speak);  // after "--" it is a file
    EXPECT_EQ(o.files, (std::vector<std::string>{tone, file}));
    EXPECT_TRUE(o.unknownOption.empty());
    // A shortened "--separate" is not accepted as that option; it is reported exactly as typed.
    const char* bad[] = {"tavrolune-console", "--sepa"};
    EXPECT_EQ(tav::ParseConsoleArguments(2, bad).unknownOption, "--sepa");
}

TEST(ConsoleLines, OutsideTextCannotControlTheTerminal) {
    // Each control byte becomes a blank, and a run of blanks shrinks to one. Here the Escapes and
    // the BEL leave "[2J" and "]0;owned" as plain text.
    EXPECT_EQ(tav::PlainLine("Title\x1b[2J\x1b]0;owned\x07 end"), "Title [2J ]0;owned end");
    // Newlines, including an empty line, become a single blank.
    EXPECT_EQ(tav::PlainLine("Cannot play file:\nx.mp3\n\nNo such file"), "Cannot play file: x.mp3 No such file");
    // The literal is split so the hex escape \x9b cannot swallow the digits "31" after it. The
    // two-byte C1 CSI becomes one blank.
    EXPECT_EQ(tav::PlainLine("a\xc2\x9b" "31mb"), "a 31mb");  // C1 CSI
    // Valid UTF-8 is kept, and the stray 0xff becomes the bytes of U+FFFD.
    EXPECT_EQ(tav::PlainLine("caf\xc3\xa9 \xff"), "caf\xc3\xa9 \xef\xbf\xbd");
    // Text of only white space ends up empty.
    EXPECT_EQ(tav::PlainLine(" \t\r\n"), "");
}

TEST(ConsoleLines, ALineIsWrittenBelowTheOpenCommandLine) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    {
        // The Screen writes to the pipe's write end and is destroyed at the end of this block,
        // before that end is closed.
        tav::Screen screen(fds[1], false);
        tav::LineEditor editor;
        screen.setEditor(&editor);
        screen.print("Paused");
        // The editor's opening output is passed through the Screen, so ":jum" is what the terminal
        // holds while the line is open.
        screen.write(editor.start(":", "jum"));
        // A message printed while the command line is open goes on its own line, and then ":jum"
        // is written again below it, as the expected bytes show.
        screen.print("Volume 50%");
    }
    // Once the write end is closed, the read gets what was written and then end of file; the
    // output is far shorter than the 256-byte buffer.
    close(fds[1]);
    char buf[256];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    close(fds[0]);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(n)), "Paused\n:jum\nVolume 50%\n:jum");
}

TEST(ConsoleKeyList, TheWindowsKeysWithWhatTheyDoHere) {
    // English first, so the lines compare against English words.
    tav::SetLanguage("en");
    // A predicate saying every command is served, so each key with console words is listed.
    const auto all = [](tav::Command) { return true; };
    const std::vector<std::string> lines = tav::KeyHelpLines(all);
    const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("Space: Play or pause"));
    EXPECT_TRUE(has("Ctrl+Up: Volume up"));
    EXPECT_TRUE(has("Ctrl+3: Tempo in the effect cycle on or off"));
    EXPECT_TRUE(has("Shift+1: Show the title"));
    // Ctrl+Shift+T is Speak Total: the later Cycle Subtitles never shows.
    EXPECT_TRUE(has("Ctrl+Shift+T: Speak the total time"));
    // Ctrl+Shift+T must appear on exactly one line.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Ctrl+Shift+T:", 0) == 0; }),
              1);
    // Every key of the table a console can serve has its words.
    for (const tav::AccelEntry& e : tav::AcceleratorTable()) {
        const tav::CommandInfo* row = tav::FindCommand(e.command);
        if (!row || row->guard != tav::CommandGuard::Unguarded) continue;
        const std::string op = row->operation;
        if (op == "ShowOptionsDialog" || op == "HideToTray" || op == "ShowSchedulerDialog") continue;
        EXPECT_FALSE(tav::ConsoleCommandText(e.command).empty()) << tav::ShortcutText(e.modifiers, e.key) << " " << op;
    }
    // What the caller does not serve is left out.
    const std::vector<std::string> some = tav::KeyHelpLines([](tav::Command c) { return c == tav::Command::Stop; });
    // With only Stop served, its V line is listed and the Space line is not.
    EXPECT_TRUE(std::find(some.begin(), some.end(), "V: Stop") != some.end());
    EXPECT_TRUE(std::find(some.begin(), some.end(), "Space: Play or pause") == some.end());
    // In French the words are French; the key names stay as the menus write them.
    tav::SetLanguage("fr");
    const std::vector<std::string> french = tav::KeyHelpLines(all);
    // English is restored before the checks, so a failing check cannot leave later tests in
    // French.
    tav::SetLanguage("en");
    ASSERT_EQ(french.size(), lines.size());
    EXPECT_NE(french.back(), lines.back());
    // Every line but the last must start with the same key name in both languages, and the last
    // lines must differ.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(french[i].substr(0, french[i].find(": ")), lines[i].substr(0, lines[i].find(": ")));
    EXPECT_TRUE(std::find(french.begin(), french.end(), "Space: Lecture ou pause") != french.end());
}

}  // namespace
