// A song's course without its sound: the sequencer run tick by tick as the sample
// interrupt runs it, noting where each tick stands, until an order entry comes round a
// second time. That is where one pass through the order list ends: the length that
// showtool info prints, and where showtool play stops unless it loops.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/song_file.h"
#include "engine/timing.h"
#include "host/headless.h"
#include "pc/pc.h"

namespace showtool {

struct SongWalk {
    // A machine of its own to load the song into.
    std::unique_ptr<host::HeadlessHost> host = std::make_unique<host::HeadlessHost>();
    std::unique_ptr<pc::Pc> machine = std::make_unique<pc::Pc>(*host);
    std::unique_ptr<engine::Engine> e = std::make_unique<engine::Engine>();
    std::array<bool, engine::kOrderListBytes> played{};

    uint64_t ticks = 0; // ticks run
    uint64_t rows = 0;  // rows read
    // Where the last row read stands: order entry, the pattern that it names, row.
    uint16_t entry = 0;
    uint8_t pattern = 0;
    uint16_t row = 0;
    // Once a pass has ended: how the song goes on ("ends (99) and starts again", ...).
    std::string comes_back;
};

// Loads the song (load_song's result) and starts the walk at order entry `from`; the
// entries before it count as played, so that a pass ends where the song wraps back.
uint16_t song_walk_start(SongWalk& w, const std::string& path, uint16_t from = 0);

// Runs the next tick; false, without running it, when it would read an order entry
// that this pass has played: the pass has ended.
bool song_walk_tick(SongWalk& w);

// A new pass from where the walk stands: no entry counts as played.
void song_walk_next_pass(SongWalk& w);

// The walk as song_walk_start leaves it at order entry `from`, the song kept loaded
// (engine::player_seek): where a player that seeks goes on, with its ticks from 0.
void song_walk_seek(SongWalk& w, uint16_t from);

// One pass through the order list from its start, walked whole.
struct SongLength {
    uint16_t result = 0; // load_song's
    uint64_t ticks = 0, rows = 0;
    std::string comes_back; // as SongWalk's
};
SongLength song_length(const std::string& path);

// A tracker at 125 BPM (its default) runs 50 ticks a second, where the show's fixed
// tick rate runs about 34.6: the same song takes about 1.44 times as long in the show.
constexpr uint64_t kTrackerTicksPerSecond = 50;

// Ticks to timer clocks: 261 samples of 132 clocks.
constexpr uint64_t ticks_to_clocks(uint64_t ticks) {
    return ticks * engine::kTickSamples * engine::kSampleDivisor;
}

} // namespace showtool
