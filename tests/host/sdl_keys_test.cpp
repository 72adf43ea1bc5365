// The window's keys: SDL key and modifiers in, what a PC keyboard puts into the BIOS
// buffer out (character and scan code; 0 and the scan code for an extended key).
#include <gtest/gtest.h>

#include <SDL.h>

#include <optional>

#include "host/keys.h"
#include "host/sdl_keys.h"

namespace {

using host::PcKey;

struct KeyCase {
    SDL_Keycode sym;
    uint16_t mod;
    std::optional<PcKey> key; // nothing: the key gives nothing
};

TEST(WindowKeys, SdlKeyAndModifiersToBiosCodes) {
    constexpr uint16_t kShift = KMOD_LSHIFT, kCtrl = KMOD_LCTRL, kAlt = KMOD_LALT;
    constexpr uint16_t kCaps = KMOD_CAPS, kNum = KMOD_NUM;
    const KeyCase cases[] = {
        // Letters, with Shift and Caps Lock undoing each other.
        {SDLK_a, 0, PcKey{'a', 0x1E}},
        {SDLK_a, kShift, PcKey{'A', 0x1E}},
        {SDLK_a, KMOD_RSHIFT, PcKey{'A', 0x1E}},
        {SDLK_a, kCaps, PcKey{'A', 0x1E}},
        {SDLK_a, kShift | kCaps, PcKey{'a', 0x1E}},
        {SDLK_q, 0, PcKey{'q', 0x10}},
        {SDLK_m, 0, PcKey{'m', 0x32}},
        // Digits and punctuation: Shift as on a US keyboard, Caps Lock no matter.
        {SDLK_1, 0, PcKey{'1', 0x02}},
        {SDLK_1, kShift, PcKey{'!', 0x02}},
        {SDLK_1, kCaps, PcKey{'1', 0x02}},
        {SDLK_0, kShift, PcKey{')', 0x0B}},
        {SDLK_EQUALS, kShift, PcKey{'+', 0x0D}},
        {SDLK_SLASH, kShift, PcKey{'?', 0x35}},
        {SDLK_QUOTE, kShift, PcKey{'"', 0x28}},
        {SDLK_BACKQUOTE, kShift, PcKey{'~', 0x29}},
        {SDLK_BACKSLASH, 0, PcKey{'\\', 0x2B}},
        {SDLK_SPACE, 0, PcKey{' ', 0x39}},
        // Control codes from Ctrl with a letter or a bracket; Ctrl with a digit gives
        // nothing.
        {SDLK_c, kCtrl, PcKey{0x03, 0x2E}},
        {SDLK_z, KMOD_RCTRL, PcKey{0x1A, 0x2C}},
        {SDLK_LEFTBRACKET, kCtrl, PcKey{0x1B, 0x1A}},
        {SDLK_RIGHTBRACKET, kCtrl, PcKey{0x1D, 0x1B}},
        {SDLK_1, kCtrl, std::nullopt},
        // Alt with a letter: 0 and its scan code.
        {SDLK_x, kAlt, PcKey{0, 0x2D}},
        {SDLK_x, kAlt | kShift, PcKey{0, 0x2D}},
        // The keys of their own.
        {SDLK_RETURN, 0, PcKey{0x0D, 0x1C}},
        {SDLK_KP_ENTER, 0, PcKey{0x0D, 0x1C}},
        {SDLK_ESCAPE, 0, PcKey{0x1B, 0x01}},
        {SDLK_BACKSPACE, 0, PcKey{0x08, 0x0E}},
        {SDLK_TAB, 0, PcKey{0x09, 0x0F}},
        {SDLK_TAB, kShift, PcKey{0, 0x0F}},
        // Extended keys.
        {SDLK_UP, 0, PcKey{0, 0x48}},
        {SDLK_DOWN, kShift, PcKey{0, 0x50}},
        {SDLK_LEFT, 0, PcKey{0, 0x4B}},
        {SDLK_RIGHT, 0, PcKey{0, 0x4D}},
        {SDLK_HOME, 0, PcKey{0, 0x47}},
        {SDLK_END, 0, PcKey{0, 0x4F}},
        {SDLK_PAGEUP, 0, PcKey{0, 0x49}},
        {SDLK_PAGEDOWN, 0, PcKey{0, 0x51}},
        {SDLK_INSERT, 0, PcKey{0, 0x52}},
        {SDLK_DELETE, 0, PcKey{0, 0x53}},
        {SDLK_F1, 0, PcKey{0, 0x3B}},
        {SDLK_F10, 0, PcKey{0, 0x44}},
        {SDLK_F11, 0, PcKey{0, 0x85}},
        {SDLK_F12, 0, PcKey{0, 0x86}},
        // The keypad: digits with Num Lock, the cursor keys they share without; its
        // operators either way; keypad 5 without Num Lock gives nothing.
        {SDLK_KP_8, kNum, PcKey{'8', 0x48}},
        {SDLK_KP_8, 0, PcKey{0, 0x48}},
        {SDLK_KP_0, 0, PcKey{0, 0x52}},
        {SDLK_KP_PERIOD, kNum, PcKey{'.', 0x53}},
        {SDLK_KP_PERIOD, 0, PcKey{0, 0x53}},
        {SDLK_KP_5, kNum, PcKey{'5', 0x4C}},
        {SDLK_KP_5, 0, std::nullopt},
        {SDLK_KP_MINUS, 0, PcKey{'-', 0x4A}},
        {SDLK_KP_PLUS, kNum, PcKey{'+', 0x4E}},
        {SDLK_KP_MULTIPLY, 0, PcKey{'*', 0x37}},
        {SDLK_KP_DIVIDE, 0, PcKey{'/', 0x35}},
        // Keys that put nothing into the buffer.
        {SDLK_LSHIFT, kShift, std::nullopt},
        {SDLK_LCTRL, kCtrl, std::nullopt},
        {SDLK_CAPSLOCK, 0, std::nullopt},
        {SDLK_PRINTSCREEN, 0, std::nullopt},
    };
    for (const KeyCase& c : cases) {
        PcKey key{0xEE, 0xEE};
        const bool gives = host::window_key(c.sym, c.mod, key);
        const char* name = SDL_GetKeyName(c.sym);
        ASSERT_EQ(gives, c.key.has_value()) << name << " mod " << c.mod;
        if (!gives) continue;
        EXPECT_EQ(int(key.character), int(c.key->character)) << name << " mod " << c.mod;
        EXPECT_EQ(int(key.scan), int(c.key->scan)) << name << " mod " << c.mod;
    }
}

} // namespace
