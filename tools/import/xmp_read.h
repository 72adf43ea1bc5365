// A module file read through libxmp into import's own types.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>

#include "import/module_model.h"

namespace showtool::import {

// A module that libxmp does not load. what() is libxmp's reason in one line, ready to
// stand behind "showtool import: NAME: ".
struct ModuleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Module read_module(std::span<const uint8_t> file);

} // namespace showtool::import
