/*
 * Takes a song from file to sound and lets it jump while it plays. A start sets up the chosen
 * devices, loads the song and only then installs the sample clock. The music itself begins through
 * a posted start request, which the sample interrupt takes before it mixes. A seek puts the
 * playing state back and posts the same request.
 */
#include "engine/player.h"

#include "engine/devices.h"
#include "engine/loader.h"

namespace engine {

const char* player_result_text(uint16_t result) {
    switch (result) {
    case kLoadOk:
        return "loaded and playing";
    case kLoadShortRead:
        return "the file ends too early (a read delivered fewer bytes)";
    case kLoadNoMemory:
        return "not enough memory for its patterns or samples";
    case kLoadOpenFailed:
        return "the file cannot be opened";
    default:
        return "unknown result";
    }
}

const char* player_failure_reason(const Engine& e, uint16_t result) {
    switch (result) {
    case kLoadOk:
        return nullptr;
    case kLoadOpenFailed:
        return "not found";
    case kLoadNoMemory:
        // The header was read whole before the load gave up: a count byte of 128 or
        // more asks for no memory at all.
        if (e.header.pattern_count() < 0) return "not a song in this layout";
        return "out of memory";
    // A short read lands here: the file is smaller than its header and pattern count call for.
    default:
        return "not a song in this layout";
    }
}

uint16_t player_start(Engine& e, pc::Pc& pc, uint8_t mode, const char* name) {
    e.output_mode = mode;
    if (mode & kOutputSpeaker) speaker_setup(pc);
    if (mode & kOutputSoundBlaster) {
        dsp_reset(pc);
        dsp_read_input(pc);
    }
    // Loading before the clock is installed means that a failed load returns without starting
    // playback on half-filled records.
    uint16_t result = load_song(e, pc, name);
    if (result != kLoadOk) return result;
    start_playback(e, pc);
    return kLoadOk;
}

void start_playback(Engine& e, pc::Pc& pc) {
    sample_clock_install(e, pc, sample_rate);
    e.start_request.store(kStartRequest, std::memory_order_relaxed);
}

void player_seek(Engine& e, uint16_t entry) {
    // The starting values come from a default-built engine; a playing field added later needs its
    // own line below.
    const Engine fresh;
    // An entry past the list is accepted: 200 is outside the 128 entries, so advance_order goes on
    // at entry 0.
    e.order_next = entry;
    e.speed = fresh.speed;
    e.row_ticks_left = fresh.row_ticks_left;
    e.playing = fresh.playing;
    e.new_pattern = fresh.new_pattern;
    e.marker_pattern = fresh.marker_pattern;
    for (ChannelState& c : e.channels) {
        const ChannelState& f = fresh.channels[0];
        c.rate = f.rate;
        c.tremor_count = f.tremor_count;
        c.tremor_on = f.tremor_on;
        c.vibrato_pos = f.vibrato_pos;
        c.base_volume = f.base_volume;
        c.last_note = f.last_note;
        c.volume = f.volume;
        c.cell_volume = f.cell_volume;
        c.cell_sample = f.cell_sample;
        c.cell_note = f.cell_note;
        c.cell_effect = f.cell_effect;
        c.cell_param = f.cell_param;
        c.row_count = f.row_count;
        c.row_offset = f.row_offset;
        c.step = f.step;
        c.position = f.position;
        c.sample_data = f.sample_data;
        c.loop_start = f.loop_start;
        c.sample_end = f.sample_end;
        c.mix_volume = f.mix_volume;
        c.period = f.period;
        c.base_period = f.base_period;
        c.channel_level.store(0, std::memory_order_relaxed);
    }
    e.tick_countdown = fresh.tick_countdown;
    e.tick_reload = fresh.tick_reload;
    e.level_decay_counter = fresh.level_decay_counter;
    // The interrupt that takes this sets playing and new_pattern to 1, over the values put above,
    // so the next row tick opens order_next.
    e.start_request.store(kStartRequest, std::memory_order_relaxed);
}

void player_stop(Engine& e, pc::Pc& pc) {
    sample_clock_remove(e, pc);
}

} // namespace engine
