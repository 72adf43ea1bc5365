// unpack: any bytes as a show file, its parts and pack.sh written into a folder of the
// process's own (over the last run's files), as 'showtool unpack SHOW DIR --force'.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_support.h"
#include "showtool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::write_scratch("show", data, size);
    const std::string& dir = fuzz::scratch_folder("unpacked");
    showtool::run({"unpack", path, dir, "--force"});
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
