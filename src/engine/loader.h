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

constexpr uint32_t kHeaderOffset = 0;
constexpr uint32_t kSampleRecordsOffset = 48;
constexpr uint32_t kOrderListOffset = 1040;
constexpr uint32_t kPatternsOffset = 1168;
constexpr uint32_t kPatternBytes = 1024;

// Zero bytes behind the region's last byte. The mixer may fetch up to 8 bytes behind a
// sample's end or one step behind a loop start at the very end; 16 keep both inside.
constexpr uint32_t kSampleTailBytes = 16;

// The file's offset of the first sample byte for a pattern count of n (0 to 127).
constexpr uint32_t sample_base(uint32_t n) {
    return kPatternsOffset + n * kPatternBytes;
}

uint16_t load_song(Engine& e, pc::Pc& pc, const char* name);

} // namespace engine
