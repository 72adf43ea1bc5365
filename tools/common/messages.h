// What a subcommand tells its user besides its errors: all of it on standard error, so
// that standard output carries only what the user asked for there (a song, a WAV,
// info's text). -q keeps the successes and the progress to itself, -v adds details;
// warnings are said either way.
#pragma once

#include <string>

#include "common/options.h"

namespace showtool {

struct Messages {
    const char* subcommand;
    Verbosity level = Verbosity::Normal;

    Messages(const char* name, const CommandLine& line);
    explicit Messages(const char* name, Verbosity v = Verbosity::Normal)
        : subcommand(name), level(v) {}

    bool quiet() const { return level == Verbosity::Quiet; }
    bool verbose() const { return level == Verbosity::Verbose; }

    // The one line of a success: "showtool SUBCOMMAND: wrote FILE (what)".
    void wrote(const std::string& file, const std::string& what) const;
    // A line of progress or a hint, unless quiet.
    void note(const std::string& text) const;
    // A line for -v only.
    void detail(const std::string& text) const;
    // "showtool SUBCOMMAND: warning: text", whatever the verbosity.
    void warning(const std::string& text) const;
};

// How a file is named in a message: "-" is standard output (or input).
std::string shown_name(const std::string& path, bool input = false);

} // namespace showtool
