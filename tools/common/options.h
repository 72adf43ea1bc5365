// The command line of every subcommand, read in GNU style:
//   --name value   --name=value   -n value   -nvalue   -hf (short flags together)
// options before, between and after the operands, "--" ending the options, and a
// lone "-" taken as an operand.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace showtool {

// An option that a subcommand takes: its long name (without "--"), its one-letter
// name or 0, and whether a value follows it.
struct Option {
    const char* name;
    char letter = 0;
    bool takes_value = false;
};

struct GivenOption {
    std::string name;    // the long name of its Option
    std::string spelled; // as the user wrote it, "--output" or "-o", for messages
    std::string value;
};

struct CommandLine {
    std::vector<GivenOption> options; // in the order given
    std::vector<std::string> operands;

    bool has(const std::string& name) const;
    // The option as last given, or nullptr.
    const GivenOption* last(const std::string& name) const;
    // The last value given for the option, or `otherwise`.
    std::string value(const std::string& name, const std::string& otherwise = {}) const;
};

// A command line that the subcommand cannot take. what() says why, ready to stand
// behind "showtool SUBCOMMAND: "; the status is 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
constexpr int kUsageStatus = 2;

CommandLine parse_command_line(const std::vector<std::string>& args,
                               std::span<const Option> options);

// A whole number from low to high, or a UsageError that begins with `what`:
//   --row: '17x' is not a number      --row: 165 is outside 166 to 179
long number_in_range(const std::string& what, const std::string& text, long low, long high);
long number_value(const GivenOption& option, long low, long high);

} // namespace showtool
