// One song as the player plays it: the keys applied to the engine that is heard and to
// the walk that follows it (common/song_walk.h), and the status taken from both. No
// SDL here: tests run it on the headless host.
#pragma once

#include <array>
#include <cstdint>

#include "common/song_walk.h"
#include "engine/engine.h"
#include "pc/pc.h"
#include "play/play_keys.h"
#include "play/play_status.h"

namespace showtool {

// Steps of the + and - keys on the master volume (0 to 64).
constexpr uint8_t kVolumeStep = 8;

struct PlaySession {
    pc::Pc* machine = nullptr;
    engine::Engine* e = nullptr; // the engine heard, its interrupts on machine
    SongWalk* walk = nullptr;    // the same song, walked as it is heard
    uint16_t orders = 1;         // entries before the end marker, at least 1
    // Ticks into the song's first pass at which each entry first begins (from entry 0),
    // for the position shown; kNotReached where the pass does not come to it.
    static constexpr uint64_t kNotReached = ~uint64_t(0);
    std::array<uint64_t, engine::kOrderListBytes> entry_ticks{};
    // Machine time of the walk's tick 0: the sample interrupt that the start or the
    // last seek came before.
    pc::Clock origin = 0;
    bool loop = false, paused = false;
    uint8_t volume = 64;
    // The entry that the walk started from (at origin), and the passes that it has
    // finished since, looping.
    uint16_t start_entry = 0;
    uint64_t passes = 0;
    // Where the walk's current entry began, in its ticks, and that entry.
    uint64_t entry_began = 0;
    uint16_t began_entry = 0;
};

// Fills entry_ticks and orders from the walk's song; the walk itself is not moved.
void session_survey(PlaySession& s, const std::string& path);

enum class PlayStep { Stay, Seeked, Paused, Next, Previous, Stop, Help };

// Applies a key. Seeks (the arrows, Home) put the engine, with the interrupts locked,
// and the walk at the start of the entry, and origin at the next sample interrupt;
// 1 to 4 and + - set the engine's muted channels and master volume; space and l
// flip paused and loop. Next, Previous, Stop and Help are for the caller.
PlayStep session_key(PlaySession& s, PlayKey key);

// Moves the walk up to the tick heard at machine time `heard`; false where the song's
// pass ended and it does not loop (the walk stands at the end).
bool session_follow(PlaySession& s, pc::Clock heard);

// Where the walk's current pass ends, in its ticks from origin, on the walk's course
// from start_entry (the song at `path` walked again); ~0 where it does not end.
uint64_t session_pass_end(const PlaySession& s, const std::string& path);

// The position in the song: where the current entry began in the first pass, and the
// ticks since.
pc::Clock session_position(const PlaySession& s);

// The status of the song as the walk stands and the engine's meters read now (not the
// file, the title or the length, which the caller knows).
StatusView session_view(const PlaySession& s);

} // namespace showtool
