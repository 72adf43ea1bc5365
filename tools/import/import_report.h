// What an import says on standard error: the module, the channels kept and left out,
// the lengths, and every effect or feature dropped or approximated, by name. import
// says it, and so do pack and play where they import a module on the fly.
#pragma once

#include <string>

#include "import/import.h"

namespace showtool::import {

// "showtool SUBCOMMAND: NAME: line" on standard error.
void say(const char* subcommand, const std::string& name, const std::string& line);

// The cuts to fit the layout, as warnings, always; the rest unless `quiet`, and with
// `verbose` also the samples, patterns, order entries and the notes' mean pitch.
void say_report(const char* subcommand, const std::string& name, const ImportReport& r, bool quiet,
                bool verbose);

} // namespace showtool::import
