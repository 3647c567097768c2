// What reaches the console program from its terminal or its batch input:
// bytes read as keys (in pieces of any size), the keys edited into a command
// line, the line's words; and any text it prints as a line. Nothing of it
// may reach the terminal as a control sequence.
#include "FuzzSupport.h"
#include "console/CommandWords.h"
#include "console/KeyDecoder.h"
#include "console/LineEditor.h"
#include "console/Screen.h"
#include "platform/Utf8.h"

namespace {

// What the editor writes: characters, backspaces and the line end only.
void RequirePlainEcho(const std::string& out) {
    for (unsigned char c : out) tavfuzz::Require(c >= 0x20 ? c != 0x7F : c == '\b' || c == '\n', "plain echo");
    tavfuzz::Require(tav::IsValidUtf8(out), "the echo is UTF-8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text = tavfuzz::Text(data, size);
    // The first byte sets how the rest arrives: in pieces of 1 to 16 bytes.
    const size_t piece = size ? 1 + data[0] % 16 : 1;
    tav::KeyDecoder decoder;
    tav::LineEditor editor(8);
    RequirePlainEcho(editor.start(":"));
    const auto take = [&](const std::vector<tav::KeyPress>& keys) {
        for (const tav::KeyPress& k : keys) {
            std::string echo;
            if (editor.key(k, echo) != tav::LineEditor::Result::Editing) {
                (void)tav::SplitCommand(editor.line());
                echo += editor.start(":");
            }
            RequirePlainEcho(echo);
            RequirePlainEcho(editor.redraw());
            tavfuzz::Require(editor.cursor() <= editor.text().size(), "the cursor within the line");
            tav::KeyPress named;
            if (tav::ParseKeyName(tav::KeyPressText(k), named) && k.key != 0)
                tavfuzz::Require(named.key == k.key, "a key's name names it");
        }
    };
    for (size_t at = size ? 1 : 0; at < size; at += piece) take(decoder.feed(text.substr(at, piece)));
    take(decoder.flush());
    tavfuzz::Require(editor.history().size() <= 8, "the history is bounded");

    const std::string line = tav::PlainLine(std::string(text));
    for (unsigned char c : line) tavfuzz::Require(c >= 0x20 && c != 0x7F, "a printed line holds no control byte");
    tavfuzz::Require(line.find("\xc2\x9b") == std::string::npos, "nor a C1 control");
    (void)tav::SplitLocations(text, [](const std::string& p) { return p.size() % 2 == 0; });
    (void)tav::ParseLineNumbers(text);
    (void)tav::ParseDecimal(text);
    return 0;
}
