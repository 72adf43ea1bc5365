// The one port map: which chip owns each port, and which ports the interrupt side uses
// too. Every port check of the machine is derived from PortMap: the dispatch of
// port_out and port_in (pc.h), the interrupt lock around a foreground access and the
// ports that tell the host that the guest wants sound (pc.cpp). Each chip's own ports
// are named in its header, which opens with its register table.
//
// Ports        Chip                                            Shared with interrupts
// 0x220-0x22F  Sound Blaster DSP               dsp.h           yes
// 0x40-0x43    8254 timer, channels 0 and 2    timer.h         yes
// 0x20         8259 interrupt controller       pic.h           yes (end of interrupt)
// 0x61         speaker gate                    speaker_gate.h  yes
// 0x3C0-0x3DF  VGA                             vga.h           no
// 0x21         8259 interrupt mask             pic.h           no
// any other    reads 0xFF, writes are ignored
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "pc/dsp.h"
#include "pc/pic.h"
#include "pc/speaker_gate.h"
#include "pc/timer.h"
#include "pc/vga.h"

namespace pc {

enum class Chip : uint8_t { None, Dsp, Timer, Pic, SpeakerGate, Vga };

struct PortRange {
    uint16_t first, last; // inclusive
    Chip chip;
    // The interrupt side uses these ports too: where interrupts run on another thread,
    // a foreground access to them takes the interrupt lock, as if it had disabled
    // interrupts around it.
    bool shared_with_interrupts;
};

// In the order that the map tries them: the sample path's busiest first.
inline constexpr std::array<PortRange, 6> PortMap = {{
    {kDspBase, kDspBase + kDspPorts - 1, Chip::Dsp, true},
    {kTimerChannel0Port, kTimerControlPort, Chip::Timer, true},
    {kPicCommandPort, kPicCommandPort, Chip::Pic, true},
    {kSpeakerGatePort, kSpeakerGatePort, Chip::SpeakerGate, true},
    {kVgaFirstPort, kVgaLastPort, Chip::Vga, false},
    {kPicMaskPort, kPicMaskPort, Chip::Pic, false},
}};

namespace port_map_detail {
constexpr bool holds(const PortRange& r, uint16_t port) {
    return port >= r.first && port <= r.last;
}
inline constexpr PortRange kNoChip{0, 0, Chip::None, false};
// The range that holds the port, spelled out one range after another: for a constant
// port, as on the sample path, the whole lookup folds away.
template <std::size_t... I>
[[gnu::always_inline]] constexpr PortRange find(uint16_t port, std::index_sequence<I...>) {
    PortRange found = kNoChip;
    (void)((holds(PortMap[I], port) && (found = PortMap[I], true)) || ...);
    return found;
}
} // namespace port_map_detail

// The range of the map that holds the port; Chip::None for a port that no chip owns.
[[gnu::always_inline]] constexpr PortRange port_range(uint16_t port) {
    return port_map_detail::find(port, std::make_index_sequence<PortMap.size()>());
}
[[gnu::always_inline]] constexpr Chip port_chip(uint16_t port) {
    return port_range(port).chip;
}
constexpr bool port_shared_with_interrupts(uint16_t port) {
    return port_range(port).shared_with_interrupts;
}

namespace port_map_detail {
constexpr bool ranges_apart() {
    for (std::size_t i = 0; i < PortMap.size(); ++i) {
        if (PortMap[i].first > PortMap[i].last) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (PortMap[i].first <= PortMap[j].last && PortMap[j].first <= PortMap[i].last)
                return false;
    }
    return true;
}
} // namespace port_map_detail
static_assert(port_map_detail::ranges_apart(), "a port belongs to one chip");
// The registers that the chips' headers name lie in their chips' ranges.
static_assert(port_chip(kDspBase + kDspResetOffset) == Chip::Dsp &&
              port_chip(kDspBase + kDspReadStatusOffset) == Chip::Dsp);
static_assert(port_chip(kTimerChannel0Port) == Chip::Timer &&
              port_chip(kTimerChannel1Port) == Chip::Timer &&
              port_chip(kTimerChannel2Port) == Chip::Timer &&
              port_chip(kTimerControlPort) == Chip::Timer);
static_assert(port_chip(kPicCommandPort) == Chip::Pic && port_chip(kPicMaskPort) == Chip::Pic);
static_assert(port_chip(kSpeakerGatePort) == Chip::SpeakerGate);
static_assert(port_chip(kVgaSequencerIndex) == Chip::Vga &&
              port_chip(kVgaInputStatus) == Chip::Vga);

} // namespace pc
