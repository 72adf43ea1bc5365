// Test helper: a showtool command run in the test's own process, with its status and
// what it wrote on standard output and standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "showtool.h"
#include "support/show_files.h"

namespace test_support {

struct Ran {
    int status = 0;
    std::string out, err;
};

// What `run` returns and writes on the standard streams while it runs.
template <class F> Ran run_captured(F&& run) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = run();
    std::fflush(stdout);
    std::fflush(stderr);
    return Ran{status, testing::internal::GetCapturedStdout(),
               testing::internal::GetCapturedStderr()};
}

// showtool ARGS, args[0] the subcommand.
inline Ran run_showtool(const showtool::Args& args) {
    return run_captured([&] { return showtool::run(args); });
}

// showtool SUBCOMMAND ARGS.
inline Ran run_showtool(const char* subcommand, showtool::Args args) {
    args.insert(args.begin(), subcommand);
    return run_showtool(args);
}

// The small show that many tests need: pack around small_picture_gif() and a stub player
// (both written into `dir`), with `extra` options; the song is pack's default name.
inline Ran pack_small_show(const ScratchDir& dir, const std::string& show,
                           showtool::Args extra = {}) {
    write_file(dir.file("player"), Bytes(3000, 0x90));
    write_file(dir.file("picture.gif"), small_picture_gif());
    showtool::Args args = {
        "--player", dir.file("player"), "--picture", dir.file("picture.gif"), "-o", show};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_showtool("pack", args);
}

} // namespace test_support
