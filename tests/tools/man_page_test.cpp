// The manual page: clean under groff's warnings, and naming every subcommand and every
// option that a subcommand's --help names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

const fs::path kPage = fs::path(MUSICSHOW_SOURCE_DIR) / "docs" / "showtool.1";

std::string page_text() {
    const ts::Bytes bytes = ts::read_file(kPage.string());
    return std::string(bytes.begin(), bytes.end());
}

TEST(ManPage, GroffFindsNothingToWarnOf) {
    if (std::system("groff --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no groff";
    for (const char* page : {"showtool.1", "musicshow.1"}) {
        SCOPED_TRACE(page);
        ts::ScratchDir dir;
        // -ww turns on every warning and -z drops the formatted page. The exit status alone is not
        // enough, since groff can warn on standard error and still end with 0; that text must be
        // empty as well.
        const std::string command = "groff -ww -z -man '" +
                                    (fs::path(MUSICSHOW_SOURCE_DIR) / "docs" / page).string() +
                                    "' 2>'" + dir.file("said") + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        const ts::Bytes said = ts::read_file(dir.file("said"));
        EXPECT_EQ(std::string(said.begin(), said.end()), "");
    }
}

// The page spells an option as \-\-name (or \-x).
TEST(ManPage, NamesEverySubcommandAndEveryOption) {
    const std::string page = page_text();
    const ts::Ran list = ts::run_showtool({"--help"});
    ASSERT_EQ(list.status, 0);
    // A name counts when exactly two spaces indent it, so lines indented deeper are passed over.
    const std::regex subcommand_line("\n  ([a-z]+) +");
    std::set<std::string> subcommands;
    for (std::sregex_iterator m(list.out.begin(), list.out.end(), subcommand_line), end; m != end;
         ++m)
        subcommands.insert((*m)[1]);
    // Guards the loop below: if the listing's layout changed and nothing matched, the loop would
    // check nothing and pass.
    ASSERT_GE(subcommands.size(), 9u) << list.out;
    // The character before an option must be neither a lower-case letter nor a hyphen, so a hyphen
    // inside a word starts none. From "-o, --output" group 2 gives -o, then --output.
    const std::regex option("(^|[^a-z-])(--[a-z][a-z0-9-]*|-[a-z])\\b");
    for (const std::string& sub : subcommands) {
        SCOPED_TRACE(sub);
        EXPECT_NE(page.find(".BI \"" + sub + " "), std::string::npos) << "no entry for " << sub;
        const ts::Ran help = ts::run_showtool({sub, "--help"});
        if (help.out.rfind("usage: showtool " + sub, 0) != 0) continue; // play without SDL
        // The iterator refers into help.out, so the result must be a named object that outlives
        // the loop.
        for (std::sregex_iterator m(help.out.begin(), help.out.end(), option), end; m != end; ++m) {
            std::string spelled = (*m)[2];
            std::string in_page;
            // Each hyphen gets a backslash, so --output is searched for as \-\-output.
            for (char c : spelled) in_page += c == '-' ? std::string("\\-") : std::string(1, c);
            EXPECT_NE(page.find(in_page), std::string::npos) << spelled;
        }
    }
}

} // namespace
