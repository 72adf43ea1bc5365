// One cell's effects (and its volume column's) turned into the show's single effect
// A to J and its volume, with what a tracker remembers from earlier cells filled in,
// since the show's effects keep no memory. What has no equivalent is tallied.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "import/module_model.h"

namespace showtool::import {

// What could not be carried over as it was, by what it was ("vibrato", "E9x
// retrigger"): dropped, or kept in a nearer form.
struct Tally {
    std::map<std::string, unsigned> dropped, approximated;
    void drop(const std::string& what) { ++dropped[what]; }
    void approximate(const std::string& what) { ++approximated[what]; }
};

// The time of a row: the tracker's ticks a row and BPM (a tick is 2.5 / BPM s), and
// the show's ticks a row.
struct Timing {
    int speed = 6, bpm = 125;
    int show_speed = 4;
};

// A channel's memory of earlier cells.
struct ChannelMemory {
    uint8_t porta_up = 0, porta_down = 0, tone = 0, vibrato = 0, vol_slide = 0;
    uint8_t arpeggio = 0, tremor = 0, fine_porta = 0, extra_fine = 0;
    int volume = -1; // as far as it is known: 0 to 64
};

struct CellEffect {
    uint8_t effect = 0, param = 0; // the show's 1 to 10, 0 none
    int volume = -1;               // the cell's volume, -1 none
    bool cut = false;              // the note stops here
};

// The show's period units for one period unit of an Amiga-style module (period 428
// plays key 60), given the rate at which key 60 plays.
double show_periods_per_amiga_period(double middle_rate);

// `period` is the show's period of the note that the channel plays (for linear
// slides); 0 where there is none.
CellEffect convert_effects(const Module& m, const Event& e, const Timing& t, double period,
                           ChannelMemory& mem, Tally& tally);

} // namespace showtool::import
