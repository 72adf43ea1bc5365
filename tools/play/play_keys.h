// The player's keys: what a key in the BIOS buffer (character and scan code, as the
// terminal's bytes are decoded into it for the show) asks of the player.
#pragma once

#include <cstdint>

namespace showtool {

enum class PlayAction : uint8_t {
    None,
    Pause,       // space
    Stop,        // q, Esc
    Next,        // n, >
    Previous,    // p, <
    SeekForward, // right arrow: the next order entry
    SeekBack,    // left arrow: the entry before
    Restart,     // Home
    Mute,        // 1 to 4: that channel off or on again
    Loop,        // l
    VolumeUp,    // + (or =, its key unshifted)
    VolumeDown,  // - (or _)
    Help,        // h, ?
};

struct PlayKey {
    PlayAction action = PlayAction::None;
    uint8_t channel = 0; // for Mute: 0 to 3
    bool operator==(const PlayKey&) const = default;
};

PlayKey play_key(uint8_t character, uint8_t scan);

// The keys, for --help and the h key: lines of "  key  what it does".
extern const char* const kPlayKeysText;

} // namespace showtool
