// showtool: one command with subcommands. Each subcommand is a function over its
// arguments (without "showtool" and the subcommand's name) that returns the status.
#pragma once

#include <string>
#include <vector>

namespace showtool {

using Args = std::vector<std::string>;

int run(const Args& args); // args[0] is the subcommand
void usage();

} // namespace showtool
