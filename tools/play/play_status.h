// The player's status: what it shows of the song as it is heard, and its text. On a
// terminal the block is redrawn in place at most kStatusRedrawsPerSecond times a
// second; elsewhere one line is printed for each file. The text is made in fixed
// buffers: nothing is allocated while the music plays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/song_file.h"
#include "pc/clock.h"

namespace showtool {

// Ten: each redraw is a wake and a write to the terminal, some 40 to 60 us here, and
// the sound moves a buffer (43 ms) at a time anyway.
constexpr int kStatusRedrawsPerSecond = 10;
// Characters of a channel's meter: its level (0 to 32, the counter behind the show's
// bars) in steps of four.
constexpr int kMeterWidth = 8;

struct StatusView {
    std::size_t file = 0, files = 1;                   // file n (from 1) of N
    std::array<char, engine::kTitleBytes + 1> title{}; // shown_title's, 0-ended
    uint16_t entry = 0, orders = 0; // the order entry and the entries before the end
    uint8_t pattern = 0;
    uint16_t row = 0;
    uint16_t speed = 0;
    pc::Clock position = 0;
    pc::Clock length = 0; // 0: the song does not end
    std::array<uint16_t, 4> levels{};
    uint8_t muted = 0; // bit n: channel n
    uint8_t volume = 64;
    bool loop = false, paused = false;
};

// A line of the status, cut at its buffer's end.
struct StatusText {
    std::array<char, 192> bytes{};
    std::size_t length = 0;
    std::string_view view() const { return {bytes.data(), length}; }
    bool operator==(const StatusText& o) const { return view() == o.view(); }
};

// m:ss
std::string minutes(pc::Clock clocks);

// A song's title as a line shows it: its bytes up to the first 0, control and other
// bytes outside printable ASCII as '?', spaces at the end dropped; into `title`, 0-ended.
void shown_title(const uint8_t* bytes, std::size_t count,
                 std::array<char, engine::kTitleBytes + 1>& title);
std::string shown_title(const uint8_t* bytes, std::size_t count);

// The first line: "[1/3] title" and the position; the second: the meters and the state.
StatusText status_position(const StatusView& v);
StatusText status_meters(const StatusView& v);

} // namespace showtool
