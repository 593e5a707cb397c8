#!/usr/bin/env bash
# Writes every output of the reference runs of one build into a folder, so
# that two builds can be compared byte for byte (diff -r): for each netCDF
# format of the observation files, a demo workspace of FILES x CHANNELS, a
# reference run (RUN_NUM -1) of each of the four modes, and after each run the
# results file (as ncdump prints it), every sanity check file, every PERT run
# file, the SRF working copy (ncdump), checksums of the observation working
# copies and the console lines with their time column cut off.
#
#   bench/reference_outputs.sh [--help] [--tools TOOL_BUILD] [--layout L]
#                              [--deflate N] BUILD_DIR OUT_DIR
#                              [FILES [CHANNELS [IMAGETTE]]]
#
# Defaults: 20 files, 16 channels, the demo's imagettes (IMAGETTE: their rows
# and columns). TOOL_BUILD: the build whose make_demo_workspace writes the
# workspaces (default BUILD_DIR; give the newer build when the older one has
# no tools built). --layout rewrites the observation files, before the runs,
# with the imagettes in another layout (bench/rechunk_obs.py, netCDF4-python):
# one-channel (chunks of one channel's imagette), odd (chunks of 7 x 5 x 3),
# one-value (chunks of 1 x 1 x 1) or unlimited-chan ("chan" unlimited, the
# library's chunks), compressed at level N with --deflate N (default 0:
# uncompressed); the workspace is then written in nc4 only. Reference runs
# draw no random number, so two builds that compute the same thing leave
# identical folders:
#
#   bench/reference_outputs.sh build-old /tmp/old
#   bench/reference_outputs.sh build /tmp/new
#   diff -r /tmp/old /tmp/new && echo identical
set -euo pipefail
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
usage() { awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$self"; }
fail() {
    echo "reference_outputs.sh: $*" >&2
    exit 1
}

tools=""
layout=""
deflate=0
while [ $# -gt 0 ]; do
    case $1 in
    -h | --help) usage; exit 0 ;;
    --tools) tools=${2:-}; [ -n "$tools" ] || fail "--tools needs a build folder"; shift 2 ;;
    --layout)
        layout=${2:-}
        case $layout in one-channel | odd | one-value | unlimited-chan) ;; *)
            fail "--layout takes one-channel, odd, one-value or unlimited-chan, not '$layout'" ;;
        esac
        shift 2 ;;
    --deflate) [[ ${2:-} =~ ^[0-9]$ ]] || fail "--deflate needs a level 0 to 9"; deflate=$2; shift 2 ;;
    -*) fail "unknown option $1 (see --help)" ;;
    *) break ;;
    esac
done
[ $# -ge 2 ] && [ $# -le 5 ] || fail "usage: reference_outputs.sh [options] BUILD_DIR OUT_DIR [FILES [CHANNELS [IMAGETTE]]] (see --help)"
build=$(cd "$1" && pwd)
tools=$(cd "${tools:-$build}" && pwd)
out=$2
files=${3:-20}
channels=${4:-16}
imagette=()
[ -n "${5:-}" ] && imagette=(--imagette "$5")
sat=ZEPH7

command -v ncdump >/dev/null || fail "ncdump not found"
[ -x "$tools/tools/make_demo_workspace" ] || fail "$tools/tools/make_demo_workspace not built"
[ -e "$out" ] && fail "$out exists"
rechunk=()
formats=(nc4 classic 64bit)
if [ -n "$layout" ]; then
    case $layout in
    one-channel) rechunk=(--chunks "${5:-40},${5:-40},1") ;;
    odd) rechunk=(--chunks 7,5,3) ;;
    one-value) rechunk=(--chunks 1,1,1) ;;
    unlimited-chan) rechunk=(--unlimited-chan) ;;
    esac
    rechunk+=(--deflate "$deflate")
    formats=(nc4)
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for format in "${formats[@]}"; do
    ws=$work/$format
    "$tools/tools/make_demo_workspace" --files "$files" --channels "$channels" --format "$format" "${imagette[@]}" \
        --driver "$build/SELA_PERT.exe" --app "$build/SELA_issuefour32.exe" "$ws" >/dev/null
    if [ ${#rechunk[@]} -gt 0 ]; then
        "$(dirname "$self")/rechunk_obs.py" "${rechunk[@]}" "$ws"/data_SELA/*.nc "$ws"/data_PERT/*.nc
    fi
    for mode in SRF_SHIFT SRF_SHAPE SAT_POS SRF_SAMPLING; do
        dest=$out/$format/$mode
        mkdir -p "$dest"
        status=0
        (cd "$ws" && ./SELA_PERT.exe "$sat" "$mode" 1 -1) >"$dest/console.raw" 2>&1 || status=$?
        echo "$status" >"$dest/exit_status"
        # The first column is the time of the line.
        cut -c22- "$dest/console.raw" >"$dest/console.txt"
        rm "$dest/console.raw"
        for f in "$ws"/results_PERT/*; do
            name=$(basename "$f")
            case $name in
            *.nc) ncdump "$f" >"$dest/$name.cdl" ;;
            *) cp "$f" "$dest/$name" ;;
            esac
        done
        # The working copies as this run left them.
        for f in "$ws"/SRFs_PERT/*.nc; do ncdump "$f" >"$dest/SRFs_PERT_$(basename "$f").cdl"; done
        (cd "$ws/data_PERT" && md5sum -- *) >"$dest/data_PERT.md5"
    done
done
echo "reference outputs of $build in $out"
