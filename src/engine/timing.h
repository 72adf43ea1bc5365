// The engine's clock: the nominal sample rate, the timer divisor that it gives, and the
// samples of one tick. The hosts and the tools count in these too.
#pragma once

#include <cstdint>

#include "pc/clock.h"

namespace engine {

// Nominal output rate in samples per second: the sample clock is installed with it and
// period_to_step divides by it.
constexpr uint16_t sample_rate = 9000;

// Timer clocks per sample: floor(1,193,180 / 9000).
constexpr uint16_t kSampleDivisor = uint16_t(pc::kTimerHz / sample_rate);
static_assert(kSampleDivisor == 132);

// Whole samples a second that the clock really gives (9,039.24).
constexpr uint32_t kActualSampleRate = pc::kTimerHz / kSampleDivisor;

// Samples from one tick to the next.
constexpr uint16_t kTickSamples = 261;

} // namespace engine
