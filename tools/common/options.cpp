/*
 * Turns a subcommand's arguments into options, operands and warnings, and answers questions about
 * them. The parser makes one pass from left to right, looks options up in the subcommand's table
 * and then in the common one, and renames aliases as it goes, so that later lookups need only the
 * current name. What it cannot take leaves as a UsageError. Repeated options are all kept, and the
 * lookups walk backwards so that the last one wins.
 */
#include "common/options.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>

namespace showtool {

namespace {

const Option* find_long(std::span<const Option> options, const std::string& name) {
    // The subcommand's table comes first, so its own entry wins over a common one of the same
    // name.
    for (std::span<const Option> set : {options, std::span<const Option>(kCommonOptions)})
        for (const Option& o : set)
            if (o.name == name) return &o;
    return nullptr;
}

const Option* find_letter(std::span<const Option> options, char letter) {
    for (std::span<const Option> set : {options, std::span<const Option>(kCommonOptions)})
        for (const Option& o : set)
            if (o.letter != 0 && o.letter == letter) return &o;
    return nullptr;
}

[[noreturn]] void refuse(const std::string& why) {
    throw UsageError(why);
}

// The option as it is now, for an old name; a warning says the new one.
GivenOption given_as(const Option& o, std::span<const Option> options, const std::string& spelled,
                     std::vector<std::string>& warnings) {
    // The value stays empty here; the parser fills it in.
    if (!o.alias_of) return {o.name, spelled, {}};
    const Option* now = find_long(options, o.alias_of);
    std::string name = std::string("--") + o.alias_of;
    // An alias of output with the letter o is announced as -o/--output; without a letter, as the
    // long name alone.
    if (now && now->letter) name = std::string("-") + now->letter + "/" + name;
    warnings.push_back(spelled + " is now " + name + "; the old name goes in a later release");
    return {o.alias_of, spelled, {}};
}

} // namespace

bool CommandLine::has(const std::string& name) const {
    return last(name) != nullptr;
}

// The pointer goes into options and is good only while that vector is unchanged.
const GivenOption* CommandLine::last(const std::string& name) const {
    for (auto o = options.rbegin(); o != options.rend(); ++o)
        if (o->name == name) return &*o;
    return nullptr;
}

std::string CommandLine::value(const std::string& name, const std::string& otherwise) const {
    const GivenOption* o = last(name);
    // A flag that was given returns its empty value, not otherwise.
    return o ? o->value : otherwise;
}

Verbosity CommandLine::verbosity() const {
    for (auto o = options.rbegin(); o != options.rend(); ++o) {
        if (o->name == "quiet") return Verbosity::Quiet;
        if (o->name == "verbose") return Verbosity::Verbose;
    }
    return Verbosity::Normal;
}

int usage_error(const char* subcommand, const std::string& why) {
    std::fprintf(stderr, "showtool %s: %s\nTry 'showtool %s --help' for more.\n", subcommand,
                 why.c_str(), subcommand);
    return kUsageStatus;
}

void refuse_terminal_output(const std::string& output, const std::string& what) {
    if (output == "-" && ::isatty(STDOUT_FILENO))
        throw UsageError("will not write " + what + " to a terminal; name a file with -o");
}

CommandLine parse_command_line(const std::vector<std::string>& args,
                               std::span<const Option> options) {
    CommandLine line;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            line.operands.insert(line.operands.end(), args.begin() + std::ptrdiff_t(i) + 1,
                                 args.end());
            break;
        }
        // An empty word is an operand too, and the size test keeps arg[1] below within the word.
        if (arg.size() < 2 || arg[0] != '-') {
            line.operands.push_back(arg);
            continue;
        }
        if (arg[1] == '-') {
            const std::size_t equals = arg.find('=');
            // Without '=' the position is npos and substr takes the whole word. Only the first '='
            // splits: --output=a=b gives the value a=b.
            const std::string spelled = arg.substr(0, equals);
            const Option* o = find_long(options, spelled.substr(2));
            if (!o) refuse("unknown option '" + spelled + "'");
            GivenOption given = given_as(*o, options, spelled, line.warnings);
            if (!o->takes_value) {
                if (equals != std::string::npos) refuse(spelled + " takes no value");
            } else if (equals != std::string::npos) {
                given.value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken whatever it looks like, even "--", and ++i keeps it from
                // being read again.
                given.value = args[++i];
            } else {
                refuse(spelled + " needs a value");
            }
            line.options.push_back(std::move(given));
            continue;
        }
        // One or more letters: flags, up to the first that takes a value, which takes
        // the rest of the word or else the next one.
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const std::string spelled = std::string("-") + arg[k];
            const Option* o = find_letter(options, arg[k]);
            if (!o) refuse("unknown option '" + spelled + "'");
            GivenOption given = given_as(*o, options, spelled, line.warnings);
            if (o->takes_value) {
                if (k + 1 < arg.size())
                    given.value = arg.substr(k + 1);
                else if (i + 1 < args.size())
                    given.value = args[++i];
                else
                    refuse(spelled + " needs a value");
                line.options.push_back(std::move(given));
                // The value has used up the word: -qofile, where o takes a value, is -q and then
                // -o with file.
                break;
            }
            line.options.push_back(std::move(given));
        }
    }
    return line;
}

long number_in_range(const std::string& what, const std::string& text, long low, long high) {
    long v = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, v);
    // from_chars takes no leading space or plus sign, and a number too large for long comes back
    // as an error, so it too is 'not a number'. at != end catches trailing text such as the x of
    // 17x.
    if (text.empty() || error != std::errc() || at != end)
        throw UsageError(what + ": '" + text + "' is not a number");
    if (v < low || v > high)
        throw UsageError(what + ": " + text + " is outside " + std::to_string(low) + " to " +
                         std::to_string(high));
    return v;
}

long number_value(const GivenOption& option, long low, long high) {
    return number_in_range(option.spelled, option.value, low, high);
}

} // namespace showtool
