/*
 * Straightens the order list into row ranges in playing order. follow_song walks the song row by
 * row, look_at gathers in a RowFlow what the effects of one row ask for, and a range is closed
 * wherever the course leaves the straight line. The walk ends when an entry and row that it has
 * started from before come up again, or at the row limit.
 */
#include "import/flow.h"

#include <map>
#include <utility>

#include "import/effect_codes.h"

namespace showtool::import {

int break_row(const Module& m, uint8_t param) {
    if (m.family == Family::Impulse) return param;
    return (param >> 4) * 10 + (param & 15);
}

namespace {

// The entry at or after e that names a pattern; -1 at the song's end.
int playable_entry(const Module& m, int e) {
    for (; e >= 0 && std::size_t(e) < m.orders.size(); ++e) {
        // Only 0xFF ends the search; a number with no pattern behind it, or with a pattern of no
        // rows, is stepped over.
        const uint8_t p = m.orders[std::size_t(e)];
        if (p == 0xFF) return -1;
        if (p < m.patterns.size() && m.patterns[p].rows > 0) return e;
    }
    return -1;
}

struct RowFlow {
    int jump = -1, brk = -1, loop_back = -1;
};

// Per channel, the row a loop goes back to and the passes left. follow_song makes a new one for
// each entry it starts, so no count leaks into the next pattern.
struct LoopState {
    std::vector<int> start, left;
    explicit LoopState(int channels)
        : start(std::size_t(channels), 0), left(std::size_t(channels), 0) {}
};

void look_at(const Module& m, uint8_t t, uint8_t p, int row, std::size_t ch, RowFlow& f,
             LoopState& loops) {
    if (t == fx::kJump) f.jump = p;
    if (t == fx::kBreak) f.brk = break_row(m, p);
    if (t == fx::kExtended && (p >> 4) == fx::kPatternLoop) {
        const int x = p & 15;
        if (x == 0) {
            loops.start[ch] = row;
        } else if (loops.left[ch] == 0) {
            // A parameter of 2 plays the range three times: left becomes 2 and loops back, then 1
            // and loops back, then 0 and goes on.
            loops.left[ch] = x;
            f.loop_back = loops.start[ch];
        } else if (--loops.left[ch] > 0) {
            f.loop_back = loops.start[ch];
        }
    }
}

} // namespace

Flow follow_song(const Module& m, std::size_t max_rows) {
    Flow flow;
    std::map<std::pair<int, int>, int> started; // (entry, row) -> segment
    int entry = playable_entry(m, 0), row = 0;
    std::size_t rows_played = 0;
    while (entry >= 0 && rows_played < max_rows) {
        const auto key = std::make_pair(entry, row);
        if (auto it = started.find(key); it != started.end()) {
            flow.loop_to = it->second;
            return flow;
        }
        started[key] = int(flow.segments.size());
        const int pattern = m.orders[std::size_t(entry)];
        const Pattern& pat = m.patterns[std::size_t(pattern)];
        if (row >= pat.rows) row = 0;
        LoopState loops(m.channels);
        int from = row, next_entry = entry + 1, next_row = 0;
        for (int r = row; r < pat.rows && rows_played < max_rows; ++r) {
            ++rows_played;
            RowFlow f;
            for (int ch = 0; ch < m.channels; ++ch) {
                const Event& e = m.at(std::size_t(pattern), r, ch);
                look_at(m, e.fxt, e.fxp, r, std::size_t(ch), f, loops);
                look_at(m, e.f2t, e.f2p, r, std::size_t(ch), f, loops);
            }
            // A loop back outranks a jump or break on the same row; these count once the loop is
            // done. r is set one short because the for statement adds 1.
            if (f.loop_back >= 0 && f.loop_back <= r) {
                flow.segments.push_back({entry, pattern, from, r});
                ++flow.loops_unrolled;
                from = f.loop_back;
                r = f.loop_back - 1;
                continue;
            }
            if (f.jump >= 0 || f.brk >= 0 || r == pat.rows - 1) {
                flow.segments.push_back({entry, pattern, from, r});
                // A jump gives the entry and a break the row, so both together reach any row of
                // any entry. A break alone goes to the next entry, a jump alone to row 0.
                if (f.jump >= 0) next_entry = f.jump;
                if (f.brk >= 0) next_row = f.brk;
                break;
            }
        }
        int next = playable_entry(m, next_entry);
        if (next < 0) {
            // The song's end: it comes round to its restart entry, from the top.
            next = playable_entry(m, m.restart);
            if (next < 0) next = playable_entry(m, 0);
            next_row = 0;
        }
        entry = next;
        row = next_row;
    }
    return flow;
}

} // namespace showtool::import
