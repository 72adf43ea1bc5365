// showtool: one command with subcommands. Each subcommand is a function over its
// arguments (without "showtool" and the subcommand's name) that returns the status.
#pragma once

#include <string>
#include <vector>

namespace showtool {

using Args = std::vector<std::string>;

int run(const Args& args); // args[0] is the subcommand
void usage();

// Subcommands.
int demo_main(const Args& args);                             // demo.cpp: a starter kit
int info_main(const Args& args);                             // info.cpp: a song or a show
int info_song(const std::string& path, const Args& options); // info_song.cpp
int info_show(const std::string& path, const Args& options); // info_show.cpp
int pack_main(const Args& args);                             // pack.cpp
int render_main(const Args& args);                           // render.cpp

} // namespace showtool
