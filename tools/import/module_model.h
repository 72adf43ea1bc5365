// A tracker module as import works on it: what libxmp's loader made of the file
// (xmp_read.cpp copies it out of libxmp's structures), in plain types, so that the
// conversion and its tests need no libxmp context.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace showtool::import {

// One cell as libxmp gives it: note 1 to 120 (61 is C-5, libxmp's middle C) or 0 for
// none, or one of kKeyOff, kKeyCut, kKeyFade; instrument from 1, 0 none; volume + 1,
// 0 none; libxmp's effect codes and parameters, a second effect (the volume column's).
struct Event {
    uint8_t note = 0, ins = 0, vol = 0, fxt = 0, fxp = 0, f2t = 0, f2p = 0;
};
inline constexpr uint8_t kKeyOff = 0x81, kKeyCut = 0x82, kKeyFade = 0x83;

struct Pattern {
    int rows = 64;
    std::vector<Event> cells; // cells[row * channels + channel]
};

// One of an instrument's samples with how it plays.
struct SubInstrument {
    int volume = 64;        // 0 to 64
    int global_volume = 64; // 0 to 64
    int transpose = 0;      // semitones
    int finetune = 0;       // 1/128 semitone
    int sample = -1;        // index into samples, -1 none
};

struct Instrument {
    std::string name;
    int volume = 64;                    // 0 to the module's volume base
    bool envelope = false;              // a volume envelope, which the show cannot play
    std::array<uint8_t, 121> key_sub{}; // the sub-instrument for each key; 0xFF none
    std::array<int8_t, 121> key_transpose{};
    std::vector<SubInstrument> subs;
};

struct Sample {
    std::string name;
    std::vector<int16_t> data; // mono; 8-bit samples scaled by 256
    bool sixteen_bits = false;
    bool loops = false;
    bool ping_pong = false;
    bool sustain_loop_only = false;        // a loop only while the key is held
    uint32_t loop_start = 0, loop_end = 0; // frames
};

// Which tracker's rules the effects follow where libxmp leaves them to its player.
enum class Family { Amiga, ScreamTracker, FastTracker, Impulse };

struct Module {
    std::string title, type;
    Family family = Family::Amiga;
    bool linear_slides = false; // pitch slides in fractions of a semitone, not periods
    int channels = 4;
    int speed = 6, bpm = 125;
    int restart = 0;
    int volume_base = 64;
    std::vector<uint8_t> orders; // 0xFE skip, 0xFF end of the song
    std::vector<Pattern> patterns;
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
    // The bytes a second at which key 60 (libxmp's C-5) plays a sample without
    // transpose or finetune: 8363, or 8287 for the Amiga's PAL clock.
    double middle_rate = 8363;
    uint32_t duration_ms = 0; // one pass as libxmp times it

    const Event& at(std::size_t pattern, int row, int channel) const {
        return patterns[pattern].cells[std::size_t(row * channels + channel)];
    }
};

} // namespace showtool::import
