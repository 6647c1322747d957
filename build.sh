#!/usr/bin/env bash
# One entry point for building, running and testing on Debian 12.
#   ./build.sh run    build and run the program on the analyzer simulator
#   ./build.sh test   build and run every test, then again under the
#                     address and undefined-behaviour sanitizers
# Both install the Debian packages that are missing (with sudo unless root).
set -euo pipefail
cd "$(dirname "$0")"

# Ninja and mold: the build schedules and links in a fraction of the time.
BUILD_PACKAGES=(cmake ninja-build mold g++ libgtest-dev libbenchmark-dev python3 binutils qt6-base-dev qt6-svg-dev)
# The tests also start the program under a real X server and look at it,
# run it under a German locale (built with localedef from `locales`), and
# switch Qt's accessibility on as a screen reader does (private headers).
# The remote control is tested with the clients labs use: PyVISA over
# pyvisa-py, and lxi-tools.
TEST_PACKAGES=(xvfb xauth x11-utils xdotool imagemagick poppler-utils locales qt6-base-private-dev
  python3-pyvisa python3-pyvisa-py lxi-tools)

install_missing() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

cpus() { nproc 2>/dev/null || echo 2; }

build() {  # build DIR [cmake options...]
    local dir=$1
    shift
    # A folder configured for another generator (an older build) starts over.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; then
        rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
    fi
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j"$(cpus)"
}

run() {
    install_missing "${BUILD_PACKAGES[@]}"
    build build
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
        echo "No display to show the program on. On a machine without one, run it" >&2
        echo "under a virtual X server (sudo apt-get install xvfb xauth):" >&2
        echo "    xvfb-run -a -s '-screen 0 1600x1000x24' ./build.sh run" >&2
        exit 1
    fi
    # The simulator stands in for the analyzer, at the real line rate, on
    # port 1 (unless RVA236_COM1 already names a device, e.g. a real one).
    if [ -z "${RVA236_COM1:-}" ]; then
        local link="$PWD/build/ttyRVA236"
        build/bin/rva236-sim --link "$link" >/dev/null &
        SIM_PID=$!
        trap 'kill $SIM_PID 2>/dev/null; wait $SIM_PID 2>/dev/null || true' EXIT
        trap 'exit 130' INT TERM
        for _ in $(seq 50); do [ -e "$link" ] && break; sleep 0.1; done
        export RVA236_COM1="$link"
        echo "Analyzer simulator on port 1 ($link)"
    fi
    build/bin/rvapanel
}

test_all() {
    install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
    # Two test processes per core: the tests spend most of their time waiting
    # on the line and the clock. Each test program runs as a few processes,
    # each a share of its tests (see tests/CMakeLists.txt).
    build build -DRVA_TEST_SHARDS=ON
    ctest --test-dir build -j"$(($(cpus) * 2))" --output-on-failure
    # Unoptimised: the sanitizers find the same faults, and the build takes
    # half the time. Line tables only (-g1): a sanitizer's report still
    # names file and line, and the build is a sixth quicker.
    build build-sanitize -DRVA_SANITIZE=ON -DRVA_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 -DRVA_TEST_SHARDS=ON
    ctest --test-dir build-sanitize -j"$(($(cpus) * 2))" --output-on-failure
}

case "${1:-}" in
    run) run ;;
    test) test_all ;;
    *)
        echo "usage: $0 run|test" >&2
        exit 2
        ;;
esac
