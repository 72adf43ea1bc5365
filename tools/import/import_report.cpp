/*
 * Words an ImportReport as lines on standard error. say_report picks the lines and their order,
 * say_tally folds one map of counts into a single line, and both print through say, which puts the
 * subcommand and the module's name in front.
 */
#include "import/import_report.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace showtool::import {

namespace {

std::string minutes(double s) {
    char t[32];
    // Rounding to tenths comes before the split, so the seconds never show as 60: 59.96 s becomes
    // 600 tenths and prints as 1:00.0.
    const long tenths = std::lround(s * 10);
    std::snprintf(t, sizeof t, "%ld:%02ld.%ld", tenths / 600, tenths / 10 % 60, tenths % 10);
    return t;
}

// Three of "vibrato" and two of "tremor" read "5 dropped: 2 tremor; 3 vibrato" when `what` is
// "dropped", in the map's alphabetical order. An empty tally prints nothing.
void say_tally(const char* subcommand, const std::string& name, const char* what,
               const std::map<std::string, unsigned>& t) {
    if (t.empty()) return;
    unsigned total = 0;
    std::string list;
    for (const auto& [k, n] : t) {
        total += n;
        list += (list.empty() ? "" : "; ") + std::to_string(n) + " " + k;
    }
    say(subcommand, name, std::to_string(total) + " " + what + ": " + list);
}

} // namespace

void say(const char* subcommand, const std::string& name, const std::string& line) {
    std::fprintf(stderr, "showtool %s: %s: %s\n", subcommand, name.c_str(), line.c_str());
}

void say_report(const char* subcommand, const std::string& name, const ImportReport& r, bool quiet,
                bool verbose) {
    for (const std::string& w : r.warnings) say(subcommand, name, "warning: " + w);
    if (quiet) return;
    say(subcommand, name, r.type + ", " + std::to_string(r.module_channels) + " channels");
    std::string kept, left;
    // Goes by the module's channels, so both lists are in its order, counted from 1 as --channels
    // takes them. channel_notes needs an entry for every module channel.
    for (int c = 0; c < r.module_channels; ++c) {
        bool in = false;
        for (int k : r.channels) in |= k == c;
        std::string& s = in ? kept : left;
        s += (s.empty() ? "" : ", ") + std::to_string(c + 1) + " (" +
             std::to_string(r.channel_notes[std::size_t(c)]) + " notes)";
    }
    say(subcommand, name,
        "channels kept: " + kept + "; left out: " + (left.empty() ? "none" : left));
    say(subcommand, name,
        "length " + minutes(r.show_seconds) + " in the show, " + minutes(r.module_seconds) +
            " in the module (as libxmp times it)" +
            (r.loops ? "" : "; the show comes round at its end to the start"));
    say_tally(subcommand, name, "effects and features dropped", r.tally.dropped);
    say_tally(subcommand, name, "approximated", r.tally.approximated);
    // say_tally is silent for an empty map, so a conversion without losses is stated here.
    if (r.tally.dropped.empty() && r.tally.approximated.empty())
        say(subcommand, name, "nothing dropped or approximated");
    if (verbose) {
        char s[160];
        std::snprintf(s, sizeof s,
                      "%u samples (%u resampled), %u patterns, %u order entries; notes "
                      "%+.1f cents from the module's pitch on average",
                      r.samples, r.resampled, r.patterns, r.entries, r.mean_cents);
        say(subcommand, name, s);
    }
}

} // namespace showtool::import
