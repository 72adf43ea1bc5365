#!/bin/sh
# Installs the Debian packages that building (and, with "test", testing; with "clang",
# building with clang; with "bench", the player the benchmarks compare with; with
# "fuzz", the fuzz targets; with "web" and "web-tests", the web page alone, and with
# what its browser tests need) needs.
# As root it runs apt-get; otherwise it prints the one line to run and stops.
set -e
packages="cmake g++ make pkg-config libsdl2-dev libpulse-dev libpng-dev zlib1g-dev libgif-dev libimagequant-dev libsndfile1-dev libxmp-dev libsamplerate0-dev libgtest-dev libbenchmark-dev"
if [ "$1" = "test" ]; then
    # bench/pulse.sh plays through PulseAudio and through PipeWire's pulse server, the
    # latter with its session manager on a private session bus.
    packages="$packages xvfb xdotool ffmpeg pulseaudio pulseaudio-utils"
    packages="$packages pipewire pipewire-pulse wireplumber dbus-daemon dbus-bin"
fi
# bench/import_likeness.sh compares imported songs with xmp's rendering; bench/pulse.sh
# plays beside xmp and openmpt123; bench/play_status_cpu.sh beside xmp, in script(1)'s
# pseudo-terminal, timed by python3.
if [ "$1" = "bench" ]; then
    packages="$packages xmp openmpt123 pulseaudio pulseaudio-utils bsdutils python3"
fi
if [ "$1" = "clang" ]; then
    packages="$packages clang"
fi
if [ "$1" = "fuzz" ]; then
    packages="$packages clang-14 libclang-rt-14-dev"
fi
# The web page is a build of its own: none of the native libraries.
if [ "$1" = "web" ]; then
    # binaryen's wasm-dis and python3 for the check of the module's Asyncify list.
    packages="emscripten binaryen python3 cmake make"
fi
if [ "$1" = "web-tests" ]; then
    packages="emscripten binaryen python3 cmake make chromium nodejs"
fi
missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q >/dev/null
    # shellcheck disable=SC2086
    apt-get install -y -q $missing >/dev/null
else
    echo "Missing packages. Run this, then try again:" >&2
    echo "  sudo apt-get install$missing" >&2
    exit 1
fi
