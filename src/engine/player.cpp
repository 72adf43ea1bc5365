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
    uint16_t result = load_song(e, pc, name);
    if (result != kLoadOk) return result;
    start_playback(e, pc);
    return kLoadOk;
}

void start_playback(Engine& e, pc::Pc& pc) {
    sample_clock_install(e, pc, sample_rate);
    e.start_request.store(kStartRequest, std::memory_order_relaxed);
}

void player_stop(Engine& e, pc::Pc& pc) {
    sample_clock_remove(e, pc);
}

} // namespace engine
