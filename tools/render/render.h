// showtool render: plays a song, or runs a whole show, on the headless host and keeps
// what the sound devices put out and, for a show, what the display showed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/host.h"

namespace showtool {

struct SoundTake {
    uint16_t result = 0;                 // player_start's
    const char* failure = nullptr;       // player_failure_reason's, where it failed
    std::vector<uint8_t> dsp_bytes;      // one per sample, as the engine put them out
    std::vector<uint8_t> speaker_counts; // one per sample
    std::vector<int16_t> mix;            // 48 kHz, what the real-time host plays
};

struct SoundFiles;

// Runs player_start with the song and the output mode (bit 0 Sound Blaster, bit 1 PC
// speaker) for `duration` of simulated time, then player_stop. The mix through the
// speaker stage (pc/sound_output.h) unless speaker_filter is false. The sound is kept
// in the take, or where `files` are given, written to them as it comes and put in
// place once the song has played (a FileError where that fails); the take then holds
// none.
SoundTake render_song(const std::string& song, uint8_t mode, pc::Clock duration, bool mix,
                      bool speaker_filter = true, SoundFiles* files = nullptr);

struct CommandLine;
struct Messages;

// render SHOW (render_show.cpp): the command line holds the show as its operand.
int render_show(const CommandLine& line, const Messages& say);

// The file for the sound as heard: --wav, or -o/--output FILE (not the old spelling of
// --device); a UsageError where both are given.
std::string heard_output(const CommandLine& line);

// "12.5 s", for messages.
std::string seconds_text(double seconds);

// A length of simulated time in seconds, fractions allowed, above 0 (or from 0 with
// zero_allowed) and up to an hour; a UsageError that names `what` otherwise.
double seconds_value(const std::string& what, const std::string& text, bool zero_allowed);

} // namespace showtool
