#!/bin/sh
# Builds musicshow, showtool and the default show, and runs a show.
#   sh scripts/show.sh         the default show: build/show, which the build makes from
#                              the sources in demo/, run in build/ beside its song
#   sh scripts/show.sh SHOW    that show file instead, run from the current folder,
#                              where it looks for its song (without its run bit,
#                              through build/musicshow, which looks beside the file)
set -e
here=$(pwd)
cd "$(dirname "$0")/.."
sh scripts/setup.sh
# MUSICSHOW_SDL is named because a test build may have left it off in the cache.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICSHOW_SDL=ON -DMUSICSHOW_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)" --target musicshow showtool default_show

if [ $# -gt 0 ]; then
    show=$1
    shift
    player=$(pwd)/build/musicshow
    cd "$here"
    if [ ! -f "$show" ]; then
        echo "show.sh: no show file '$show'" >&2
        exit 2
    fi
    # A show that lost its run bit on the way (a download) plays through the player,
    # which looks for its song beside it.
    [ -x "$show" ] || exec "$player" "$show" "$@"
    case $show in
    */*) ;;
    *) show=./$show ;;
    esac
    exec "$show" "$@"
fi

# The show finds its song by name in the folder where it starts.
cd build
exec ./show
