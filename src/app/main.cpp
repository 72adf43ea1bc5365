// musicshow: the show program on the real-time host.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/engine.h"
#include "host/sdl_host.h"
#include "pc/pc.h"
#include "presentation/driver.h"

namespace {

constexpr const char* kUsage =
    "Usage: musicshow [OPTION]... [SHOW]\n"
    "\n"
    "Plays the show that is attached to this program, or the show file SHOW (made by\n"
    "'showtool pack'; its run bit does not matter), whose song is looked for beside it.\n"
    "The window opens in text mode with a menu that asks for the sound output\n"
    "(1 Sound Blaster, 2 PC speaker, 3 no sound); then the picture shows while the song\n"
    "plays, and any key, in the window or in the terminal, ends the show.\n"
    "\n"
    "In the window, Alt+Enter or F11 switches to full screen and back, and F12 or\n"
    "Print Screen writes the screen as a PNG beside the show (SHOW-1.png, SHOW-2.png,\n"
    "...); these keys do not end the show.\n"
    "\n"
    "Keys may come from a pipe as well: printf '3x' | musicshow\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n"
    "      --fullscreen\n"
    "                 open the window full screen\n"
    "      --scale integer|fit\n"
    "                 integer (the default), every pixel of the screen is the same\n"
    "                 whole number of the window's pixels across and down, the pair\n"
    "                 nearest to the 4:3 shape, where the window holds the screen at\n"
    "                 least once; fit, the largest 4:3 picture the window holds\n"
    "      --speaker-filter on|off\n"
    "                 on (the default), the PC speaker sounds through a model of its\n"
    "                 cone, which cannot follow the 9 kHz carrier of its pulses;\n"
    "                 off, the pulses are heard as they are, whine and all\n";

struct Options {
    bool speaker_filter = true;
    bool full_screen = false;
    host::Scaling scaling = host::Scaling::Integer;
    const char* show = nullptr;
};

// The value of an option that takes one, as --name VALUE or --name=VALUE: true when
// argv[i] is that option (i moves past a separate value), with `missing` set where the
// value is not there.
bool option_value(int argc, char** argv, int& i, std::string_view name, std::string_view& value,
                  bool& missing) {
    const std::string_view arg = argv[i];
    if (arg == name) {
        missing = i + 1 >= argc;
        if (!missing) value = argv[++i];
        return true;
    }
    if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
        value = arg.substr(name.size() + 1);
        return true;
    }
    return false;
}

// Parses the command line into `options`. Returns -1 to go on, or the status to end
// with: 0 after --help or --version, 2 after a usage error (reported).
int parse_options(int argc, char** argv, Options& options) {
    bool only_operands = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (only_operands || arg.empty() || arg[0] != '-' || arg == "-") {
            if (options.show) {
                std::fprintf(stderr, "musicshow: one show at a time ('%s' and '%s')\n",
                             options.show, argv[i]);
                return 2;
            }
            options.show = argv[i];
            continue;
        }
        if (arg == "--") {
            only_operands = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("musicshow " MUSICSHOW_VERSION);
            return 0;
        }
        if (arg == "--fullscreen") {
            options.full_screen = true;
            continue;
        }
        std::string_view value;
        bool missing = false;
        if (option_value(argc, argv, i, "--speaker-filter", value, missing)) {
            if (missing) {
                std::fputs("musicshow: --speaker-filter needs a value: on or off\n", stderr);
                return 2;
            }
            if (value != "on" && value != "off") {
                std::fprintf(stderr, "musicshow: --speaker-filter is on or off, not '%.*s'\n",
                             int(value.size()), value.data());
                return 2;
            }
            options.speaker_filter = value == "on";
        } else if (option_value(argc, argv, i, "--scale", value, missing)) {
            if (missing) {
                std::fputs("musicshow: --scale needs a value: integer or fit\n", stderr);
                return 2;
            }
            if (value != "integer" && value != "fit") {
                std::fprintf(stderr, "musicshow: --scale is integer or fit, not '%.*s'\n",
                             int(value.size()), value.data());
                return 2;
            }
            options.scaling = value == "fit" ? host::Scaling::Fit : host::Scaling::Integer;
        } else {
            std::fprintf(stderr, "musicshow: unknown argument '%s' (see --help)\n", argv[i]);
            return 2;
        }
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

// A show named on the command line stands in for the program's own file, and its
// folder becomes the working directory, where the show's song is looked for, as a
// DOS user would change there to run it. Returns the show's full path, or "" after
// saying why it cannot be played.
std::string take_show(const char* name) {
    char full[PATH_MAX];
    struct stat st {};
    if (!::realpath(name, full) || ::stat(full, &st) != 0) {
        std::fprintf(stderr, "musicshow: %s: %s\n", name, std::strerror(errno));
        return "";
    }
    if (!S_ISREG(st.st_mode) || ::access(full, R_OK) != 0) {
        std::fprintf(stderr, "musicshow: %s: %s\n", name,
                     S_ISREG(st.st_mode) ? std::strerror(errno) : "not a show file");
        return "";
    }
    const std::string path = full;
    const std::string folder = path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
    if (::chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "musicshow: %s: %s\n", folder.c_str(), std::strerror(errno));
        return "";
    }
    return path;
}

std::string file_name(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (int status = parse_options(argc, argv, options); status >= 0) return status;

    // A closed output (musicshow | head -1) must not end the program before it has
    // put the terminal back: writes just fail.
    std::signal(SIGPIPE, SIG_IGN);

    std::string show_path = own_path(argc > 0 ? argv[0] : nullptr);
    if (options.show) {
        show_path = take_show(options.show);
        if (show_path.empty()) return 1;
    }

    host::SdlHost host;
    host.window_settings.title = file_name(show_path);
    host.window_settings.scaling = options.scaling;
    host.window_settings.full_screen = options.full_screen;
    host.window_settings.screenshot_base = show_path;
    int status = 1;
    try {
        pc::Pc machine(host);
        machine.set_arguments({show_path});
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
