#pragma once
// Where the console program's results go: one plain line each on standard
// output, written below the ":" line when one is open (which is then written
// again under it), and, when asked, spoken through speech-dispatcher as well.
// Texts from outside (titles, station names, error pages) lose their control
// characters first: nothing they hold reaches the terminal as a command.
#include <memory>
#include <string>

#include "speech/ScreenReaderOutput.h"

namespace tav {

class LineEditor;
class SpeechDispatcherClient;

// text as one line: control characters (C0, DEL, C1) and line breaks become
// blanks, runs of blanks one, invalid UTF-8 repaired, the ends trimmed.
std::string PlainLine(const std::string& text);

class Screen {
public:
    enum class Style { Plain, Error };

    // fd: where lines go (standard output). color: errors in red (only on
    // request, and only on a terminal).
    Screen(int fd, bool color);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The open ":" line, written again below each printed line.
    void setEditor(const LineEditor* editor) { editor_ = editor; }

    // Prints text as one line (an empty text prints nothing) and speaks it
    // when speech is on; interrupt stops what this program was saying.
    void say(const std::string& text, bool interrupt = true, Style style = Style::Plain);
    // Prints without speaking (the key list, the status line is said).
    void print(const std::string& text, Style style = Style::Plain);
    // Writes bytes as they are: the line editor's echo.
    void write(const std::string& bytes);

    // speech-dispatcher on or off; the client connects on first use.
    void setSpeech(bool on);
    bool speech() const { return speech_; }
    // Stops what this program is saying through speech-dispatcher.
    void stopSpeech();
    // The speech-dispatcher part of a text alone (the announcement queue
    // prints through say, which speaks too).
    void speak(const std::string& text, bool interrupt);

private:
    void writeAll(const std::string& bytes);

    int fd_;
    bool color_;
    bool speech_ = false;
    const LineEditor* editor_ = nullptr;
    std::unique_ptr<SpeechDispatcherClient> client_;
};

// What the announcement queue speaks through: each drained text becomes a
// line of the screen (and speech, when on).
class ScreenSpeech : public SpeechOutput {
public:
    explicit ScreenSpeech(Screen& screen) : screen_(screen) {}
    bool speak(const std::string& utf8, bool interrupt) override;
    bool stop() override;

private:
    Screen& screen_;
};

}  // namespace tav
