// The window's keys as a PC keyboard would put them into the BIOS buffer.
#pragma once

#include <SDL.h>

#include "host/keys.h"

namespace host {

// The character and scan code for an SDL key with its modifiers; false for a key
// that gives nothing (a lone modifier, keypad 5 without Num Lock, Alt with a key that
// has no scan code). The layout's unshifted character is taken as the key's, the
// shifted one as on a US keyboard.
bool window_key(SDL_Keycode sym, uint16_t mod, PcKey& key);

} // namespace host
