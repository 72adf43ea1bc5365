#!/bin/sh
# Builds musicshow and runs the show.
set -e
cd "$(dirname "$0")/.."
sh scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target musicshow showtool
exec build/musicshow "$@"
