/*
 * Sends a command line to a subcommand through one table, which also supplies the help listing.
 * run answers the top-level --help and --version itself; otherwise it looks up the first argument
 * and passes the rest to the function found, whose result becomes the status. help looks up the
 * same table but calls the function with --help alone.
 */
#include "showtool.h"

#include <algorithm>
#include <cstring>

#include "common/options.h"

#ifndef MUSICSHOW_VERSION
#error "the build gives MUSICSHOW_VERSION"
#endif

namespace showtool {

namespace {
struct Subcommand {
    const char* name;
    int (*run)(const Args&);
    const char* summary;
};

// Declared ahead because the table points at help_main, while help_main searches the table through
// find.
int help_main(const Args& args);

#if !MUSICSHOW_PLAY
// A showtool built without the SDL host (MUSICSHOW_SDL=OFF) has no sound device to
// play on.
int play_main(const Args& args) {
    // Help that was asked for goes to standard output with status 0; any other use of play fails
    // with status 1 and the same advice on standard error.
    if (std::find(args.begin(), args.end(), "--help") != args.end() ||
        std::find(args.begin(), args.end(), "-h") != args.end()) {
        std::printf("showtool play: this showtool is built without the SDL host "
                    "(MUSICSHOW_SDL=OFF); 'showtool render' plays headless into files\n");
        return 0;
    }
    return complain("play",
                    "this showtool is built without the SDL host (MUSICSHOW_SDL=OFF); "
                    "'showtool render' plays headless into files",
                    1);
}
#endif

// The listing follows this order. find stops at the first match, so a second entry with the same
// name would never run.
const Subcommand kSubcommands[] = {
    {"compose", compose_main, "write a song file from a text source"},
    {"import", import_main, "write a song file from a MOD, S3M, XM, IT or other module"},
    {"demo", demo_main, "write the default show's picture, song source and text"},
    {"info", info_main, "show what a song file or a show holds"},
    {"pack", pack_main, "write a show from a picture, a text and a song name"},
    {"render", render_main, "play a song or a show headless into files or a video"},
    {"unpack", unpack_main, "write a show's picture, text, font and song back as files"},
    {"play", play_main, "play a song through the sound card, in the terminal"},
    {"web", web_main, "write a web page that plays a show"},
    {"help", help_main, "this text, or 'help SUBCOMMAND' for that one's"},
};

// Matches the whole name, case included; the pointer stays good because the table is static, and
// null means no such subcommand.
const Subcommand* find(const std::string& name) {
    for (const auto& s : kSubcommands)
        if (name == s.name) return &s;
    return nullptr;
}

int help_main(const Args& args) {
    std::string name;
    try {
        const CommandLine line = parse_command_line(args, {});
        if (line.has("help") || line.operands.empty()) {
            usage(stdout);
            return 0;
        }
        if (line.operands.size() > 1)
            throw UsageError("one subcommand at a time, not also '" + line.operands[1] + "'");
        name = line.operands[0];
        const Subcommand* s = find(name);
        if (!s) throw UsageError("no subcommand '" + name + "'");
        // 'help help' gets the general listing here, without a second pass through this function.
        if (s->run == help_main) {
            usage(stdout);
            return 0;
        }
        // Still inside the try, so a UsageError that leaves the subcommand is reported under help.
        return s->run({"--help"});
    } catch (const UsageError& e) {
        return usage_error("help", e.what());
    }
}
} // namespace

void usage(std::FILE* to) {
    std::fprintf(to, "usage: showtool SUBCOMMAND [OPTIONS]\n"
                     "       showtool --help | --version\n\nsubcommands:\n");
    for (const auto& s : kSubcommands) std::fprintf(to, "  %-8s %s\n", s.name, s.summary);
    std::fprintf(to,
                 "\nEvery subcommand takes -h/--help, -q/--quiet and -v/--verbose; -o/--output\n"
                 "names what it writes, and a FILE of - is standard output or input.\n"
                 "'showtool SUBCOMMAND --help' tells more.\n");
}

// The status comes back unchanged, so a caller can report and return in one statement.
int complain(const char* subcommand, const std::string& message, int status) {
    std::fprintf(stderr, "showtool %s: %s\n", subcommand, message.c_str());
    return status;
}

int run(const Args& args) {
    if (args.empty()) {
        std::fprintf(stderr, "showtool: name a subcommand\nTry 'showtool --help' for more.\n");
        return kUsageStatus;
    }
    if (args[0] == "--help" || args[0] == "-h") {
        usage(stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("showtool %s\n", MUSICSHOW_VERSION);
        return 0;
    }
    // The empty case has returned above, so begin() + 1 is valid; {"info", "a"} reaches info_main
    // as {"a"}.
    if (const Subcommand* s = find(args[0])) return s->run(Args(args.begin() + 1, args.end()));
    // rfind from position 0 tests only the start: '--foo' is called an option, 'foo' a subcommand.
    std::fprintf(stderr, "showtool: unknown %s '%s'\nTry 'showtool --help' for more.\n",
                 args[0].rfind("-", 0) == 0 ? "option" : "subcommand", args[0].c_str());
    return kUsageStatus;
}

} // namespace showtool
