// The picture decoder: a GIF87a stream read straight from the open file into the
// frame buffer, `palette` and the DAC.
#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "presentation/show.h"

namespace presentation {

constexpr const char* kDescriptorStoppedMessage = " !file stopped in image descriptor\n";

// Reads from the file's current position to the end of the parse.
void read_picture(Show& show, pc::Pc& pc, int file);

// Decodes one image's raster data into the frame buffer from offset 0.
void decode_lzw(pc::Pc& pc, int file, uint8_t code_size);

// One byte, 0 to 255, or -1 when the read delivers none.
int16_t read_byte(pc::Pc& pc, int file);

} // namespace presentation
