#include <cstdio>
#include <cstring>

#include "showtool.h"

namespace showtool {

namespace {
// A song starts with a 20-byte title and carries the tracker mark at bytes 20 to 27;
// anything else is taken for a show.
bool looks_like_song(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char head[28] = {};
    std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (got < 28) return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".stm") == 0;
    return std::memcmp(head + 20, "!Scream!", 8) == 0 ||
           (path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".stm") == 0);
}
} // namespace

int info_main(const Args& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::printf(
            "usage: showtool info FILE [--pattern N]\n"
            "  FILE is a song (Scream Tracker 2 module) or a show made by 'showtool pack'.\n"
            "  --pattern N   with a song: print pattern N as 64 rows of four cells\n");
        return args.empty() ? 2 : 0;
    }
    Args options(args.begin() + 1, args.end());
    if (looks_like_song(args[0])) return info_song(args[0], options);
    return info_show(args[0], options);
}

} // namespace showtool
