#!/bin/sh
# Builds musicshow and showtool and runs a show.
#   sh scripts/show.sh         the starter show: showtool demo writes its files into
#                              build/demo (once; edit them there), packed anew each run
#   sh scripts/show.sh SHOW    that show file instead, run from the current folder,
#                              where it looks for its song
set -e
here=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
sh scripts/setup.sh
# MUSICSHOW_SDL is named because a test build may have left it off in the cache.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMUSICSHOW_SDL=ON >/dev/null
cmake --build build -j"$(nproc)" --target musicshow showtool

if [ $# -gt 0 ]; then
    show=$1
    shift
    cd "$here"
    if [ ! -f "$show" ] || [ ! -x "$show" ]; then
        echo "show.sh: '$show' is not an executable show file" >&2
        exit 2
    fi
    case $show in
    */*) ;;
    *) show=./$show ;;
    esac
    exec "$show" "$@"
fi

demo=build/demo
if [ ! -f "$demo/picture.gif" ] || [ ! -f "$demo/text.txt" ] || [ ! -f "$demo/demo.stm" ]; then
    # Refuses, and says why, if only some of the files are there.
    build/showtool demo "$demo"
fi
build/showtool pack --picture "$demo/picture.gif" --text-file "$demo/text.txt" \
    --song demo.stm --cycle 109-143 --cycle 237-255 --cycle 212-236 \
    --player "$root/build/musicshow" -o "$demo/show" >/dev/null
# The show finds its song by name in the folder where it starts.
cd "$demo"
exec ./show
