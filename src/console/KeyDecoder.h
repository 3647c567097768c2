#pragma once
// What a terminal sends for a key, read back as the key: plain characters,
// control characters, and the escape sequences of xterm, the Linux console,
// rxvt and the terminals that report every modifier (xterm's
// modifyOtherKeys, the "CSI u" form). Keys are named by the virtual-key codes
// and modifier bits of the key bindings, so a key finds its command in the
// same table as in the window.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

struct KeyPress {
    uint16_t key = 0;        // virtual key ('A'-'Z', '0'-'9', kVk...); 0 for a character alone
    uint8_t modifiers = 0;   // AccelModifier bits
    char32_t character = 0;  // the character typed, when the key gives one (also for letters)
    bool operator==(const KeyPress&) const = default;
};

// Virtual keys a terminal sends that the key bindings have no name for.
enum ConsoleKey : uint16_t {
    kVkTab = 0x09,
    kVkEnter = 0x0D,
    kVkPageUp = 0x21,
    kVkPageDown = 0x22,
    kVkInsert = 0x2D,
    kVkDelete = 0x2E,
    kVkF1 = 0x70,
};

class KeyDecoder {
public:
    // Adds bytes read from the terminal; returns the keys they complete.
    std::vector<KeyPress> feed(std::string_view bytes);
    // An escape sequence is waiting for its next byte: a lone Escape key is
    // told from it only by the time that passes.
    bool pending() const { return !buffer_.empty(); }
    // The time has passed: what is waiting is taken as it stands (a lone
    // Escape, or Alt with Escape...).
    std::vector<KeyPress> flush();

private:
    // Decodes the front of buffer_; 0 when more bytes are needed.
    size_t decodeOne(std::vector<KeyPress>& out, bool final);

    std::string buffer_;
};

// "Ctrl+Up", "Space", "Shift+1": the key in the words of the key bindings
// (ShortcutText); a character alone is itself.
std::string KeyPressText(const KeyPress& key);

// The key a text names in those words ("Ctrl+3", "ctrl+shift+e", "Space",
// "Left", "="); false when it names none.
bool ParseKeyName(std::string_view text, KeyPress& key);

}  // namespace tav
