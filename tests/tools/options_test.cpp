#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/options.h"
#include "showtool.h"
#include "support/showtool_run.h"

namespace {

using showtool::Args;

constexpr showtool::Option kOptions[] = {
    {"output", 'o', true}, {"speed", 0, true},         {"force", 'f'},
    {"all-colours"},       {"out", 0, true, "output"},
};

// A parse as one line: each option as NAME=VALUE (NAME for a flag), then | and the
// operands; or "error: " and the message.
std::string parsed(const Args& args) {
    try {
        const showtool::CommandLine line = showtool::parse_command_line(args, kOptions);
        std::string s;
        for (const auto& o : line.options) {
            bool takes_value = false;
            for (const auto& known : kOptions)
                if (o.name == known.name) takes_value = known.takes_value;
            if (o.spelled != "--" + o.name && o.spelled.size() > 2) s += "(" + o.spelled + ")";
            s += o.name + (takes_value ? "=" + o.value : "") + " ";
        }
        s += "|";
        for (const auto& operand : line.operands) s += " " + operand;
        return s;
    } catch (const showtool::UsageError& e) {
        return std::string("error: ") + e.what();
    }
}

TEST(Options, GnuForms) {
    struct Case {
        Args args;
        std::string gives;
    };
    const Case cases[] = {
        {{}, "|"},
        {{"--output", "a.wav"}, "output=a.wav |"},
        {{"--output=a.wav"}, "output=a.wav |"},
        {{"--output="}, "output= |"},
        {{"--output=x=y"}, "output=x=y |"},
        {{"-o", "a.wav"}, "output=a.wav |"},
        {{"-oa.wav"}, "output=a.wav |"},
        {{"-fh"}, "force help |"},
        {{"-fo", "a.wav"}, "force output=a.wav |"},
        {{"-foa.wav"}, "force output=a.wav |"},
        {{"-ohf"}, "output=hf |"},
        // A value is taken as it stands, even one that looks like an option.
        {{"--speed", "-5"}, "speed=-5 |"},
        {{"--speed=-5"}, "speed=-5 |"},
        {{"-o", "--force"}, "output=--force |"},
        // Operands before, between and after the options; "-" is one; "--" ends options.
        {{"in.gif", "--force", "more", "-o", "x"}, "force output=x | in.gif more"},
        {{"-"}, "| -"},
        {{"--force", "--", "--help", "-o"}, "force | --help -o"},
        {{"--", "--"}, "| --"},
        // In the order given; a repeated option is there twice.
        {{"-o", "a", "--output", "b", "--all-colours"}, "output=a output=b all-colours |"},
        // Every subcommand's own: help, quiet, verbose.
        {{"-qv", "--help", "--quiet"}, "quiet verbose help quiet |"},
        // An old name is given as the option it now is.
        {{"--out", "d"}, "(--out)output=d |"},
        {{"--out=d", "-o", "e"}, "(--out)output=d output=e |"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += "'" + a + "' ";
        EXPECT_EQ(parsed(c.args), c.gives) << line;
    }
}

TEST(Options, UsageErrors) {
    struct Case {
        Args args;
        std::string says;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--bogus=1"}, "unknown option '--bogus'"},
        {{"--forc"}, "unknown option '--forc'"},
        {{"-x"}, "unknown option '-x'"},
        {{"-fx"}, "unknown option '-x'"},
        {{"--output"}, "--output needs a value"},
        {{"a", "-o"}, "-o needs a value"},
        {{"-fo"}, "-o needs a value"},
        {{"--force=yes"}, "--force takes no value"},
        {{"--help=1"}, "--help takes no value"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.args), "error: " + c.says) << c.args[0];
}

// An old name says the new one; the verbosity is the last -q or -v given.
TEST(Options, OldNamesWarnAndTheLastVerbosityCounts) {
    const auto line = showtool::parse_command_line({"--out", "d", "-q", "--verbose"}, kOptions);
    EXPECT_EQ(line.value("output"), "d");
    EXPECT_EQ(line.warnings, std::vector<std::string>{
                                 "--out is now -o/--output; the old name goes in a later release"});
    EXPECT_EQ(line.verbosity(), showtool::Verbosity::Verbose);
    EXPECT_EQ(showtool::parse_command_line({"-v", "-q"}, kOptions).verbosity(),
              showtool::Verbosity::Quiet);
    EXPECT_EQ(showtool::parse_command_line({}, kOptions).verbosity(), showtool::Verbosity::Normal);
    EXPECT_TRUE(showtool::parse_command_line({"-o", "x"}, kOptions).warnings.empty());
}

TEST(Options, LastValueAndNumbers) {
    const auto line =
        showtool::parse_command_line({"-o", "a", "--speed=12", "--output", "b"}, kOptions);
    EXPECT_EQ(line.value("output"), "b");
    EXPECT_EQ(line.value("missing", "default"), "default");
    EXPECT_TRUE(line.has("speed"));
    EXPECT_FALSE(line.has("force"));
    ASSERT_NE(line.last("speed"), nullptr);
    EXPECT_EQ(showtool::number_value(*line.last("speed"), 10, 20), 12);

    struct Case {
        std::string text;
        std::string says; // empty: taken
    };
    const Case cases[] = {
        {"10", ""},
        {"20", ""},
        {"-3", "--speed: -3 is outside 10 to 20"},
        {"21", "--speed: 21 is outside 10 to 20"},
        {"", "--speed: '' is not a number"},
        {"1x", "--speed: '1x' is not a number"},
        {" 12", "--speed: ' 12' is not a number"},
        {"+12", "--speed: '+12' is not a number"},
        {"99999999999999999999", "--speed: '99999999999999999999' is not a number"},
    };
    for (const Case& c : cases) {
        try {
            const long v = showtool::number_in_range("--speed", c.text, 10, 20);
            EXPECT_EQ(c.says, "") << c.text;
            EXPECT_EQ(std::to_string(v), c.text);
        } catch (const showtool::UsageError& e) {
            EXPECT_EQ(e.what(), c.says) << c.text;
        }
    }
}

using Outcome = test_support::Ran;

Outcome showtool_run(const Args& args) {
    return test_support::run_showtool(args);
}

// The command itself: usage errors on standard error with status 2; help and the
// version on standard output.
TEST(Showtool, HelpVersionAndUsageErrors) {
    Outcome bare = showtool_run({});
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, "showtool: name a subcommand\nTry 'showtool --help' for more.\n");

    Outcome version = showtool_run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("showtool ") + MUSICSHOW_VERSION + "\n");

