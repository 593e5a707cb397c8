#!/usr/bin/env bash
# Whole-run benchmark: times a reference run and a perturbed run of SELA_PERT
# over generated demo workspaces of growing size (observation files x
# channels to calibrate), and the bare netCDF and text I/O of the same run
# (io_floor) over the same files, and prints a table of seconds per run, per
# observation file and the ratio of each run to the I/O floor.
#
#   bench/run_bench.sh [--no-build] [--repeat N] [BUILD_DIR [FILE_COUNTS [CHANNEL_COUNTS]]]
#
# Defaults: BUILD_DIR build, FILE_COUNTS "10 100 1000", CHANNEL_COUNTS "4 16".
# Without --no-build the build directory is configured and built first.
# --repeat N times each run and each I/O pass N times and keeps the fastest,
# which steadies the figures on a busy machine (default 1).
# Workspaces are written under $SELA_BENCH_DIR (default: a new temporary
# folder) and removed as soon as they have been timed. The largest default
# workspace takes about 0.7 GB.
set -euo pipefail
cd "$(dirname "$0")/.."

build_first=1
repeat=1
while [ $# -gt 0 ]; do
    case $1 in
    --no-build) build_first=0; shift ;;
    --repeat)
        repeat=${2:-}
        [[ $repeat =~ ^[1-9][0-9]*$ ]] || { echo "run_bench.sh: --repeat needs a positive whole number" >&2; exit 1; }
        shift 2 ;;
    *) break ;;
    esac
done
build=${1:-build}
file_counts=${2:-10 100 1000}
channel_counts=${3:-4 16}
sat=ZEPH7

if [ "$build_first" = 1 ]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
fi
tool=$build/tools/make_demo_workspace
driver=$build/SELA_PERT.exe
app=$build/SELA_issuefour32.exe
floor=$build/bench/io_floor
for exe in "$tool" "$driver" "$app" "$floor"; do
    [ -x "$exe" ] || { echo "run_bench.sh: $exe not built" >&2; exit 1; }
done

if [ -n "${SELA_BENCH_DIR:-}" ]; then
    work=$SELA_BENCH_DIR
    mkdir -p "$work"
    trap 'rm -rf "$work"/ws_*' EXIT
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/sela_bench_XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi

now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }'; }
per() { awk -v a="$1" -v n="$2" 'BEGIN { printf "%.4f", a / n }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }

# Times one driver run in the workspace, $repeat times; prints the fastest
# run's seconds.
time_run() {
    local ws=$1 log=$2; shift 2
    local t0 t1 best="" i
    for ((i = 0; i < repeat; i++)); do
        t0=$(now)
        if ! (cd "$ws" && ./SELA_PERT.exe "$@") >"$log" 2>&1; then
            echo "run_bench.sh: run '$*' failed in $ws; its last lines:" >&2
            tail -n 20 "$log" >&2
            exit 1
        fi
        t1=$(now)
        best=$(smaller "$(seconds "$t0" "$t1")" "$best")
    done
    echo "$best"
}

# Times the I/O floor over the workspace, $repeat times; prints the fastest.
time_floor() {
    local ws=$1 out d a best="" i
    for ((i = 0; i < repeat; i++)); do
        out=$("$floor" "$ws" "$sat") || { echo "run_bench.sh: io_floor failed in $ws" >&2; exit 1; }
        read -r d a <<<"$out"
        best=$(smaller "$(awk -v d="$d" -v a="$a" 'BEGIN { printf "%.3f", d + a }')" "$best")
    done
    echo "$best"
}

rows=()
for files in $file_counts; do
    for chans in $channel_counts; do
        ws=$work/ws_${files}_${chans}
        rm -rf "$ws"
        "$tool" --files "$files" --channels "$chans" --driver "$driver" --app "$app" "$ws" >/dev/null
        ref=$(time_run "$ws" "$work/ref_${files}_${chans}.log" "$sat" SAT_POS 500 -1)
        pert=$(time_run "$ws" "$work/pert_${files}_${chans}.log" "$sat" SAT_POS 500 1)
        io=$(time_floor "$ws")
        rows+=("$(printf '%6s %6s %9s %10s %9s %10s %9s %10s %10s' "$files" "$chans" \
            "$ref" "$(per "$ref" "$files")" "$pert" "$(per "$pert" "$files")" \
            "$io" "$(ratio "$ref" "$io")" "$(ratio "$pert" "$io")")")
        rm -rf "$ws"
    done
done

echo "Whole-run timing (seconds, fastest of $repeat; reference run: SAT_POS 500 -1, perturbed run:"
echo "SAT_POS 500 1; I/O floor: the same files read and written once by io_floor)"
printf '%6s %6s %9s %10s %9s %10s %9s %10s %10s\n' files chans "ref s" "ref s/file" "pert s" \
    "pert s/file" "I/O s" "ref/I/O" "pert/I/O"
printf '%s\n' "${rows[@]}"
