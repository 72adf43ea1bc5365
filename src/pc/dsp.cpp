/*
 * Handles the port accesses that the inline dsp_port_write and dsp_port_read pass on; a plain
 * DSP's 0x22C is answered there, so both routes must keep to the same results.
 */
#include "pc/dsp.h"

namespace pc {

DspEffect dsp_port_write_other(Dsp& dsp, uint8_t offset, uint8_t value) {
    if (!dsp.present) return DspEffect::None;
    if (offset == kDspResetOffset) {
        if (value & 1) {
            dsp.in_reset = true;
            return DspEffect::None;
        }
        // A 0 without a 1 before it resets nothing.
        if (!dsp.in_reset) return DspEffect::None;
        dsp.in_reset = false;
        dsp.busy_reads_left = 0;
        dsp.data_next = false;
        dsp.speaker_on = false;
        dsp.dac = 0x80;
        dsp.read_ready = true; // a DSP that has come out of reset answers 0xAA
        dsp.read_data = kDspResetAnswer;
        return DspEffect::Reset;
    }
    if (offset != kDspWriteOffset || dsp.in_reset) return DspEffect::None;
    if (dsp.busy_reads_left > 0) {
        ++dsp.lost_bytes;
        return DspEffect::None;
    }
    // With busy_reads_per_byte at 2, the next two reads of 0x22C give 0xFF and the third 0x7F.
    // Only those reads count down, so a writer that never polls loses its bytes until a reset.
    dsp.busy_reads_left = dsp.busy_reads_per_byte;
    return dsp_take_byte(dsp, value);
}

uint8_t dsp_port_read_other(Dsp& dsp, uint8_t offset) {
    if (!dsp.present) return 0xFF;
    switch (offset) {
    case kDspReadDataOffset:
        // Only the flag is cleared: a second read returns the same byte again.
        dsp.read_ready = false;
        return dsp.read_data;
    case kDspWriteOffset:
        if (dsp.in_reset) return 0xFF;
        if (dsp.busy_reads_left > 0) {
            --dsp.busy_reads_left;
            return 0xFF;
        }
        return 0x7F;
    case kDspReadStatusOffset:
        return dsp.read_ready ? 0xFF : 0x7F;
    default:
        return 0xFF;
    }
}

} // namespace pc
