#!/usr/bin/env bash
# Installs the dependencies, builds the system and runs every test: first a
# normal build, then an optimised Release build (what users build), then the
# same tests under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"

bash scripts/install_deps.sh

jobs=$(nproc 2>/dev/null || echo 2)

run_build() {
    local dir=$1 type=$2; shift 2
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" "$@"
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

run_build build RelWithDebInfo
run_build build-release Release
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_build build-asan RelWithDebInfo -DSELA_SANITIZE=ON
echo "All tests passed."
