/*
 * Programs the timer, speaker and DSP for sample output. Installing points vector 8 at
 * sample_interrupt and keeps the old vector in the Engine for removal to put back; both hold
 * interrupts off around their DSP command, which the handler's own writes could otherwise split.
 */
#include "engine/devices.h"

#include "engine/mixer.h"

namespace engine {

void set_rate_timer(pc::Pc& pc, uint16_t divisor) {
    pc.port_out(pc::kTimerControlPort, pc::kTimer0Mode3LowHigh);
    pc.port_out(pc::kTimerChannel0Port, uint8_t(divisor));
    pc.port_out(pc::kTimerChannel0Port, uint8_t(divisor >> 8));
}

void sample_clock_install(Engine& e, pc::Pc& pc, uint16_t rate) {
    // Rate 9000 gives 132; a rate below 19 would overflow 16 bits (1,193,180 / 18 = 66,287).
    const uint16_t divisor = uint16_t(pc::kTimerHz / rate);
    e.saved_timer_vector = pc.get_vector(pc::kIrq0Vector);
    e.timer_vector_saved = true;
    pc.disable_interrupts();
    pc.set_vector(pc::kIrq0Vector, pc::Vector{sample_interrupt, &e, sample_interrupt_run});
    set_rate_timer(pc, divisor);
    if (e.output_mode & kOutputSoundBlaster) dsp_write(pc, pc::kDspSpeakerOn);
    pc.enable_interrupts();
}

void sample_clock_remove(Engine& e, pc::Pc& pc) {
    if (e.output_mode & kOutputSoundBlaster) {
        // A sample interrupt between the wait and the write would fill the DSP's
        // buffer again, or take its data byte for this command.
        pc.disable_interrupts();
        dsp_write(pc, pc::kDspSpeakerOff);
        pc.enable_interrupts();
    }
    if (e.timer_vector_saved) pc.set_vector(pc::kIrq0Vector, e.saved_timer_vector);
    set_rate_timer(pc, 0xFFFF);
}

void speaker_setup(pc::Pc& pc) {
    pc.port_out(pc::kTimerControlPort, pc::kTimer2Mode0LowHigh);
    pc.port_out(pc::kTimerChannel2Port, 1); // count 1, low byte then high byte
    pc.port_out(pc::kTimerChannel2Port, 0);
    pc.port_out(pc::kSpeakerGatePort,
                pc.port_in(pc::kSpeakerGatePort) | pc::kGateTimer2 | pc::kGateSpeaker);
    // From here one low-byte write loads a whole count, so speaker_write needs a single port write
    // per sample.
    pc.port_out(pc::kTimerControlPort, pc::kTimer2Mode0Low);
}

void dsp_reset(pc::Pc& pc) {
    pc.port_out(kDspReset, 1);
    pc.port_out(kDspReset, 0);
}

void dsp_read_input(pc::Pc& pc) {
    dsp_write(pc, pc::kDspDirectInput);
    // The wait is bounded, so a silent DSP cannot hang the start; the data port is read either
    // way.
    for (int i = 0; i < kDspReadWait; ++i)
        if (pc.port_in(kDspReadStatus) & pc::kDspDataWaiting) break;
    pc.port_in(kDspReadData);
}

} // namespace engine
