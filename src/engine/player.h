// The engine's entry points: start the chosen output with a song, and stop.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/loader.h" // the result codes
#include "pc/pc.h"

namespace engine {

// What a result code of player_start (those of load_song) means, for messages.
const char* player_result_text(uint16_t result);

// Why a start with this result failed, in the user's words: "not found", "not a song
// in this layout" or "out of memory"; nullptr for a success. The engine tells a
// negative pattern count, which fails like a lack of memory, from one.
const char* player_failure_reason(const Engine& e, uint16_t result);

// mode: bit 0 Sound Blaster, bit 1 PC speaker; name: the song file. Returns as soon
// as the sample clock runs; on a failed load nothing plays and nothing is installed.
uint16_t player_start(Engine& e, pc::Pc& pc, uint8_t mode, const char* name);
void start_playback(Engine& e, pc::Pc& pc);
void player_stop(Engine& e, pc::Pc& pc);

// While the song plays: puts the sequencer, the channels and the mixer's counters as a
// start at order entry `entry` puts them, the loaded song, the devices and the master
// volume and muted channels kept, so that from the next sample interrupt on the bytes
// are those of a start there. Call it with the interrupts locked.
void player_seek(Engine& e, uint16_t entry);

} // namespace engine
