// The engine's hardware layer: the sample clock on timer channel 0 and vector 8, the
// PC speaker on timer channel 2, and the Sound Blaster DSP at 0x220.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/timing.h"
#include "pc/pc.h"

namespace engine {

constexpr uint8_t kOutputSoundBlaster = 1; // output_mode bit 0
constexpr uint8_t kOutputSpeaker = 2;      // output_mode bit 1

// The DSP's ports at its fixed base (pc/dsp.h names the registers).
constexpr uint16_t kDspReset = pc::kDspBase + pc::kDspResetOffset;
constexpr uint16_t kDspReadData = pc::kDspBase + pc::kDspReadDataOffset;
constexpr uint16_t kDspWrite = pc::kDspBase + pc::kDspWriteOffset;
constexpr uint16_t kDspReadStatus = pc::kDspBase + pc::kDspReadStatusOffset;

// Status reads before a DSP wait gives up. A write's wait runs inside the sample
// interrupt twice a sample: a few microseconds of port reads at most, against a
// sample period of 110 us. The input byte is waited for once, at start.
constexpr int kDspWriteWait = 8;
constexpr int kDspReadWait = 1024;

// divisor = floor(1,193,180 / rate); vector 8 saved and pointed at sample_interrupt;
// the DSP speaker on when the Sound Blaster is chosen.
void sample_clock_install(Engine& e, pc::Pc& pc, uint16_t rate);
// The DSP speaker off, vector 8 back (when install saved one), divisor 65,535.
void sample_clock_remove(Engine& e, pc::Pc& pc);
void set_rate_timer(pc::Pc& pc, uint16_t divisor);

// The three operations that sample_interrupt uses on every sample are inline, so that
// their port accesses are decoded right there.

void speaker_setup(pc::Pc& pc);
[[gnu::always_inline]] inline void speaker_write(pc::Pc& pc, uint8_t count) {
    pc.port_out(pc::kTimerChannel2Port, count);
}

void dsp_reset(pc::Pc& pc);
void dsp_read_input(pc::Pc& pc);
// False when the DSP stayed busy for the whole wait: the byte is not written.
[[gnu::always_inline]] inline bool dsp_write(pc::Pc& pc, uint8_t value) {
    for (int i = 0; i < kDspWriteWait; ++i) {
        if ((pc.port_in(kDspWrite) & pc::kDspBusy) == 0) {
            pc.port_out(kDspWrite, value);
            return true;
        }
    }
    return false;
}

[[gnu::always_inline]] inline void interrupt_ack(pc::Pc& pc) {
    pc.port_out(pc::kPicCommandPort, pc::kPicEndOfInterrupt);
}

} // namespace engine
