// What the fuzz targets share: scratch files and folders of the process's own, since
// the show's readers and the tools take file names, not bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace fuzz {

// A name in $TMPDIR (or /tmp) of the target's `name` and the process, removed at exit
// (a folder with what it holds).
inline const std::string& scratch_path(const std::string& name) {
    static std::map<std::string, std::string> paths;
    static const bool cleaned = [] {
        std::atexit([] {
            std::error_code ignored;
            for (const auto& [n, p] : paths) std::filesystem::remove_all(p, ignored);
        });
        return true;
    }();
    (void)cleaned;
    auto [it, made] = paths.try_emplace(name);
    if (made) {
        const char* dir = std::getenv("TMPDIR");
        it->second = std::string(dir && *dir ? dir : "/tmp") + "/musicshow-fuzz-" +
                     std::to_string(::getpid()) + "-" + name;
    }
    return it->second;
}

// A scratch folder's name; the folder is the caller's to make or leave to the tool.
inline const std::string& scratch_folder(const std::string& name) {
    return scratch_path(name + ".d");
}

// Writes the bytes as the file `path`; aborts where it cannot, since every run after
// would test nothing.
inline void write_file(const std::string& path, const uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || (size && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

// Writes the input as the scratch file `name`.
inline const std::string& write_scratch(const std::string& name, const uint8_t* data,
                                        std::size_t size) {
    const std::string& path = scratch_path(name);
    write_file(path, data, size);
    return path;
}

} // namespace fuzz
