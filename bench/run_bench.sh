#!/usr/bin/env bash
# Whole-run benchmark: times a reference run and a perturbed run of SELA_PERT
# over generated demo workspaces of growing size (observation files x
# channels to calibrate), the stand-in application alone, and the bare netCDF
# and text I/O of the same run (io_floor: the driver's floor and the
# stand-in's floor, whose sum is the whole floor), and prints a table of
# seconds and of each program's time over its floor.
#
#   bench/run_bench.sh [--help] [--no-build] [--repeat N] [--imagette N] [--memory]
#                      [BUILD_DIR [FILE_COUNTS [CHANNEL_COUNTS]]]
#
# Defaults: BUILD_DIR build, FILE_COUNTS "100 1000", CHANNEL_COUNTS "4 16 64"
# (each a list of positive whole numbers, e.g. "10 100"). BUILD_DIR is taken
# from the source folder. --help prints this text.
# Without --no-build the build directory is configured and built first.
# --repeat N times every program N times and keeps the fastest of each, which
# steadies the figures on a busy machine (default 1). The programs take turns
# round by round (reference run, stand-in alone, perturbed run, both I/O
# passes; then again), so that a slow spell of the machine falls on all.
# --imagette N gives make_demo_workspace the imagette size (8 to 512; default
# its own, 40): the imagettes are most of the bytes read.
# --memory adds the peak memory of the reference run: the largest resident set
# of one process of the run (the driver or the application it starts, as
# /usr/bin/time -v reports it, or else getrusage of the children through
# python3; "-" when neither is there).
#
# The columns, per workspace:
#   ref s, pert s     reference run (SAT_POS 500 -1), perturbed run (SAT_POS 500 1)
#   drv-io, app-io    the driver's and the stand-in's I/O floor (io_floor --driver
#                     and --app); io s is their sum, the whole floor
#   ref/io, pert/io   each run over the whole floor
#   app s, app/io     ./SELA_issuefour32.exe ZEPH7 alone, run in the workspace
#                     with the links on the perturbation set after the reference
#                     run wrote the working copies, and over the stand-in's floor
#   drv s, drv/io     the driver alone, taken as the reference run minus the
#                     stand-in alone (so it carries the noise of both; near 0 or
#                     below on a busy machine), and over the driver's floor
#   peak MB           with --memory: the reference run's peak resident set
#
# Workspaces are written under $SELA_BENCH_DIR (default: a new temporary
# folder) and removed as soon as they have been timed. Each holds its files
# twice (unperturbed set and working copies); with the default imagette the
# largest default workspace (1000 files, 64 channels) takes about 2.5 GB, and
# the size grows with the square of --imagette.
set -euo pipefail
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$0")/.."

# The header comment above, without its comment marks.
usage() { awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$self"; }
fail() {
    echo "run_bench.sh: $*" >&2
    exit 1
}

build_first=1
repeat=1
imagette=()
memory=0
while [ $# -gt 0 ]; do
    case $1 in
    --no-build) build_first=0; shift ;;
    --repeat)
        repeat=${2:-}
        [[ $repeat =~ ^[1-9][0-9]*$ ]] || { echo "run_bench.sh: --repeat needs a positive whole number" >&2; exit 1; }
        shift 2 ;;
    --imagette)
        [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || { echo "run_bench.sh: --imagette needs a positive whole number" >&2; exit 1; }
        imagette=(--imagette "$2")
        shift 2 ;;
    --memory) memory=1; shift ;;
    -h | --help) usage; exit 0 ;;
    --) shift; break ;;
    -*) fail "unknown option $1 (see --help)" ;;
    *) break ;;
    esac
done
[ $# -le 3 ] || fail "too many arguments (see --help)"
build=${1:-build}
file_counts=${2:-100 1000}
channel_counts=${3:-4 16 64}
sat=ZEPH7
for list in FILE_COUNTS CHANNEL_COUNTS; do
    [ "$list" = FILE_COUNTS ] && counts=$file_counts || counts=$channel_counts
    [ -n "${counts// /}" ] || fail "$list must hold at least one positive whole number"
    for count in $counts; do
        [[ $count =~ ^[1-9][0-9]*$ ]] || fail "$list must be positive whole numbers, not '$count'"
    done
done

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
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a - b }'; }
plus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }
larger() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 > b + 0) ? a : b }'; }

