/*
 * Turns one SDL key with its modifiers into a PC key by trying groups in a fixed order: cursor and
 * editing keys, function keys, the keypad, Enter to Tab, and last the printable characters, where
 * Alt is looked at before Ctrl and Ctrl before Shift and Caps Lock. The first group that knows the
 * key decides. `key` is written only when the result is true.
 */
#include "host/sdl_keys.h"

namespace host {

bool window_key(SDL_Keycode sym, uint16_t mod, PcKey& key) {
    const bool shift = mod & KMOD_SHIFT;
    const bool ctrl = mod & KMOD_CTRL;
    const bool alt = mod & KMOD_ALT;
    const bool caps = mod & KMOD_CAPS;
    const bool num = mod & KMOD_NUM;
    struct Extended {
        SDL_Keycode sym;
        uint8_t scan;
    };
    static constexpr Extended extended[] = {
        {SDLK_UP, scan::kUp},         {SDLK_DOWN, scan::kDown},
        {SDLK_LEFT, scan::kLeft},     {SDLK_RIGHT, scan::kRight},
        {SDLK_HOME, scan::kHome},     {SDLK_END, scan::kEnd},
        {SDLK_PAGEUP, scan::kPageUp}, {SDLK_PAGEDOWN, scan::kPageDown},
        {SDLK_INSERT, scan::kInsert}, {SDLK_DELETE, scan::kDelete},
        {SDLK_F11, scan::kF11},       {SDLK_F12, scan::kF12}};
    for (const Extended& e : extended) {
        if (e.sym == sym) {
            key = extended_key(e.scan);
            return true;
        }
    }
    // SDL numbers F1 to F10 in sequence, so the distance from F1 carries over: F3 gives scan::kF1
    // + 2.
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        key = extended_key(uint8_t(scan::kF1 + (sym - SDLK_F1)));
        return true;
    }
    // The keypad: digits with Num Lock, otherwise the cursor keys that share them.
    struct Keypad {
        SDL_Keycode sym;
        uint8_t character;
        uint8_t scan;
    };
    static constexpr Keypad keypad[] = {
        {SDLK_KP_7, '7', 0x47},    {SDLK_KP_8, '8', 0x48},        {SDLK_KP_9, '9', 0x49},
        {SDLK_KP_4, '4', 0x4B},    {SDLK_KP_5, '5', 0x4C},        {SDLK_KP_6, '6', 0x4D},
        {SDLK_KP_1, '1', 0x4F},    {SDLK_KP_2, '2', 0x50},        {SDLK_KP_3, '3', 0x51},
        {SDLK_KP_0, '0', 0x52},    {SDLK_KP_PERIOD, '.', 0x53},   {SDLK_KP_MINUS, '-', 0x4A},
        {SDLK_KP_PLUS, '+', 0x4E}, {SDLK_KP_MULTIPLY, '*', 0x37}, {SDLK_KP_DIVIDE, '/', 0x35}};
    for (const Keypad& k : keypad) {
        if (k.sym != sym) continue;
        // In ASCII, * + - and / all lie below '0', but so does '.', which must follow Num Lock
        // like the digits and is therefore excluded.
        const bool operator_key = k.character < '0' && k.character != '.';
        if (num || operator_key) {
            key = PcKey{k.character, k.scan};
            return true;
        }
        if (k.scan == 0x4C) return false; // keypad 5 without Num Lock gives nothing
        key = extended_key(k.scan);
        return true;
    }
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        key = kEnterKey;
        return true;
    case SDLK_ESCAPE:
        key = kEscapeKey;
        return true;
    case SDLK_BACKSPACE:
        key = kBackspaceKey;
        return true;
    case SDLK_TAB:
        key = shift ? extended_key(scan::kTab) : kTabKey;
        return true;
    default:
        break;
    }
    // Must come before the cast to 8 bits: SDL's codes for keys without a character are far above
    // 255 and would be cut down to some unrelated byte.
    if (sym < 32 || sym > 126) return false;
    const uint8_t base = uint8_t(sym); // the key's unshifted character in its layout
    const uint8_t code = ascii_scan_code(base);
    if (alt) {
        if (code == 0) return false;
        key = extended_key(code);
        return true;
    }
    if (ctrl) {
        // The low five bits make the control character: 'c' (0x63) gives 3, '[' (0x5B) gives 0x1B.
        if ((base >= 'a' && base <= 'z') || base == '[' || base == '\\' || base == ']') {
            key = PcKey{uint8_t(base & 0x1F), code};
            return true;
        }
        return false;
    }
    uint8_t c = base;
    if (base >= 'a' && base <= 'z') {
        // Shift and Caps Lock together cancel out; Caps Lock has no effect on anything but
        // letters.
        if (shift != caps) c = uint8_t(base - 'a' + 'A');
    } else if (shift) {
        c = us_shifted(base);
    }
    // A base character without a scan code borrows that of the character produced.
    key = PcKey{c, code ? code : ascii_scan_code(c)};
    return true;
}

} // namespace host
