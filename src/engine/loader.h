// The song loader: reads a song file into the engine's records, the pattern block and
// the sample region through the virtual PC's DOS services.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "pc/pc.h"

namespace engine {

// load_song's results.
constexpr uint16_t kLoadOk = 0;
constexpr uint16_t kLoadShortRead = 1;
constexpr uint16_t kLoadNoMemory = 2;
constexpr uint16_t kLoadOpenFailed = 3;

// Zero bytes behind the region's last byte. The mixer may fetch up to 8 bytes behind a
// sample's end or one step behind a loop start at the very end; 16 keep both inside.
constexpr uint32_t kSampleTailBytes = 16;

uint16_t load_song(Engine& e, pc::Pc& pc, const char* name);

} // namespace engine
