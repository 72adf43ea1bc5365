/*
 * Answers with a fixed message on stderr and returns 1.
 */
#include <cstdio>

#include "showtool.h"

namespace showtool {

int info_song(const std::string&, const Args&) {
    std::fprintf(stderr, "showtool: not built yet\n");
    return 1;
}

} // namespace showtool
