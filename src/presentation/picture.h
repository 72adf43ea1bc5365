// The picture decoder: a GIF87a stream read straight from the open file into the
// frame buffer, `palette` and the DAC.
#pragma once

#include <cstdint>

#include "pc/pc.h"
#include "presentation/show.h"

namespace presentation {

constexpr const char* kDescriptorStoppedMessage = " !file stopped in image descriptor\n";

// Reads from the file's current position to the end of the parse. Whatever went
// wrong changes nothing of what is read or drawn; it is only told, first fault first.
PictureFault read_picture(Show& show, pc::Pc& pc, int file);

// How one image's raster data ended.
enum class LzwEnd : uint8_t {
    EndCode,     // the end code
    DataEnd,     // a zero count where more bits were needed
    FileEnd,     // the file ended, or a sub-block was cut short
    BadCode,     // a code not in the table
    BadCodeSize, // a minimum code size outside 2 to 8: nothing read
};

// Decodes one image's raster data into the frame buffer from offset 0.
LzwEnd decode_lzw(pc::Pc& pc, int file, uint8_t code_size);

// The words for a fault, as the line on standard error tells it; nullptr for none.
const char* picture_fault_reason(PictureFault fault);

// One byte, 0 to 255, or -1 when the read delivers none.
int16_t read_byte(pc::Pc& pc, int file);

} // namespace presentation
