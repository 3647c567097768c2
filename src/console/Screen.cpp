/*
 * Turns each text into one plain line and writes it to the descriptor it was given. When a line
 * editor is set and active, the open ":" line is redrawn below each printed line. When speech is
 * on, the same text also goes to speech-dispatcher through a client that is made on first use.
 * ScreenSpeech lets the announcement queue drive all of this through say.
 */
#include "console/Screen.h"

#include <unistd.h>

#include <cerrno>

#include "console/LineEditor.h"
#include "i18n/Translate.h"
#include "platform/Utf8.h"
#include "speech/Drivers.h"

namespace tav {

// Example: " Song\tTitle \n" gives "Song Title": the leading blank is dropped because blank starts
// true, the tab becomes one blank, and the trailing blank and line break collapse into one blank
// that the final loop removes.
std::string PlainLine(const std::string& text) {
    const std::string valid = RepairUtf8(text);
    std::string out;
    out.reserve(valid.size());
    bool blank = true;  // drops leading blanks and runs of blanks
    for (size_t i = 0; i < valid.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        bool control = c < 0x20 || c == 0x7F;
        // C1 controls, U+0080 ... U+009F, are 0xC2 0x80 ... 0xC2 0x9F in UTF-8.
        if (c == 0xC2 && i + 1 < valid.size() && static_cast<unsigned char>(valid[i + 1]) <= 0x9F) {
            control = true;
            // Skips the second byte, so the two-byte C1 code becomes a single blank and neither of
            // its bytes is copied.
            ++i;
        }
        if (control || c == ' ') {
            if (!blank) out += ' ';
            blank = true;
            continue;
        }
        out += static_cast<char>(c);
        blank = false;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

Screen::Screen(int fd, bool color) : fd_(fd), color_(color && isatty(fd)) {}

Screen::~Screen() = default;

void Screen::writeAll(const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        // A write interrupted by a signal is retried with the same bytes.
        if (n < 0 && errno == EINTR) continue;
        // A closed or full output loses the text; the program goes on.
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void Screen::write(const std::string& bytes) { writeAll(bytes); }

void Screen::print(const std::string& text, Style style) {
    const std::string line = PlainLine(text);
    if (line.empty()) return;
    std::string out;
    const bool editing = editor_ && editor_->active();
    // Ends the half-typed line first so the printed line starts on its own row; redraw then writes
    // the prompt and text again below it.
    if (editing) out += "\n";
    if (color_ && style == Style::Error) out += "\x1b[31m" + line + "\x1b[0m";
    else out += line;
    out += "\n";
    if (editing) out += editor_->redraw();
    writeAll(out);
}

void Screen::say(const std::string& text, bool interrupt, Style style) {
    print(text, style);
    speak(text, interrupt);
}

void Screen::setSpeech(bool on) {
    speech_ = on;
    if (!on && client_) client_->cancel();
}

void Screen::speak(const std::string& text, bool interrupt) {
    if (!speech_) return;
    const std::string line = PlainLine(text);
    if (line.empty()) return;
    if (!client_) client_ = std::make_unique<SpeechDispatcherClient>();
    client_->speak(line, interrupt, CurrentLanguage());
}

void Screen::stopSpeech() {
    if (speech_ && client_) client_->cancel();
}

bool ScreenSpeech::speak(const std::string& utf8, bool interrupt) {
    screen_.say(utf8, interrupt);
    return true;
}

bool ScreenSpeech::stop() {
    screen_.stopSpeech();
    return true;
}

}  // namespace tav
