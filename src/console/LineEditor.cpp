/*
 * Edits one line of text on a terminal from decoded key presses, returning with each step the
 * bytes that bring the display in line. The text is held as code points in text_, indexed by
 * cursor_. Cursor movement uses backspaces and reprinted characters, so every output assumes the
 * terminal cursor sits at cursor_ after the prompt. start must come before key. Enter or Escape
 * ends the line, and submitted lines go to a history that Up and Down browse.
 */
#include "console/LineEditor.h"

#include <algorithm>

#include "commands/KeyBindings.h"
#include "platform/Utf8.h"

namespace tav {

namespace {

// from and to count code points, not bytes; to is clamped to the text's end.
std::string Utf8(const std::u32string& text, size_t from = 0, size_t to = std::u32string::npos) {
    std::string out;
    to = std::min(to, text.size());
    for (size_t i = from; i < to; ++i) AppendUtf8(out, static_cast<uint32_t>(text[i]));
    return out;
}

// The input is repaired first, then decoded by its lead byte; the length is clamped to the bytes
// left so a short tail cannot read past the end.
std::u32string Utf32(const std::string& text) {
    std::u32string out;
    const std::string valid = RepairUtf8(text);
    for (size_t i = 0; i < valid.size();) {
        const unsigned char c = static_cast<unsigned char>(valid[i]);
        size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        len = std::min(len, valid.size() - i);
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3Fu);
        // Control characters never enter the line: they would move the terminal's cursor.
        if (cp >= 0x20 && cp != 0x7F) out.push_back(cp);
        i += len;
    }
    return out;
}

std::string Backs(size_t n) { return std::string(n, '\b'); }

}  // namespace

std::string LineEditor::start(const std::string& prompt, const std::string& text) {
    active_ = true;
    prompt_ = prompt;
    text_ = Utf32(text);
    cursor_ = text_.size();
    line_.clear();
    // Browsing starts at the draft position, one past the newest history entry.
    browse_ = history_.size();
    draft_.clear();
    return prompt_ + Utf8(text_);
}

std::string LineEditor::text() const { return Utf8(text_); }

std::string LineEditor::redraw() const {
    if (!active_) return {};
    return prompt_ + Utf8(text_) + Backs(text_.size() - cursor_);
}

// Example: old text "abcd" with cursor at 4, new text "xy": four backspaces, "xy", two blanks and
// two backspaces, leaving the cursor after "xy".
std::string LineEditor::replaceText(const std::u32string& text) {
    // Back to the start of the text, the new text, blanks over what is left
    // of the old one, and back to the new end.
    std::string out = Backs(cursor_) + Utf8(text);
    const size_t extra = text_.size() > text.size() ? text_.size() - text.size() : 0;
    out += std::string(extra, ' ') + Backs(extra);
    text_ = text;
    cursor_ = text_.size();
    return out;
}

