#include "showtool.h"

#include <cstdio>
#include <cstring>

namespace showtool {

namespace {
struct Subcommand {
    const char* name;
    int (*run)(const Args&);
    const char* summary;
};

// Subcommands register here as they are built.
const Subcommand kSubcommands[] = {
    {"demo", demo_main, "write a starter kit of a picture, a song and a text"},
    {"info", info_main, "show what a song file or a show holds"},
    {"pack", pack_main, "write a show from a picture, a text and a song name"},
    {"render", render_main, "play a song or a show headless into files"},
    {"help",
     [](const Args&) {
         usage();
         return 0;
     },
     "this text"},
};
} // namespace

void usage() {
    std::printf("usage: showtool SUBCOMMAND [OPTIONS]\n\nsubcommands:\n");
    for (const auto& s : kSubcommands) std::printf("  %-8s %s\n", s.name, s.summary);
    std::printf("\n'showtool SUBCOMMAND --help' tells more.\n");
}

int run(const Args& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        usage();
        return args.empty() ? 2 : 0;
    }
    for (const auto& s : kSubcommands)
        if (args[0] == s.name) return s.run(Args(args.begin() + 1, args.end()));
    std::fprintf(stderr, "showtool: unknown subcommand '%s'\n", args[0].c_str());
    usage();
    return 2;
}

} // namespace showtool
