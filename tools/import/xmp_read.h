// A module file read through libxmp into import's own types.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "import/module_model.h"

namespace showtool::import {

// A module that libxmp does not load. what() is libxmp's reason in one line, ready to
// stand behind "showtool import: NAME: ".
struct ModuleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

Module read_module(std::span<const uint8_t> file);

// libxmp's name of the module's format, where it takes the file for a module it can
// load (it may still find the module damaged); empty where it takes it for none.
std::string module_type(std::span<const uint8_t> file);

} // namespace showtool::import