# Runs a command and writes its peak resident set in kB into the file $1
# ("-" when it cannot be measured); the command's status is returned.
peak_rss() {
    local out=$1; shift
    if [ -x /usr/bin/time ]; then
        local status=0
        /usr/bin/time -v -o "$out.time" "$@" || status=$?
        awk -F': *' '/Maximum resident set size/ { print $2 }' "$out.time" >"$out"
        return "$status"
    elif command -v python3 >/dev/null; then
        python3 -c '
import resource, subprocess, sys
status = subprocess.call(sys.argv[2:])
open(sys.argv[1], "w").write("%d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(status)' "$out" "$@"
    else
        echo - >"$out"
        "$@"
    fi
}

# Times one driver run in the workspace; prints its seconds. With a third
# argument, the run's peak resident set (kB) goes into that file.
time_run() {
    local ws=$1 log=$2 rss=${3:-}
    shift 3
    local t0 t1 status=0
    t0=$(now)
    if [ -n "$rss" ]; then
        (cd "$ws" && peak_rss "$rss" ./SELA_PERT.exe "$@") >"$log" 2>&1 || status=$?
    else
        (cd "$ws" && ./SELA_PERT.exe "$@") >"$log" 2>&1 || status=$?
    fi
    t1=$(now)
    if [ "$status" != 0 ]; then
        echo "run_bench.sh: run '$*' failed in $ws; its last lines:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
    seconds "$t0" "$t1"
}

# Times the stand-in application alone in the workspace, with the links on
# the perturbation set (as the driver sets them); the links go back on the
# unperturbed set after. Prints its seconds.
time_app() {
    local ws=$1 log=$2 t0 t1 name status=0
    for name in data SRFs results; do ln -sfn "${name}_PERT" "$ws/$name"; done
    t0=$(now)
    (cd "$ws" && ./SELA_issuefour32.exe "$sat") >"$log" 2>&1 || status=$?
    t1=$(now)
    if [ "$status" != 0 ]; then
        echo "run_bench.sh: ./SELA_issuefour32.exe $sat failed in $ws; its last lines:" >&2
        tail -n 20 "$log" >&2
        exit 1
    fi
    for name in data SRFs results; do ln -sfn "${name}_SELA" "$ws/$name"; done
    seconds "$t0" "$t1"
}

# Times one io_floor pass (--driver or --app) over the workspace; prints its
# seconds.
time_floor() {
    local ws=$1 mode=$2 out
    out=$("$floor" "$mode" "$ws" "$sat") || { echo "run_bench.sh: io_floor $mode failed in $ws" >&2; exit 1; }
    awk -v s="$out" 'BEGIN { printf "%.3f", s }'
}

format='%6s %6s %8s %8s %8s %8s %8s %7s %7s %8s %7s %8s %7s'
heading=(files chans "ref s" "pert s" "drv-io" "app-io" "io s" "ref/io" "pert/io" "app s" "app/io" "drv s" "drv/io")
if [ "$memory" = 1 ]; then
    format="$format %8s"
    heading+=("peak MB")
fi
rows=()
for files in $file_counts; do
    for chans in $channel_counts; do
        ws=$work/ws_${files}_${chans}
        rm -rf "$ws"
        "$tool" --files "$files" --channels "$chans" "${imagette[@]}" --driver "$driver" --app "$app" "$ws" >/dev/null
        rss_file=""
        [ "$memory" = 0 ] || rss_file=$work/rss_${files}_${chans}
        # Round by round, each program once; the fastest of each is kept
        # (and the largest peak resident set of the reference runs).
        ref="" alone="" pert="" io_drv="" io_app="" rss=""
        for ((round = 0; round < repeat; round++)); do
            # One assignment per timing, so that a failed program stops the script.
            t=$(time_run "$ws" "$work/ref_${files}_${chans}.log" "$rss_file" "$sat" SAT_POS 500 -1)
            ref=$(smaller "$t" "$ref")
            [ -z "$rss_file" ] || rss=$(larger "$(cat "$rss_file")" "$rss")
            # The working copies now hold the reference run's inputs.
            t=$(time_app "$ws" "$work/app_${files}_${chans}.log")
            alone=$(smaller "$t" "$alone")
            t=$(time_run "$ws" "$work/pert_${files}_${chans}.log" "" "$sat" SAT_POS 500 1)
            pert=$(smaller "$t" "$pert")
            t=$(time_floor "$ws" --driver)
            io_drv=$(smaller "$t" "$io_drv")
            t=$(time_floor "$ws" --app)
            io_app=$(smaller "$t" "$io_app")
        done
        io=$(plus "$io_drv" "$io_app")
        drv=$(minus "$ref" "$alone")
        row=("$files" "$chans" "$ref" "$pert" "$io_drv" "$io_app" "$io" "$(ratio "$ref" "$io")" \
            "$(ratio "$pert" "$io")" "$alone" "$(ratio "$alone" "$io_app")" "$drv" "$(ratio "$drv" "$io_drv")")
        if [ "$memory" = 1 ]; then
            row+=("$(awk -v k="$rss" 'BEGIN { if (k + 0 > 0) printf "%.1f", k / 1024; else print "-" }')")
        fi
        # shellcheck disable=SC2059
        rows+=("$(printf "$format" "${row[@]}")")
        rm -rf "$ws"
    done
done

echo "Whole-run timing (seconds, fastest of $repeat; reference run: SAT_POS 500 -1, perturbed run:"
echo "SAT_POS 500 1; I/O floor: the same files read and written once by io_floor, the driver's"
echo "(drv-io) plus the stand-in's (app-io); app s: the stand-in alone; drv s: reference run - app s)"
# shellcheck disable=SC2059
printf "$format\n" "${heading[@]}"
printf '%s\n' "${rows[@]}"
