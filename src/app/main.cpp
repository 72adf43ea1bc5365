// musicshow: the show program on the real-time host.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>

#include "engine/engine.h"
#include "host/sdl_host.h"
#include "pc/pc.h"
#include "presentation/driver.h"

namespace {

constexpr const char* kUsage =
    "Usage: musicshow [--help] [--version] [--speaker-filter on|off]\n"
    "\n"
    "Plays the show that is attached to this program. A menu asks for the sound\n"
    "output (1 Sound Blaster, 2 PC speaker, 3 no sound); then the picture shows in a\n"
    "window while the song plays, and any key, in the window or in the terminal, ends\n"
    "the show. Alt+Enter switches the window to full screen and back.\n"
    "\n"
    "Keys may come from a pipe as well: printf '3x' | musicshow\n"
    "A show is attached to the program with 'showtool pack'.\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n"
    "      --speaker-filter on|off\n"
    "                 on (the default), the PC speaker sounds through a model of its\n"
    "                 cone, which cannot follow the 9 kHz carrier of its pulses;\n"
    "                 off, the pulses are heard as they are, whine and all\n";

struct Options {
    bool speaker_filter = true;
};

// Parses the command line into `options`. Returns -1 to go on, or the status to end
// with: 0 after --help or --version, 2 after a usage error (reported).
int parse_options(int argc, char** argv, Options& options) {
    constexpr std::string_view kFilter = "--speaker-filter";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("musicshow " MUSICSHOW_VERSION);
            return 0;
        }
        std::string_view value;
        if (arg == kFilter) {
            if (i + 1 >= argc) {
                std::fputs("musicshow: --speaker-filter needs a value: on or off\n", stderr);
                return 2;
            }
            value = argv[++i];
        } else if (arg.starts_with(kFilter) && arg[kFilter.size()] == '=') {
            value = arg.substr(kFilter.size() + 1);
        } else {
            std::fprintf(stderr, "musicshow: unknown argument '%s' (see --help)\n", argv[i]);
            return 2;
        }
        if (value != "on" && value != "off") {
            std::fprintf(stderr, "musicshow: --speaker-filter is on or off, not '%.*s'\n",
                         int(value.size()), value.data());
            return 2;
        }
        options.speaker_filter = value == "on";
    }
    return -1;
}

// DOS hands a program its own path as the first argument.
std::string own_path(const char* argv0) {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, std::size_t(n));
    return argv0 ? argv0 : "";
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = parse_options(argc, argv, options); status >= 0) return status;

    // A closed output (musicshow | head -1) must not end the program before it has
    // put the terminal back: writes just fail.
    std::signal(SIGPIPE, SIG_IGN);

    host::SdlHost host;
    int status = 1;
    try {
        pc::Pc machine(host);
        machine.set_arguments({own_path(argc > 0 ? argv[0] : nullptr)});
        machine.set_speaker_filter(options.speaker_filter);
        presentation::Show show;
        auto engine = std::make_unique<engine::Engine>();
        // The host must be stopped before the machine and the engine go: its
        // interrupt side uses them.
        struct Stop {
            host::SdlHost& host;
            ~Stop() { host.stop(); }
        } stop{host};
        host.start(machine, STDIN_FILENO);
        status = pc::run_program([&] { return presentation::main(show, *engine, machine); });
    } catch (const std::exception& e) {
        host.stop();
        std::fprintf(stderr, "musicshow: %s\n", e.what());
        status = 1;
    }
    host.stop();
    return status;
}
