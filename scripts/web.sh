#!/bin/sh
# Builds the show's web page: the core in WebAssembly with Debian's emscripten, and
# the page around it, as a static site in build-web/ (index.html, its scripts and the
# .wasm; nothing is fetched from elsewhere when it runs).
#   sh scripts/web.sh               build the site
#   sh scripts/web.sh --for-tests   the same, and install what the browser tests
#                                   need as well (chromium, node); the tests run in
#                                   scripts/test.sh
# Debian's packages come in as scripts/setup.sh brings them: apt-get as root, else
# the one line to run.
set -e
cd "$(dirname "$0")/.."
packages="emscripten cmake make"
case $1 in
"") ;;
--for-tests) packages="$packages chromium nodejs" ;;
*)
    echo "usage: sh scripts/web.sh [--for-tests]" >&2
    exit 2
    ;;
esac
missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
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
fi
# Debian's emcc runs its JavaScript tools with the node on PATH; where that node is
# not Debian's, it does not look in Debian's folder for their modules (acorn).
if [ -d /usr/share/nodejs ]; then
    NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
    export NODE_PATH
fi
emcmake cmake -S . -B build-web-cmake -DCMAKE_BUILD_TYPE=Release -DMUSICSHOW_WERROR=ON >/dev/null
cmake --build build-web-cmake -j"$(nproc)"
echo "site: $(pwd)/build-web (try: cd build-web && python3 -m http.server)"
