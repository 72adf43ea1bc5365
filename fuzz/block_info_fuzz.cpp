// The resource block reader and info's report of a show: any bytes as a show file
// (a program, a block, its picture and the trailer that finds the block), read by the
// show's own reader on a machine of its own and described as 'showtool info' does.
#include <cstddef>
#include <cstdint>

#include "common/files.h"
#include "fuzz_support.h"
#include "info/info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::write_scratch("show", data, size);
    showtool::info_show(path, showtool::Bytes(data, data + size));
    return 0;
}