    for (const Args& help : {Args{"--help"}, Args{"-h"}, Args{"help"}}) {
        Outcome r = showtool_run(help);
        EXPECT_EQ(r.status, 0) << help[0];
        EXPECT_EQ(r.out.rfind("usage: showtool SUBCOMMAND", 0), 0u) << help[0];
        EXPECT_EQ(r.err, "");
    }
    for (const Args& wrong : {Args{"pak"}, Args{"--verbose"}}) {
        Outcome r = showtool_run(wrong);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("'" + wrong[0] + "'"), std::string::npos) << r.err;
    }

    // Every subcommand: --help on standard output, anywhere on the line, telling of
    // -q, -v and -h; a bare call or an unknown option a usage error in one style, its
    // reason and then where to read more.
    // A showtool built without the SDL host has a play that only says so.
    const bool play_built =
        showtool_run({"play", "--help"}).out.rfind("usage: showtool play", 0) == 0;
    const char* subcommands[] = {"compose", "demo", "info", "pack", "render",
                                 "unpack",  "web",  "play", "help"};
    for (const char* sub : subcommands) {
        SCOPED_TRACE(sub);
        if (std::string(sub) == "play" && !play_built) continue;
        const std::string more = std::string("\nTry 'showtool ") + sub + " --help' for more.\n";
        if (std::string(sub) != "help") {
            for (const Args& help :
                 {Args{sub, "--help"}, Args{sub, "x", "-h"}, Args{"help", sub}}) {
                Outcome r = showtool_run(help);
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(r.out.rfind(std::string("usage: showtool ") + sub, 0), 0u) << r.out;
                EXPECT_EQ(r.err, "");
                for (const char* option : {"-q, --quiet", "-v, --verbose", "-h, --help"})
                    EXPECT_NE(r.out.find(option), std::string::npos) << option;
            }
            Outcome none = showtool_run({sub});
            EXPECT_EQ(none.status, 2);
            EXPECT_EQ(none.out, "");
            EXPECT_EQ(none.err.rfind(std::string("showtool ") + sub + ": ", 0), 0u) << none.err;
            EXPECT_TRUE(none.err.ends_with(more)) << none.err;
            EXPECT_EQ(std::count(none.err.begin(), none.err.end(), '\n'), 2) << none.err;
        }
        Outcome bogus = showtool_run({sub, "--bogus"});
        EXPECT_EQ(bogus.status, 2);
        EXPECT_EQ(bogus.out, "");
        EXPECT_EQ(bogus.err, std::string("showtool ") + sub + ": unknown option '--bogus'" + more);
    }
}

} // namespace
