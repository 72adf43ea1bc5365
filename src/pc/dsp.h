// The Sound Blaster DSP at base 0x220, with its direct-mode commands. Ports are given
// to these functions as offsets from the base.
//
// Port   Dir  Bits                 What the emulation does
// 0x226  W    bit 0: reset         1 then 0 resets: speaker off, DAC 0x80, and 0xAA
//                                  waits at 0x22A
// 0x22A  R    read data            the byte waiting (0xAA after a reset, the sampled
//                                  input after 0x20); reading takes it
// 0x22C  W    command or data      0x10: the next byte goes to the DAC at once
//                                  0x20: one byte of direct input waits at 0x22A
//                                  0xD1, 0xD3: speaker on, off
//                                  anything else: ignored
// 0x22C  R    bit 7: busy          0x7F, or 0xFF while in reset or busy
// 0x22E  R    bit 7: data waiting  0xFF while a byte waits at 0x22A, else 0x7F
// others R/W                       reads 0xFF, writes ignored
//
// It can be absent (every port reads 0xFF, writes vanish) or slow (busy for a number
// of status reads after each byte, and a byte written while busy is lost), so that the
// engine's bounded waits can be tested.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pc {

constexpr uint16_t kDspBase = 0x220;
constexpr uint16_t kDspPorts = 16; // 0x220 to 0x22F

// The registers, as offsets from the base.
constexpr uint8_t kDspResetOffset = 0x6;
constexpr uint8_t kDspReadDataOffset = 0xA;
constexpr uint8_t kDspWriteOffset = 0xC; // read: the write-buffer status
constexpr uint8_t kDspReadStatusOffset = 0xE;

// Bit 7 of the write-buffer status (0x22C) and of the read-buffer status (0x22E).
constexpr uint8_t kDspBusy = 0x80;
constexpr uint8_t kDspDataWaiting = 0x80;
// What a DSP that has come out of reset puts at 0x22A.
constexpr uint8_t kDspResetAnswer = 0xAA;

// The commands it takes.
constexpr uint8_t kDspDirectOutput = 0x10; // the next byte goes to the DAC at once
constexpr uint8_t kDspDirectInput = 0x20;  // one input byte waits at 0x22A
constexpr uint8_t kDspSpeakerOn = 0xD1;
constexpr uint8_t kDspSpeakerOff = 0xD3;

struct Dsp {
    // The first four bytes, in this order, make the plain state (dsp_plain).
    bool present = true;
    bool in_reset = false;
    uint8_t busy_reads_left = 0;
    uint8_t busy_reads_per_byte = 0;
    bool data_next = false;     // a direct output came: the next byte goes to the DAC
    uint8_t input_level = 0x80; // what direct input samples: an idle line

    bool speaker_on = false;
    uint8_t dac = 0x80;
    bool read_ready = false;
    uint8_t read_data = 0xFF;
    uint32_t lost_bytes = 0;
    bool operator==(const Dsp&) const = default;
};

// What a write did to the sound that the DSP makes.
enum class DspEffect : uint8_t { None, DacByte, SpeakerOn, SpeakerOff, Reset };

static_assert(offsetof(Dsp, present) == 0 && offsetof(Dsp, in_reset) == 1 &&
              offsetof(Dsp, busy_reads_left) == 2 && offsetof(Dsp, busy_reads_per_byte) == 3);
// Present, out of reset, not busy and never made busy: what the sample path meets on
// every access, told by one four-byte compare.
[[gnu::always_inline]] inline bool dsp_plain(const Dsp& dsp) {
    static constexpr uint8_t PlainBytes[4] = {1, 0, 0, 0};
    return std::memcmp(&dsp, PlainBytes, sizeof PlainBytes) == 0;
}

// A byte that the DSP has taken at 0x22C: a command, or the data of a 0x10.
[[gnu::always_inline]] inline DspEffect dsp_take_byte(Dsp& dsp, uint8_t value) {
    if (dsp.data_next) {
        dsp.data_next = false;
        dsp.dac = value;
        return DspEffect::DacByte;
    }
    switch (value) {
    case kDspDirectOutput:
        dsp.data_next = true;
        return DspEffect::None;
    case kDspDirectInput:
        dsp.read_data = dsp.input_level;
        dsp.read_ready = true;
        return DspEffect::None;
    case kDspSpeakerOn:
        dsp.speaker_on = true;
        return DspEffect::SpeakerOn;
    case kDspSpeakerOff:
        dsp.speaker_on = false;
        return DspEffect::SpeakerOff;
    default:
        return DspEffect::None;
    }
}

// Every write but a plain DSP's 0x22C, and every read but its 0x22C status.
DspEffect dsp_port_write_other(Dsp& dsp, uint8_t offset, uint8_t value);
uint8_t dsp_port_read_other(Dsp& dsp, uint8_t offset);

// Inline: the sample path reads the status and writes the DSP twice a sample.
[[gnu::always_inline]] inline DspEffect dsp_port_write(Dsp& dsp, uint8_t offset, uint8_t value) {
    if (offset == kDspWriteOffset && dsp_plain(dsp)) [[likely]]
        return dsp_take_byte(dsp, value);
    return dsp_port_write_other(dsp, offset, value);
}

[[gnu::always_inline]] inline uint8_t dsp_port_read(Dsp& dsp, uint8_t offset) {
    if (offset == kDspWriteOffset && dsp_plain(dsp)) [[likely]]
        return 0x7F;
    return dsp_port_read_other(dsp, offset);
}

// Whether the DSP takes a direct output and its byte without a look at its status:
// present, ready at every status read, and waiting for a command.
[[gnu::always_inline]] inline bool dsp_direct_ready(const Dsp& dsp) {
    return dsp_plain(dsp) && !dsp.data_next;
}

// n direct outputs of a DSP that is direct-ready, each a ready status read at 0x22C,
// kDspDirectOutput written to it and then bytes[k]: each leaves the DSP waiting for
// a command again, so only the last byte stays in the DAC. Every one is a DacByte.
[[gnu::always_inline]] inline void dsp_direct_run(Dsp& dsp, const uint8_t* bytes, uint32_t n) {
    if (n > 0) dsp.dac = bytes[n - 1];
}

} // namespace pc
