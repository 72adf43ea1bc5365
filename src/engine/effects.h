// The effects of a cell: commands A to J, on the row tick and on the ticks between rows.
#pragma once

#include <array>
#include <cstdint>

#include "engine/engine.h"

namespace engine {

// 255 × sin(2πi / 64), cut towards zero.
inline constexpr std::array<int16_t, 64> SineTable = {
    0,    24,   49,   74,   97,   120,  141,  161,  180,  197,  212,  224,  235,  244,  250,  253,
    255,  253,  250,  244,  235,  224,  212,  197,  180,  161,  141,  120,  97,   74,   49,   24,
    0,    -24,  -49,  -74,  -97,  -120, -141, -161, -180, -197, -212, -224, -235, -244, -250, -253,
    -255, -253, -250, -244, -235, -224, -212, -197, -180, -161, -141, -120, -97,  -74,  -49,  -24,
};

// Pitch slides move the period by this much per unit of parameter and tick.
constexpr uint16_t kSlideFactor = 10;

// The effect numbers of the commands A to J.
enum Effect : uint16_t {
    kSetSpeed = 1,
    kPositionJump = 2,
    kPatternBreak = 3,
    kVolumeSlide = 4,
    kPortamentoDown = 5,
    kPortamentoUp = 6,
    kTonePortamento = 7,
    kVibrato = 8,
    kTremor = 9,
    kArpeggio = 10,
};

void row_effects(Engine& e, ChannelState& ch);
void tick_effects(Engine& e, ChannelState& ch);

} // namespace engine
