/*
 * Steps a song's sequencer without sound and stops just before an order entry would be read a
 * second time. Starting loads the song and then seeks; seeking resets the counters and marks the
 * entries before the start as played. Each tick looks ahead at the engine's next order entry and
 * only then lets the sequencer run. Once a tick returns false, it does so again until a new pass
 * or a seek clears the marks.
 */
#include "common/song_walk.h"

#include "engine/loader.h"
#include "engine/mixer.h"
#include "engine/player.h"
#include "engine/sequencer.h"

namespace showtool {

uint16_t song_walk_start(SongWalk& w, const std::string& path, uint16_t from) {
    uint16_t result = engine::load_song(*w.e, *w.machine, path.c_str());
    if (result != engine::kLoadOk) return result;
    song_walk_seek(w, from);
    return result;
}

void song_walk_seek(SongWalk& w, uint16_t from) {
    engine::player_seek(*w.e, from);
    w.ticks = 0;
    w.rows = 0;
    w.row = 0;
    w.comes_back.clear();
    w.played.fill(false);
    // From entry 3, entries 0, 1 and 2 are marked, so a wrap to entry 0 ends the pass at once.
    for (uint16_t k = 0; k < from && k < w.played.size(); ++k) w.played[k] = true;
    w.e->order_next = from;
    w.e->start_request = engine::kStartRequest;
    // Until the first row is read, the walk stands at its start.
    w.entry = from;
    w.pattern = from < w.played.size() ? w.e->order_list.entries[from] : 0;
}

bool song_walk_tick(SongWalk& w) {
    engine::Engine& e = *w.e;
    // Taken first, so that the look-ahead reads the state sequence_tick will run from.
    engine::take_start_request(e);
    if (e.row_ticks_left == 0) {
        bool new_entry = false;
        if (e.new_pattern) {
            // Where advance_order will go: the end markers and the entries past the
            // list's end lead to entry 0.
            const uint16_t o = e.order_next;
            const auto& list = e.order_list.entries;
            const uint8_t value = o < w.played.size() ? list[o] : engine::kOrderRestart;
            const uint16_t index =
                value == engine::kOrderEnd || value == engine::kOrderRestart ? 0 : o;
            // With the list 5, 6, 99, entries 0 and 1 play; entry 2 then leads to index 0, already
            // played, and the tick goes uncounted.
            if (w.played[index]) {
                if (o >= w.played.size())
                    w.comes_back = "goes to entry " + std::to_string(o) +
                                   ", past the order list's end, and on at entry 0";
                else if (value == engine::kOrderEnd)
                    w.comes_back = "ends (99) and starts again";
                else if (value == engine::kOrderRestart)
                    w.comes_back = "goes on at entry 0 (98)";
                else
                    w.comes_back = "jumps back to entry " + std::to_string(index);
                return false;
            }
            w.played[index] = true;
            w.entry = index;
            w.pattern = list[index];
            new_entry = true;
        }
        w.row = new_entry ? 0 : uint16_t(w.row + 1);
        ++w.rows;
    }
    engine::sequence_tick(e);
    ++w.ticks;
    return true;
}

SongLength song_length(const std::string& path) {
    SongWalk w;
    SongLength length;
    length.result = song_walk_start(w, path);
    if (length.result != engine::kLoadOk) return length;
    // Every pass ends, as each entry plays once; the bound is for the mind's ease.
    while (w.ticks < 10'000'000 && song_walk_tick(w)) {
    }
    length.ticks = w.ticks;
    length.rows = w.rows;
    // Empty only when the tick bound ended the loop.
    length.comes_back = w.comes_back.empty() ? "does not come back to an entry" : w.comes_back;
    return length;
}

void song_walk_next_pass(SongWalk& w) {
    // The counters and comes_back stay as they are.
    w.played.fill(false);
}

} // namespace showtool
