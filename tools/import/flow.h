// A module's course through its order list as a straight line: every jump, break (to
// any row) and pattern loop followed, so that the song becomes a list of row ranges
// that play one after another, up to where it comes round to a place it has played.
#pragma once

#include <cstddef>
#include <vector>

#include "import/module_model.h"

namespace showtool::import {

struct Segment {
    int entry = 0;        // order entry
    int pattern = 0;      // the module's pattern
    int from = 0, to = 0; // rows, both played
};

struct Flow {
    std::vector<Segment> segments;
    // Where the song comes round to once the last segment has played (an index into
    // segments), or -1 where the walk stopped at `max_rows` first.
    int loop_to = -1;
    unsigned loops_unrolled = 0;
};

// The row a break names: as decimal digits in hex (D32 is row 32) but for Impulse
// Tracker, which takes it as a number.
int break_row(const Module& m, uint8_t param);

Flow follow_song(const Module& m, std::size_t max_rows);

} // namespace showtool::import
