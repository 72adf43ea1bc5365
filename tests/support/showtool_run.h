// Test helper: a showtool command run in the test's own process, with its status and
// what it wrote on standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "showtool.h"

namespace test_support {

struct Ran {
    int status = 0;
    std::string out, err;
};

// showtool ARGS, args[0] the subcommand.
inline Ran run_showtool(const showtool::Args& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = showtool::run(args);
    std::fflush(stdout);
    std::fflush(stderr);
    return Ran{status, testing::internal::GetCapturedStdout(),
               testing::internal::GetCapturedStderr()};
}

// showtool SUBCOMMAND ARGS.
inline Ran run_showtool(const char* subcommand, showtool::Args args) {
    args.insert(args.begin(), subcommand);
    return run_showtool(args);
}

} // namespace test_support
