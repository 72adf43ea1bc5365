// The music engine's state: the song as loaded, the four channels, the sequencer's
// and the mixer's variables. One Engine per run; the defaults are the initial values.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/song_file.h"
#include "engine/timing.h"
#include "pc/pc.h"

namespace engine {

constexpr uint16_t kStartRequest = 0x1234;

// ---- playback state of one channel ----

struct ChannelState {
    uint16_t rate = 0; // the current sample's C2 rate (its record's c2_rate), for note_period
    uint16_t tremor_count = 0;
    uint16_t tremor_on = 0;
    uint16_t vibrato_pos = 0;
    uint16_t base_volume = 0;
    uint16_t last_note = 0;
    int16_t volume = 0;
    uint16_t cell_volume = 0;
    uint16_t cell_sample = 0;
    uint16_t cell_note = 0;
    uint16_t cell_effect = 0;
    uint16_t cell_param = 0;
    uint16_t row_count = 0;
    uint16_t row_offset = 0;
    uint32_t step = 0;               // 16.16: integer word high, fraction word low
    uint32_t position = 0xFFFF0000u; // 16.16
    const int8_t* sample_data = nullptr;
    uint16_t loop_start = kNoLoop;
    uint16_t sample_end = 0;
    uint8_t mix_volume = 0;
    uint16_t period = 0;
    uint16_t base_period = 0;
    std::atomic<uint16_t> channel_level{0}; // read by the level bars at any time
};

// ---- the whole engine ----

struct Engine {
    // The loaded song.
    SongHeader header{};
    std::array<SampleRecord, 31> samples{};
    // The relocated sample pointers: where each record's data begins in the sample
    // region (nullptr: no sample).
    std::array<const int8_t*, 31> sample_start{};
    // Bytes of the sample region from each record's first byte to the region's end
    // (at most 0xFFFF): a sample's end and loop start are held within it.
    std::array<uint16_t, 31> sample_room{};
    OrderList order_list{};
    uint8_t* pattern_block = nullptr;
    uint32_t pattern_block_size = 0;
    int8_t* sample_region = nullptr;
    uint32_t sample_region_size = 0; // bytes of the file behind the sample base
    bool loaded = false;

    // Sequencer.
    uint16_t order_next = 0;
    uint16_t speed = 5;
    uint16_t row_ticks_left = 0;
    uint8_t playing = 0;
    uint8_t new_pattern = 0;
    // 1 while the current order entry is an end marker standing at entry 0: it names
    // no pattern, and its rows read as empty cells.
    uint8_t marker_pattern = 0;
    std::atomic<uint16_t> start_request{0};

    std::array<ChannelState, 4> channels{};

    // Mixer and sample interrupt.
    uint16_t tick_countdown = 1;
    uint16_t tick_reload = kTickSamples;
    uint16_t level_decay_counter = 0;
    uint8_t master_volume = 64;
    // Bit n: channel n is heard silent, its row still read (a player's mute keys).
    uint8_t muted_channels = 0;

    // Output devices and entry points.
    uint8_t output_mode = 0;
    pc::Vector saved_timer_vector{};
    bool timer_vector_saved = false;
};

} // namespace engine
