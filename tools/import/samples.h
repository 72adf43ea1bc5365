// A module's sample as one of the show's: signed 8-bit, at most 65,535 bytes, a loop
// that runs forward, a C2 rate, and the octave place of its notes; resampled down
// through a low-pass filter (libsamplerate) where it is too long or too fine.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "import/effects.h"
#include "import/module_model.h"

namespace showtool::import {

struct ShowSample {
    std::vector<int8_t> data;
    uint16_t loop_start = 0, loop_end = 0xFFFF; // 0xFFFF: no loop
    uint16_t c2_rate = 8448;
    int shift = 36;   // the show's note = the key (60 is libxmp's C-5) less this
    double ratio = 1; // bytes kept for each byte of the module's sample
    double cents = 0; // the pitch's mean error on the show, by its notes
};

// How a sample is used: the keys it plays (key transpose included) and how often;
// `transpose` the semitones its instrument adds (finetune included).
struct SampleUse {
    int sample = -1;
    double transpose = 0;
    std::map<int, unsigned> keys;
};

// The bytes a second at which the show plays `note` (octave << 4 | semitone) on a
// sample of C2 rate `rate`, as its sequencer and mixer work it out; 0 for silence.
double show_play_rate(uint16_t rate, uint8_t note);

// The forward-only, unresampled length in frames of the part of a sample that plays.
std::size_t playing_frames(const Sample& s);

// `budget` caps the ratio (the song's memory); `correct_pitch` chooses the C2 rate
// whose notes come closest on the show, else the one that a plain conversion gives.
ShowSample convert_sample(const Module& m, const SampleUse& use, double budget, bool correct_pitch,
                          Tally& tally);

// The show's note byte of a key on a sample converted as `s`; a key outside the show's
// five octaves is moved by whole octaves into them (tallied).
uint8_t show_note(const ShowSample& s, int key, Tally& tally);

} // namespace showtool::import
