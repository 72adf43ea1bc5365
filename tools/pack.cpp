#include <cstdio>

#include "showtool.h"

namespace showtool {

int pack_main(const Args&) {
    std::fprintf(stderr, "showtool: not built yet\n");
    return 1;
}

} // namespace showtool
