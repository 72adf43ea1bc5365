/*
 * Writes a subcommand's messages to standard error, one call for each message, with the verbosity
 * deciding which come out.
 */
#include "common/messages.h"

#include <cstdio>

namespace showtool {

// Prints the parser's warnings at once, so a second Messages built from the same command line
// would say them again. The name is kept as a pointer and must outlive this object.
Messages::Messages(const char* name, const CommandLine& line)
    : subcommand(name), level(line.verbosity()) {
    for (const std::string& w : line.warnings) warning(w);
}

void Messages::wrote(const std::string& file, const std::string& what) const {
    if (quiet()) return;
    std::fprintf(stderr, "showtool %s: wrote %s (%s)\n", subcommand, shown_name(file).c_str(),
                 what.c_str());
}

void Messages::note(const std::string& text) const {
    if (!quiet()) std::fprintf(stderr, "%s\n", text.c_str());
}

void Messages::detail(const std::string& text) const {
    if (verbose()) std::fprintf(stderr, "%s\n", text.c_str());
}

void Messages::warning(const std::string& text) const {
    std::fprintf(stderr, "showtool %s: warning: %s\n", subcommand, text.c_str());
}

std::string shown_name(const std::string& path, bool input) {
    if (path == "-") return input ? "standard input" : "standard output";
    return path;
}

} // namespace showtool