LineEditor::Result LineEditor::key(const KeyPress& k, std::string& output) {
    output.clear();
    if (!active_) return Result::Cancelled;
    // Ctrl alone counts for the Ctrl keys, while Shift alone still counts as plain for the editing
    // keys.
    const bool ctrl = k.modifiers == kAccelCtrl;
    const bool plain = k.modifiers == 0 || k.modifiers == kAccelShift;
    const auto tail = [&] { return Utf8(text_, cursor_); };

    if (k.key == kVkEnter) {
        line_ = Utf8(text_);
        active_ = false;
        output = "\n";
        // A line of only spaces, or one equal to the newest entry, is not stored; beyond
        // maxHistory_ the oldest entry goes.
        const bool blank = line_.find_first_not_of(' ') == std::string::npos;
        if (!blank && (history_.empty() || history_.back() != line_)) {
            history_.push_back(line_);
            if (history_.size() > maxHistory_) history_.erase(history_.begin());
        }
        return Result::Submitted;
    }
    if ((k.key == kVkEscape && k.modifiers == 0) || (ctrl && k.key == 'C')) {
        line_ = Utf8(text_);
        active_ = false;
        output = "\n";
        return Result::Cancelled;
    }
    // Example: "abc" with cursor at 2 erases "b"; the output is "\b", "c", a blank over the old
    // last cell, and two backspaces back to cursor 1.
    if (k.key == kVkBack && plain) {
        if (cursor_ == 0) return Result::Editing;
        text_.erase(cursor_ - 1, 1);
        --cursor_;
        const std::string rest = tail();
        const size_t restChars = text_.size() - cursor_;
        output = "\b" + rest + " " + Backs(restChars + 1);
        return Result::Editing;
    }
    // Ctrl+D deletes only in a non-empty line; on an empty one it matches nothing below and does
    // nothing.
    if ((k.key == kVkDelete && plain) || (ctrl && k.key == 'D' && !text_.empty())) {
        if (cursor_ >= text_.size()) return Result::Editing;
        text_.erase(cursor_, 1);
        const size_t restChars = text_.size() - cursor_;
        output = tail() + " " + Backs(restChars + 1);
        return Result::Editing;
    }
    if ((k.key == kVkLeft && plain) || (ctrl && k.key == 'B')) {
        if (cursor_ > 0) {
            --cursor_;
            output = "\b";
        }
        return Result::Editing;
    }
    if ((k.key == kVkRight && plain) || (ctrl && k.key == 'F')) {
        if (cursor_ < text_.size()) {
            // The cursor moves right by reprinting the character under it.
            output = Utf8(text_, cursor_, cursor_ + 1);
            ++cursor_;
        }
        return Result::Editing;
    }
    if ((k.key == kVkHome && plain) || (ctrl && k.key == 'A')) {
        output = Backs(cursor_);
        cursor_ = 0;
        return Result::Editing;
    }
    if ((k.key == kVkEnd && plain) || (ctrl && k.key == 'E')) {
        output = tail();
        cursor_ = text_.size();
        return Result::Editing;
    }
    if (ctrl && k.key == 'U') {
        output = replaceText({});
        return Result::Editing;
    }
    if (ctrl && k.key == 'K') {
        const size_t gone = text_.size() - cursor_;
        text_.erase(cursor_);
        output = std::string(gone, ' ') + Backs(gone);
        return Result::Editing;
    }
    // Example: "ab cd" with cursor at 5: no spaces to skip, then back over "cd" to 3; output is
    // two backspaces, the empty rest, two blanks and two backspaces.
    if (ctrl && k.key == 'W') {
        size_t from = cursor_;
        while (from > 0 && text_[from - 1] == ' ') --from;
        while (from > 0 && text_[from - 1] != ' ') --from;
        std::u32string shorter = text_.substr(0, from) + text_.substr(cursor_);
        const size_t removed = cursor_ - from;
        const std::string rest = Utf8(text_, cursor_);
        const size_t restChars = text_.size() - cursor_;
        output = Backs(removed) + rest + std::string(removed, ' ') + Backs(restChars + removed);
        text_ = std::move(shorter);
        cursor_ = from;
        return Result::Editing;
    }
    if ((k.key == kVkUp || k.key == kVkDown) && plain) {
        if (k.key == kVkUp) {
            if (browse_ == 0) return Result::Editing;
            // Leaving the draft position saves the text typed so far, which Down brings back past
            // the newest entry.
            if (browse_ == history_.size()) draft_ = text_;
            --browse_;
        } else {
            if (browse_ >= history_.size()) return Result::Editing;
            ++browse_;
        }
        output = replaceText(browse_ == history_.size() ? draft_ : Utf32(history_[browse_]));
        return Result::Editing;
    }
    // Prints from the new character to the end, then backs over the rest so the cursor sits just
    // after it.
    if (k.character >= 0x20 && k.character != 0x7F && (k.modifiers & (kAccelCtrl | kAccelAlt)) == 0) {
        text_.insert(text_.begin() + static_cast<long>(cursor_), k.character);
        ++cursor_;
        const size_t restChars = text_.size() - cursor_;
        output = Utf8(text_, cursor_ - 1) + Backs(restChars);
        return Result::Editing;
    }
    return Result::Editing;
}

}  // namespace tav
