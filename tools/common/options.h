// The command line of every subcommand, read in GNU style:
//   --name value   --name=value   -n value   -nvalue   -hf (short flags together)
// options before, between and after the operands, "--" ending the options, and a
// lone "-" taken as an operand (standard input or output where a stream serves).
// The conventions that every subcommand keeps are written down in
// docs/command-line.md; the ones kept here are:
//   -h/--help, -q/--quiet and -v/--verbose on every subcommand (kCommonOptions);
//   -o/--output for what a subcommand writes, --device for the sound device;
//   an old name kept for a release as a hidden alias that warns (Option::alias_of);
//   one style of usage error (usage_error).
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace showtool {

// An option that a subcommand takes: its long name (without "--"), its one-letter
// name or 0, and whether a value follows it. An old name that stays for a release
// names the option it now is in alias_of: it is given as that one, with a warning,
// and --help does not list it.
struct Option {
    const char* name;
    char letter = 0;
    bool takes_value = false;
    const char* alias_of = nullptr;
};

// What every subcommand takes besides its own options.
inline constexpr Option kCommonOptions[] = {{"help", 'h'}, {"quiet", 'q'}, {"verbose", 'v'}};

struct GivenOption {
    std::string name;    // the long name of its Option (for an alias, of the one it is)
    std::string spelled; // as the user wrote it, "--output" or "-o", for messages
    std::string value;
};

enum class Verbosity { Quiet, Normal, Verbose };

struct CommandLine {
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> operands;
    // "--out is now -o/--output ...", one for each old name given; the subcommand
    // says them (Messages::warnings).
    std::vector<std::string> warnings;

    bool has(const std::string& name) const;
    // The option as last given, or nullptr.
    const GivenOption* last(const std::string& name) const;
    // The last value given for the option, or `otherwise`.
    std::string value(const std::string& name, const std::string& otherwise = {}) const;
    // -q and -v, the last given winning.
    Verbosity verbosity() const;
};

// A command line that the subcommand cannot take. what() says why, ready to stand
// behind "showtool SUBCOMMAND: "; the status is 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
constexpr int kUsageStatus = 2;

// The one style of usage error, on standard error:
//   showtool SUBCOMMAND: why
//   Try 'showtool SUBCOMMAND --help' for more.
// Gives back kUsageStatus.
int usage_error(const char* subcommand, const std::string& why);

// A UsageError where `output` is "-" and standard output is a terminal, which bytes
// such as `what` ("a song") would only garble.
void refuse_terminal_output(const std::string& output, const std::string& what);

// The subcommand's options and kCommonOptions.
CommandLine parse_command_line(const std::vector<std::string>& args,
                               std::span<const Option> options);

// A whole number from low to high, or a UsageError that begins with `what`:
//   --row: '17x' is not a number      --row: 165 is outside 166 to 179
long number_in_range(const std::string& what, const std::string& text, long low, long high);
long number_value(const GivenOption& option, long low, long high);

} // namespace showtool
