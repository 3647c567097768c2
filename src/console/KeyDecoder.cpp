#include "console/KeyDecoder.h"

#include <algorithm>
#include <cctype>

#include "commands/KeyBindings.h"
#include "platform/Utf8.h"

namespace tav {

namespace {

constexpr char kEsc = '\x1b';

// What a key with this character is, on a US keyboard: the virtual key and
// whether Shift made the character.
KeyPress KeyOfCharacter(char32_t c) {
    KeyPress k;
    k.character = c;
    if (c >= 'a' && c <= 'z') {
        k.key = static_cast<uint16_t>('A' + (c - 'a'));
    } else if (c >= 'A' && c <= 'Z') {
        k.key = static_cast<uint16_t>(c);
        k.modifiers = kAccelShift;
    } else if (c >= '0' && c <= '9') {
        k.key = static_cast<uint16_t>(c);
    } else {
        static constexpr struct {
            char c;
            uint16_t key;
            uint8_t modifiers;
        } kMap[] = {
            {' ', kVkSpace, 0},        {',', kVkOemComma, 0},     {'.', kVkOemPeriod, 0},
            {'[', kVkOem4, 0},         {']', kVkOem6, 0},         {'=', kVkOemPlus, 0},
            {'-', kVkOemMinus, 0},     {'<', kVkOemComma, 1},     {'>', kVkOemPeriod, 1},
            {'{', kVkOem4, 1},         {'}', kVkOem6, 1},         {'+', kVkOemPlus, 1},
            {'_', kVkOemMinus, 1},     {'!', '1', 1},             {'@', '2', 1},
            {'#', '3', 1},             {'$', '4', 1},             {'%', '5', 1},
            {'^', '6', 1},             {'&', '7', 1},             {'*', '8', 1},
            {'(', '9', 1},             {')', '0', 1},
        };
        for (const auto& m : kMap) {
            if (static_cast<char32_t>(m.c) == c) {
                k.key = m.key;
                k.modifiers = m.modifiers;
                break;
            }
        }
    }
    return k;
}

KeyPress Plain(uint16_t key, uint8_t modifiers = 0) {
    KeyPress k;
    k.key = key;
    k.modifiers = modifiers;
    return k;
}

// The modifier parameter of a sequence: 1 + Shift 1, Alt 2, Ctrl 4 (Meta 8,
// which the key bindings do not know, is dropped).
uint8_t ModifiersOfParameter(int m) {
    if (m < 2) return 0;
    const int bits = m - 1;
    uint8_t out = 0;
    if (bits & 1) out |= kAccelShift;
    if (bits & 2) out |= kAccelAlt;
    if (bits & 4) out |= kAccelCtrl;
    return out;
}

// A key reported by its character's code with modifiers (CSI u, and xterm's
// modifyOtherKeys): the key that character is on, with those modifiers.
bool KeyOfCode(long code, uint8_t modifiers, KeyPress& out) {
    switch (code) {
        case 9: out = Plain(kVkTab, modifiers); return true;
        case 13: out = Plain(kVkEnter, modifiers); return true;
        case 27: out = Plain(kVkEscape, modifiers); return true;
        case 8:
        case 127: out = Plain(kVkBack, modifiers); return true;
        default: break;
    }
    if (code < 32 || code > 0x10FFFF) return false;
    KeyPress k = KeyOfCharacter(static_cast<char32_t>(code));
    k.modifiers |= modifiers;
    // With Ctrl or Alt nothing is typed.
    if (modifiers & (kAccelCtrl | kAccelAlt)) k.character = 0;
    out = k;
    return true;
}

std::vector<long> Parameters(std::string_view text) {
    std::vector<long> out;
    long value = 0;
    bool any = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // Bounded: a hostile stream of digits cannot overflow.
            value = std::min<long>(value * 10 + (c - '0'), 0x7FFFFFFF);
            any = true;
        } else if (c == ';' || c == ':') {
            out.push_back(any ? value : -1);
            value = 0;
            any = false;
        } else {
            break;
        }
    }
    out.push_back(any ? value : -1);
    return out;
}

