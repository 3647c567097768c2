#pragma once
// The ":" command line: a line of text edited with the keys a shell's line
// takes (arrows, Home, End, Backspace, Delete, Ctrl+U, Ctrl+W, Ctrl+K), with
// a history that Up and Down walk through. It draws only with what a plain
// terminal and a screen reader read as text: the characters typed,
// backspaces and blanks; no control sequences.
#include <cstddef>
#include <string>
#include <vector>

#include "console/KeyDecoder.h"

namespace tav {

class LineEditor {
public:
    enum class Result { Editing, Submitted, Cancelled };

    explicit LineEditor(size_t maxHistory = 100) : maxHistory_(maxHistory) {}

    // Begins a line after prompt, holding text with the cursor at its end.
    // Returns what to write: the prompt and the text.
    std::string start(const std::string& prompt, const std::string& text = {});
    bool active() const { return active_; }

    // A key while the line is open; output receives what to write. Enter
    // submits (the line joins the history), Escape and Ctrl+C cancel.
    Result key(const KeyPress& key, std::string& output);
    // The line just submitted or cancelled (UTF-8).
    const std::string& line() const { return line_; }

    // The prompt and the text, with the cursor put back where it was: to
    // write after another line was printed below the open one.
    std::string redraw() const;

    const std::vector<std::string>& history() const { return history_; }
    // The text as it stands (UTF-8).
    std::string text() const;
    size_t cursor() const { return cursor_; }

private:
    std::string replaceText(const std::u32string& text);

    size_t maxHistory_;
    bool active_ = false;
    std::string prompt_;
    std::u32string text_;
    size_t cursor_ = 0;
    std::string line_;
    std::vector<std::string> history_;
    // Where Up and Down are in the history (history_.size(): the line being
    // typed, kept in draft_).
    size_t browse_ = 0;
    std::u32string draft_;
};

}  // namespace tav
