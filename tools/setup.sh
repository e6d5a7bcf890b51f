#!/usr/bin/env bash
# Installs what is missing, builds, and then starts the program ("run") or runs every test ("test"),
# or builds with AddressSanitizer and UBSan in build-asan and runs every test there ("sanitize").
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-run}"

packages=(cmake ninja-build g++ pkg-config qt6-base-dev qt6-svg-dev libx11-dev libsqlite3-dev libcurl4-openssl-dev libgtest-dev libxml2-dev
          libpsl-dev libarchive-dev zlib1g-dev sqlite3 fonts-dejavu-core clang libclang-rt-14-dev
          qt6-charts-dev libqt6opengl6-dev
          # The tests' own world: an X server with a window manager, a real web server with TLS, the
          # validators of the desktop files and a PDF reader for the report.
          xvfb openbox x11-utils xdotool nginx openssl desktop-file-utils appstream poppler-utils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

build=build
werror=OFF
sanitize=OFF
[ "${CI:-}" = "true" ] && werror=ON
if [ "$mode" = "sanitize" ]; then
    # The whole suite under AddressSanitizer and UBSan, in a build folder of its own.
    build=build-asan
    sanitize=ON
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_WERROR="$werror" \
    -DVANTOREL_SANITIZE="$sanitize"
cmake --build "$build" --parallel 2

case "$mode" in
run) exec "$build/bin/vantorel" ;;
test)
    # The fuzz target is built (not run) so that it keeps compiling; it needs clang, in a folder of its own.
    CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTOREL_FUZZ=ON \
        -DVANTOREL_BUILD_TESTS=OFF -DVANTOREL_WERROR="$werror"
    cmake --build build-fuzz --target fuzz_import --parallel 2
    # The Debian package is made as a user would make it, and a test checks what it holds.
    rm -f "$build"/vantorel_*.deb
    (cd "$build" && cpack -G DEB)
    cd "$build" && VANTOREL_REQUIRE_DEB=1 QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel 2 --timeout 300
    ;;
sanitize) cd "$build" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel 2 --timeout 300 ;;
*) echo "usage: $0 run|test|sanitize" >&2; exit 2 ;;
esac
