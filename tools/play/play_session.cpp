/*
 * Keeps a walk of the song in step with the sound heard, and applies the keys to engine and walk
 * alike. Time runs in ticks from s.origin, which a seek moves, so the caller has to ask
 * session_pass_end again after one. The survey comes first: the seek keys and the position read
 * what it fills in.
 */
#include "play/play_session.h"

#include <algorithm>

#include "engine/player.h"

namespace showtool {

namespace {
// Longer than any pass walks (80 hours of ticks): such a song is taken as endless.
constexpr uint64_t kLongestSurvey = 10'000'000;

// The engine's next tick becomes the walk's new time 0. Both are set with interrupts off, as a
// tick between them would leave the walk out of step with the sound.
void seek(PlaySession& s, uint16_t entry) {
    s.machine->disable_interrupts();
    engine::player_seek(*s.e, entry);
    s.origin = s.machine->timer().ch0.next_due;
    s.machine->enable_interrupts();
    song_walk_seek(*s.walk, entry);
    s.start_entry = entry;
    s.passes = 0;
    s.began_entry = entry;
    s.entry_began = 0;
}
} // namespace

void session_survey(PlaySession& s, const std::string& path) {
    s.entry_ticks.fill(PlaySession::kNotReached);
    SongWalk w;
    if (song_walk_start(w, path) != engine::kLoadOk) return;
    const auto& list = w.e->order_list.entries;
    uint16_t orders = 0;
    while (orders < std::size(list) && list[orders] != engine::kOrderEnd &&
           list[orders] != engine::kOrderRestart)
        ++orders;
    // At least 1, even where the list opens with an end mark.
    s.orders = std::max<uint16_t>(orders, 1);
    s.entry_ticks[0] = 0;
    uint16_t entry = 0;
    while (w.ticks < kLongestSurvey) {
        const uint64_t before = w.ticks;
        if (!song_walk_tick(w)) break;
        // Only the first arrival counts, timed before the tick that enters: with 384 ticks walked
        // by then, the entry begins at 384.
        if (w.entry != entry && w.entry < s.entry_ticks.size() &&
            s.entry_ticks[w.entry] == PlaySession::kNotReached)
            s.entry_ticks[w.entry] = before;
        entry = w.entry;
    }
}

PlayStep session_key(PlaySession& s, PlayKey key) {
    switch (key.action) {
    case PlayAction::None:
        return PlayStep::Stay;
    case PlayAction::Pause:
        s.paused = !s.paused;
        return PlayStep::Paused;
    case PlayAction::Stop:
        return PlayStep::Stop;
    case PlayAction::Next:
        return PlayStep::Next;
    case PlayAction::Previous:
        return PlayStep::Previous;
    case PlayAction::Help:
        return PlayStep::Help;
    case PlayAction::Loop:
        s.loop = !s.loop;
        return PlayStep::Stay;
    case PlayAction::SeekForward:
        if (s.walk->entry + 1 >= s.orders) return PlayStep::Stay;
        seek(s, uint16_t(s.walk->entry + 1));
        return PlayStep::Seeked;
    case PlayAction::SeekBack:
        // From entry 0, or one beyond the list's end, this goes to entry 0.
        seek(s, s.walk->entry > 0 && s.walk->entry <= s.orders ? uint16_t(s.walk->entry - 1) : 0);
        return PlayStep::Seeked;
    case PlayAction::Restart:
        seek(s, 0);
        return PlayStep::Seeked;
    case PlayAction::Mute:
    case PlayAction::VolumeUp:
    case PlayAction::VolumeDown:
        break;
    }
    if (key.action == PlayAction::VolumeUp)
        s.volume = uint8_t(std::min(s.volume + kVolumeStep, 64));
    else if (key.action == PlayAction::VolumeDown)
        s.volume = uint8_t(std::max(s.volume - kVolumeStep, 0));
    // The audio callback runs the engine, so its fields change with interrupts off.
    s.machine->disable_interrupts();
    if (key.action == PlayAction::Mute && key.channel < s.e->channels.size())
        s.e->muted_channels = uint8_t(s.e->muted_channels ^ (1u << key.channel));
    s.e->master_volume = s.volume;
    s.machine->enable_interrupts();
    return PlayStep::Stay;
}

bool session_follow(PlaySession& s, pc::Clock heard) {
    // A clock before the origin counts as 0 ticks; the unsigned difference would wrap.
    const uint64_t due = heard > s.origin ? (heard - s.origin) / ticks_to_clocks(1) : 0;
    while (s.walk->ticks < due) {
        const uint64_t before = s.walk->ticks;
        if (song_walk_tick(*s.walk)) {
            if (s.walk->entry != s.began_entry) {
                s.began_entry = s.walk->entry;
                s.entry_began = before;
            }
            continue;
        }
        // The song has ended: without looping the caller stops, else the same walk goes on into
        // another pass.
        if (!s.loop) return false;
        song_walk_next_pass(*s.walk);
        ++s.passes;
    }
    return true;
}

// Walks afresh from the last seek's entry past the passes already done: with s.passes at 2, the
// third end is returned. All ones means no end was found.
uint64_t session_pass_end(const PlaySession& s, const std::string& path) {
    SongWalk w;
    if (song_walk_start(w, path, s.start_entry) != engine::kLoadOk) return ~uint64_t(0);
    for (uint64_t pass = 0; w.ticks < kLongestSurvey;) {
        if (song_walk_tick(w)) continue;
        if (pass == s.passes) return w.ticks;
        song_walk_next_pass(w);
        ++pass;
    }
    return ~uint64_t(0);
}

pc::Clock session_position(const PlaySession& s) {
    const SongWalk& w = *s.walk;
    const uint64_t at = w.entry < s.entry_ticks.size() ? s.entry_ticks[w.entry] : 0;
    // Survey time of the entry plus the ticks spent in it: 384 + 130 - 100 gives 414, whatever
    // route led there.
    return ticks_to_clocks((at == PlaySession::kNotReached ? 0 : at) + w.ticks - s.entry_began);
}

StatusView session_view(const PlaySession& s) {
    StatusView v;
    const SongWalk& w = *s.walk;
    v.entry = w.entry;
    v.orders = s.orders;
    v.pattern = w.pattern;
    v.row = w.row;
    v.speed = w.e->speed;
    v.position = session_position(s);
    for (std::size_t c = 0; c < v.levels.size(); ++c)
        v.levels[c] = s.e->channels[c].channel_level.load(std::memory_order_relaxed);
    v.muted = s.e->muted_channels;
    v.volume = s.volume;
    v.loop = s.loop;
    v.paused = s.paused;
    return v;
}

} // namespace showtool
