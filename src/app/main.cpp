// musicshow: the show program on the real-time host.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/engine.h"
#include "host/sdl_host.h"
#include "pc/pc.h"
#include "presentation/driver.h"

namespace {

constexpr const char* kUsage =
    "Usage: musicshow [--help] [--version]\n"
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
    "      --version  show the version and end\n";

// DOS hands a program its own path as the first argument.
std::string own_path(const char* argv0) {
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) return std::string(buffer, std::size_t(n));
    return argv0 ? argv0 : "";
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[1], "--version") == 0) {
            std::puts("musicshow " MUSICSHOW_VERSION);
            return 0;
        }
        std::fprintf(stderr,
                     "musicshow: unknown argument '%s' (the program takes none; see --help)\n",
                     argv[1]);
        return 2;
    }

    // A closed output (musicshow | head -1) must not end the program before it has
    // put the terminal back: writes just fail.
    std::signal(SIGPIPE, SIG_IGN);

    host::SdlHost host;
    int status = 1;
    try {
        pc::Pc machine(host);
        machine.set_arguments({own_path(argc > 0 ? argv[0] : nullptr)});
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
