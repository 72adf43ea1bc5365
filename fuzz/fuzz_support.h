// What the fuzz targets share: a scratch file of the process's own, since the show's
// readers and pack's take a file name, not bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A file in $TMPDIR (or /tmp) named by the target and the process, removed at exit.
inline const std::string& scratch_path(const char* name) {
    static const std::string path = [name] {
        const char* dir = std::getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/musicshow-fuzz-" +
                        std::to_string(::getpid()) + "-" + name;
        static std::string for_exit;
        for_exit = p;
        std::atexit([] { std::remove(for_exit.c_str()); });
        return p;
    }();
    return path;
}

// Writes the input as the scratch file; aborts where it cannot, since every run
// after would test nothing.
inline const std::string& write_scratch(const char* name, const uint8_t* data, std::size_t size) {
    const std::string& path = scratch_path(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
    return path;
}

} // namespace fuzz
