#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/options.h"
#include "showtool.h"
#include "support/showtool_run.h"

namespace {

using showtool::Args;

constexpr showtool::Option kOptions[] = {
    {"output", 'o', true}, {"speed", 0, true}, {"force", 'f'}, {"help", 'h'}, {"all-colours"},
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
        {{"--bogus"}, "unknown option '--bogus' (see --help)"},
        {{"--bogus=1"}, "unknown option '--bogus' (see --help)"},
        {{"--forc"}, "unknown option '--forc' (see --help)"},
        {{"-x"}, "unknown option '-x' (see --help)"},
        {{"-fx"}, "unknown option '-x' (see --help)"},
        {{"--output"}, "--output needs a value (see --help)"},
        {{"a", "-o"}, "-o needs a value (see --help)"},
        {{"-fo"}, "-o needs a value (see --help)"},
        {{"--force=yes"}, "--force takes no value (see --help)"},
        {{"--help=1"}, "--help takes no value (see --help)"},
    };
    for (const Case& c : cases) EXPECT_EQ(parsed(c.args), "error: " + c.says) << c.args[0];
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
    EXPECT_EQ(bare.err.rfind("usage: showtool SUBCOMMAND", 0), 0u) << bare.err;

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

    // Every subcommand: --help on standard output, anywhere on the line; a bare call or
    // an unknown option a usage error.
    for (const char* sub : {"demo", "info", "pack", "render"}) {
        SCOPED_TRACE(sub);
        for (const Args& help : {Args{sub, "--help"}, Args{sub, "x", "-h"}, Args{"help", sub}}) {
            Outcome r = showtool_run(help);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out.rfind(std::string("usage: showtool ") + sub, 0), 0u) << r.out;
            EXPECT_EQ(r.err, "");
        }
        Outcome none = showtool_run({sub});
        EXPECT_EQ(none.status, 2);
        EXPECT_EQ(none.out, "");
        EXPECT_FALSE(none.err.empty());
        Outcome bogus = showtool_run({sub, "--bogus"});
        EXPECT_EQ(bogus.status, 2);
        EXPECT_EQ(bogus.out, "");
        EXPECT_EQ(bogus.err,
                  std::string("showtool ") + sub + ": unknown option '--bogus' (see --help)\n");
    }
}

} // namespace