// The key of a complete CSI sequence: parameters and final byte. False for a
// sequence that names no key (it is dropped).
bool KeyOfCsi(std::string_view params, char final, KeyPress& out) {
    const std::vector<long> p = Parameters(params);
    const auto at = [&](size_t i, long def) { return i < p.size() && p[i] >= 0 ? p[i] : def; };
    const uint8_t mods = ModifiersOfParameter(static_cast<int>(at(1, 1)));
    switch (final) {
        case 'A': out = Plain(kVkUp, mods); return true;
        case 'B': out = Plain(kVkDown, mods); return true;
        case 'C': out = Plain(kVkRight, mods); return true;
        case 'D': out = Plain(kVkLeft, mods); return true;
        case 'H': out = Plain(kVkHome, mods); return true;
        case 'F': out = Plain(kVkEnd, mods); return true;
        case 'P':
        case 'Q':
        case 'R':
        case 'S': out = Plain(static_cast<uint16_t>(kVkF1 + (final - 'P')), mods); return true;
        case 'Z': out = Plain(kVkTab, kAccelShift); return true;
        case 'u': return KeyOfCode(at(0, -1), mods, out);
        case '~': break;
        default: return false;
    }
    const long n = at(0, -1);
    if (n == 27) return KeyOfCode(at(2, -1), mods, out);
    uint16_t key = 0;
    switch (n) {
        case 1:
        case 7: key = kVkHome; break;
        case 4:
        case 8: key = kVkEnd; break;
        case 2: key = kVkInsert; break;
        case 3: key = kVkDelete; break;
        case 5: key = kVkPageUp; break;
        case 6: key = kVkPageDown; break;
        case 11: case 12: case 13: case 14: case 15: key = static_cast<uint16_t>(kVkF1 + (n - 11)); break;
        case 17: case 18: case 19: case 20: case 21: key = static_cast<uint16_t>(kVkF1 + 5 + (n - 17)); break;
        case 23: case 24: key = static_cast<uint16_t>(kVkF1 + 10 + (n - 23)); break;
        default: return false;
    }
    out = Plain(key, mods);
    return true;
}

// Bytes of a UTF-8 sequence that starts with lead; 0 for a byte that cannot start one.
size_t Utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

char32_t DecodeUtf8(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    switch (s.size()) {
        case 1: return b(0);
        case 2: return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
        case 3: return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
        default: return ((b(0) & 0x07u) << 18) | ((b(1) & 0x3Fu) << 12) | ((b(2) & 0x3Fu) << 6) | (b(3) & 0x3Fu);
    }
}

// A control byte as a key: Ctrl with a letter, or the key whose code it is.
bool KeyOfControl(unsigned char c, KeyPress& out) {
    switch (c) {
        case 0x00: out = Plain(kVkSpace, kAccelCtrl); return true;
        case 0x08:
        case 0x7F: out = Plain(kVkBack); return true;
        case 0x09: out = Plain(kVkTab); return true;
        case 0x0A:
        case 0x0D: out = Plain(kVkEnter); return true;
        default: break;
    }
    if (c >= 0x01 && c <= 0x1A) {
        out = Plain(static_cast<uint16_t>('A' + c - 1), kAccelCtrl);
        return true;
    }
    return false;  // Ctrl with \ ] ^ _: no key of ours
}

// The longest escape sequence kept waiting for its end; anything longer is
// dropped, so a stream of garbage cannot grow the buffer.
constexpr size_t kMaxSequence = 32;

}  // namespace

size_t KeyDecoder::decodeOne(std::vector<KeyPress>& out, bool final) {
    const std::string_view b = buffer_;
    const unsigned char c = static_cast<unsigned char>(b[0]);
    if (c != static_cast<unsigned char>(kEsc)) {
        KeyPress k;
        if (c < 0x20 || c == 0x7F) {
            if (KeyOfControl(c, k)) out.push_back(k);
            return 1;
        }
        const size_t len = Utf8Length(c);
        if (len == 0) return 1;  // not text: dropped
        if (b.size() < len) return final ? b.size() : 0;
        const std::string_view seq = b.substr(0, len);
        if (!IsValidUtf8(seq)) return 1;
        out.push_back(KeyOfCharacter(DecodeUtf8(seq)));
        return len;
    }
    // Escape: a sequence, Alt with a key, or the Escape key alone.
    if (b.size() == 1) {
        if (!final) return 0;
        out.push_back(Plain(kVkEscape));
        return 1;
    }
    const char second = b[1];
    if (second == '[' || second == 'O') {
        // The Linux console's F1 ... F5: ESC [ [ A ... E.
        if (second == '[' && b.size() >= 3 && b[2] == '[') {
            if (b.size() < 4) return final ? 3 : 0;
            if (b[3] >= 'A' && b[3] <= 'E') out.push_back(Plain(static_cast<uint16_t>(kVkF1 + (b[3] - 'A'))));
            return 4;
        }
        size_t i = 2;
        const auto byte = [&](size_t at) { return static_cast<unsigned char>(b[at]); };
        while (i < b.size() && byte(i) >= 0x20 && byte(i) <= 0x3F) ++i;
        if (i >= b.size()) {
            if (final || b.size() > kMaxSequence) {
                // Not a sequence after all: Alt with "[" or "O".
                KeyPress k;
                if (KeyOfCode(second, kAccelAlt, k)) out.push_back(k);
                return 2;
            }
            return 0;
        }
        const char fin = b[i];
        if (byte(i) < 0x40 || byte(i) > 0x7E) return i;  // broken: skip it
        KeyPress k;
        // SS3 (ESC O) carries its modifier, when any, as its only parameter.
        std::string params(b.substr(2, i - 2));
        if (second == 'O' && !params.empty() && params.find(';') == std::string::npos) params = "1;" + params;
        if (KeyOfCsi(params, fin, k)) out.push_back(k);
        return i + 1;
    }
    // Alt with a character, a control key, or (ESC ESC [ A, rxvt) the key of
    // the sequence that follows.
    KeyDecoder inner;
    inner.buffer_ = buffer_.substr(1);
    std::vector<KeyPress> keys;
    const size_t used = inner.decodeOne(keys, final);
    if (used == 0) return 0;
    for (KeyPress& k : keys) {
        k.modifiers |= kAccelAlt;
        k.character = 0;
        out.push_back(k);
    }
    return used + 1;
}

