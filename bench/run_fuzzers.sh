#!/usr/bin/env bash
# Builds every libFuzzer target with clang (with the address and
# undefined-behaviour sanitizers) in a folder of its own and runs each for
# a while, printing each target's result. A benchmark-style run, not a
# test: CTest and CI do not run it.
#
#   bench/run_fuzzers.sh [seconds per target, default 60] [build folder, default build-fuzz]
#
# CC and CXX choose the compiler (default: clang and clang++, or clang-14).
# A crashing input is kept as <build folder>/fuzz/artifacts/<target>/crash-*;
# each target's corpus grows in <build folder>/fuzz/corpus/<target>.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=${2:-build-fuzz}
cc=${CC:-$(command -v clang || command -v clang-14)}
cxx=${CXX:-$(command -v clang++ || command -v clang++-14)}
if [ -z "$cc" ] || [ -z "$cxx" ]; then
    echo "run_fuzzers: clang is needed (sudo apt-get install clang)" >&2
    exit 2
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

echo "configuring $build with $cxx"
cmake -S . -B "$build" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRVA_FUZZ=ON -DRVA_SANITIZE=ON -DRVA_BUILD_TESTS=OFF -DRVA_BUILD_BENCHMARKS=OFF "${launcher[@]}" >/dev/null ||
    exit 1
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" --target fuzz_all >/dev/null || {
    echo "run_fuzzers: the build failed; run: cmake --build $build --target fuzz_all" >&2
    exit 1
}

targets=$(find "$build/fuzz" -maxdepth 1 -type f -executable -name "fuzz_*" -printf "%f\n" | sort)
failed=0
for target in $targets; do
    corpus="$build/fuzz/corpus/$target"
    artifacts="$build/fuzz/artifacts/$target"
    mkdir -p "$corpus" "$artifacts"
    log="$build/fuzz/$target.log"
    # Slots of 1060 bytes: inputs up to a few records long, tried at full
    # length from the start.
    "$build/fuzz/$target" -max_total_time="$seconds" -max_len=8192 -len_control=0 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1
    status=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$')
    coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    inputs=$(find "$corpus" -type f | wc -l)
    if [ "$status" -eq 0 ]; then
        printf '%-24s ok      %10s runs in %ss, coverage %s edges, corpus %s inputs\n' \
            "$target" "${runs:-?}" "$seconds" "${coverage:-?}" "$inputs"
    else
        failed=1
        printf '%-24s FAILED  exit %s after %s runs; see %s and %s\n' "$target" "$status" "${runs:-?}" "$log" \
            "$artifacts"
        grep -m 3 -E 'ERROR|SUMMARY|deadly signal' "$log" | sed 's/^/    /'
    fi
done
exit $failed
