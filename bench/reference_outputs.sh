#!/usr/bin/env bash
# Writes every output of the reference runs of one build into a folder, so
# that two builds can be compared byte for byte (diff -r): for each netCDF
# format of the observation files, a demo workspace of FILES x CHANNELS, a
# reference run (RUN_NUM -1) of each of the four modes, and after each run the
# results file (as ncdump prints it), every sanity check file, every PERT run
# file, the SRF working copy (ncdump), checksums of the observation working
# copies and the console lines with their time column cut off.
#
#   bench/reference_outputs.sh BUILD_DIR OUT_DIR [FILES [CHANNELS [IMAGETTE]]]
#
# Defaults: 20 files, 16 channels, the demo's imagettes (IMAGETTE: their rows
# and columns). Reference runs draw no random number, so
# two builds that compute the same thing leave identical folders:
#
#   bench/reference_outputs.sh build-old /tmp/old
#   bench/reference_outputs.sh build /tmp/new
#   diff -r /tmp/old /tmp/new && echo identical
set -euo pipefail

build=$(cd "${1:?usage: reference_outputs.sh BUILD_DIR OUT_DIR [FILES [CHANNELS [IMAGETTE]]]}" && pwd)
out=${2:?usage: reference_outputs.sh BUILD_DIR OUT_DIR [FILES [CHANNELS [IMAGETTE]]]}
files=${3:-20}
channels=${4:-16}
imagette=()
[ -n "${5:-}" ] && imagette=(--imagette "$5")
sat=ZEPH7

command -v ncdump >/dev/null || { echo "reference_outputs.sh: ncdump not found" >&2; exit 1; }
[ -e "$out" ] && { echo "reference_outputs.sh: $out exists" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for format in nc4 classic 64bit; do
    ws=$work/$format
    "$build/tools/make_demo_workspace" --files "$files" --channels "$channels" --format "$format" "${imagette[@]}" \
        --driver "$build/SELA_PERT.exe" --app "$build/SELA_issuefour32.exe" "$ws" >/dev/null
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