std::vector<KeyPress> KeyDecoder::feed(std::string_view bytes) {
    buffer_.append(bytes);
    std::vector<KeyPress> out;
    while (!buffer_.empty()) {
        const size_t used = decodeOne(out, false);
        if (used == 0) break;
        buffer_.erase(0, used);
    }
    if (buffer_.size() > kMaxSequence) buffer_.clear();
    return out;
}

std::vector<KeyPress> KeyDecoder::flush() {
    std::vector<KeyPress> out;
    while (!buffer_.empty()) {
        const size_t used = decodeOne(out, true);
        buffer_.erase(0, std::max<size_t>(used, 1));
    }
    return out;
}

std::string KeyPressText(const KeyPress& key) {
    if (key.key == 0) {
        std::string text;
        AppendUtf8(text, static_cast<uint32_t>(key.character));
        return text;
    }
    std::string name;
    switch (key.key) {
        case kVkTab: name = "Tab"; break;
        case kVkEnter: name = "Enter"; break;
        case kVkPageUp: name = "Page Up"; break;
        case kVkPageDown: name = "Page Down"; break;
        case kVkInsert: name = "Insert"; break;
        case kVkDelete: name = "Delete"; break;
        default:
            if (key.key >= kVkF1 && key.key < kVkF1 + 12 && key.key != kVkF4 && key.key != kVkF11)
                name = "F" + std::to_string(key.key - kVkF1 + 1);
            break;
    }
    if (name.empty()) return ShortcutText(key.modifiers, key.key);
    std::string text;
    if (key.modifiers & kAccelCtrl) text += "Ctrl+";
    if (key.modifiers & kAccelAlt) text += "Alt+";
    if (key.modifiers & kAccelShift) text += "Shift+";
    return text + name;
}

bool ParseKeyName(std::string_view text, KeyPress& key) {
    std::string s;
    for (char c : text)
        if (c != ' ' && c != '\t') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s.empty()) return false;
    uint8_t mods = 0;
    // The last "+" that is not the key itself ("Ctrl++" would be Ctrl with "+").
    for (;;) {
        const size_t plus = s.find('+');
        if (plus == std::string::npos || plus + 1 >= s.size()) break;
        const std::string mod = s.substr(0, plus);
        if (mod == "ctrl" || mod == "control") mods |= kAccelCtrl;
        else if (mod == "shift") mods |= kAccelShift;
        else if (mod == "alt") mods |= kAccelAlt;
        else return false;
        s.erase(0, plus + 1);
    }
    static constexpr struct {
        const char* name;
        uint16_t key;
    } kNames[] = {
        {"space", kVkSpace},     {"left", kVkLeft},         {"right", kVkRight},       {"up", kVkUp},
        {"down", kVkDown},       {"home", kVkHome},         {"end", kVkEnd},           {"backspace", kVkBack},
        {"escape", kVkEscape},   {"esc", kVkEscape},        {"tab", kVkTab},           {"enter", kVkEnter},
        {"comma", kVkOemComma},  {"period", kVkOemPeriod},  {"minus", kVkOemMinus},    {"equal", kVkOemPlus},
        {",", kVkOemComma},      {".", kVkOemPeriod},       {"-", kVkOemMinus},        {"=", kVkOemPlus},
        {"[", kVkOem4},          {"]", kVkOem6},            {"delete", kVkDelete},     {"insert", kVkInsert},
    };
    for (const auto& n : kNames) {
        if (s == n.name) {
            key = Plain(n.key, mods);
            return true;
        }
    }
    if (s.size() == 1 && std::isalnum(static_cast<unsigned char>(s[0]))) {
        key = Plain(static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(s[0]))), mods);
        return true;
    }
    if (s.size() >= 2 && s[0] == 'f' && s.size() <= 3 && std::all_of(s.begin() + 1, s.end(), ::isdigit)) {
        const int n = std::stoi(s.substr(1));
        if (n >= 1 && n <= 12) {
            key = Plain(static_cast<uint16_t>(kVkF1 + n - 1), mods);
            return true;
        }
    }
    return false;
}

}  // namespace tav
