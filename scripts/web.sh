#!/bin/sh
# Builds the show's web page: the core in WebAssembly with Debian's emscripten, and
# the page around it, as a static site in build-web/ (index.html, its scripts and the
# .wasm; nothing is fetched from elsewhere when it runs).
#   sh scripts/web.sh               build the site
#   sh scripts/web.sh --for-tests   the same, and install what the browser tests
#                                   need as well (chromium, node); the tests run in
#                                   scripts/test.sh
# Debian's packages come in through scripts/setup.sh: apt-get as root, else the one
# line to run.
set -e
cd "$(dirname "$0")/.."
case $1 in
"") sh scripts/setup.sh web ;;
--for-tests) sh scripts/setup.sh web-tests ;;
*)
    echo "usage: sh scripts/web.sh [--for-tests]" >&2
    exit 2
    ;;
esac
# Debian's emcc runs its JavaScript tools with the node on PATH; where that node is
# not Debian's, it does not look in Debian's folder for their modules (acorn).
if [ -d /usr/share/nodejs ]; then
    NODE_PATH="/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}"
    export NODE_PATH
fi
emcmake cmake -S . -B build-web-cmake -DCMAKE_BUILD_TYPE=Release -DMUSICSHOW_WERROR=ON >/dev/null
cmake --build build-web-cmake -j"$(nproc)"
echo "site: $(pwd)/build-web (try: cd build-web && python3 -m http.server)"
