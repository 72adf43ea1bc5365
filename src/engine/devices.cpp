#include "engine/devices.h"

#include "engine/mixer.h"

namespace engine {

void set_rate_timer(pc::Pc& pc, uint16_t divisor) {
    pc.port_out(0x43, 0x36);
    pc.port_out(0x40, uint8_t(divisor));
    pc.port_out(0x40, uint8_t(divisor >> 8));
}

void sample_clock_install(Engine& e, pc::Pc& pc, uint16_t rate) {
    const uint16_t divisor = uint16_t(pc::kTimerHz / rate);
    e.saved_timer_vector = pc.get_vector(8);
    e.timer_vector_saved = true;
    pc.disable_interrupts();
    pc.set_vector(8, pc::Vector{sample_interrupt, &e, sample_interrupt_run});
    set_rate_timer(pc, divisor);
    if (e.output_mode & kOutputSoundBlaster) dsp_write(pc, 0xD1);
    pc.enable_interrupts();
}

void sample_clock_remove(Engine& e, pc::Pc& pc) {
    if (e.output_mode & kOutputSoundBlaster) {
        // A sample interrupt between the wait and the write would fill the DSP's
        // buffer again, or take its data byte for this command.
        pc.disable_interrupts();
        dsp_write(pc, 0xD3);
        pc.enable_interrupts();
    }
    if (e.timer_vector_saved) pc.set_vector(8, e.saved_timer_vector);
    set_rate_timer(pc, 0xFFFF);
}

void speaker_setup(pc::Pc& pc) {
    pc.port_out(0x43, 0xB0);
    pc.port_out(0x42, 1);
    pc.port_out(0x42, 0);
    pc.port_out(0x61, pc.port_in(0x61) | 3);
    pc.port_out(0x43, 0x90);
}

void dsp_reset(pc::Pc& pc) {
    pc.port_out(kDspReset, 1);
    pc.port_out(kDspReset, 0);
}

void dsp_read_input(pc::Pc& pc) {
    dsp_write(pc, 0x20);
    for (int i = 0; i < kDspReadWait; ++i)
        if (pc.port_in(kDspReadStatus) & 0x80) break;
    pc.port_in(kDspReadData);
}

} // namespace engine
