#!/usr/bin/env bash
# End to end: writes a small demo workspace with the executables of this
# build, runs the demo's runs in it (tools/demo_runs.sh) and checks the PERT
# run files: for every mode and channel the reference and the perturbed run
# list the same observations with the same observed irradiances, and the
# perturbed run's ROLO irradiances differ from the reference run's in every
# row (with the demo's arguments every mode changes every channel). Also
# checks that the unperturbed set is unchanged and the links are back on it.
#
#   demo_end_to_end.sh TOOL DRIVER APP SOURCE_DIR
set -euo pipefail

tool=$1 driver=$2 app=$3 source_dir=$4
work=$(mktemp -d "${TMPDIR:-/tmp}/sela_demo_e2e_XXXXXX")
trap 'rm -rf "$work"' EXIT
ws=$work/ws
files=6
sat=ZEPH7

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

"$tool" --files "$files" --channels 3 --imagette 24 --driver "$driver" --app "$app" "$ws"
sums_before=$(cd "$ws" && find data_SELA SRFs_SELA -type f -print0 | sort -z | xargs -0 md5sum)

bash "$source_dir/tools/demo_runs.sh" "$ws" "$sat" >"$work/runs.log" 2>&1 || {
    cat "$work/runs.log"
    fail "a demo run ended with a non-zero status"
}

sums_after=$(cd "$ws" && find data_SELA SRFs_SELA -type f -print0 | sort -z | xargs -0 md5sum)
[ "$sums_before" = "$sums_after" ] || fail "the unperturbed set changed"
for link in data SRFs results; do
    [ "$(readlink "$ws/$link")" = "${link}_SELA" ] || fail "link $link not back on ${link}_SELA"
done

res=$ws/results_PERT
channels=$(cd "$res" && ls PERT_run_SRF_SHIFT_${sat}_*_SELA.txt | sed "s/^PERT_run_SRF_SHIFT_${sat}_//; s/_SELA.txt$//")
[ "$(echo "$channels" | wc -l)" -eq 3 ] || fail "expected 3 channels to calibrate, found: $channels"

# Field k of every row (heading skipped); fields are separated by blanks and
# no value holds one.
column() { awk -v k="$2" 'NR > 1 { print $k }' "$1"; }

checked=0
for mode in SRF_SHIFT SRF_SHAPE SAT_POS SRF_SAMPLING; do
    for ch in $channels; do
        ref=$res/PERT_run_${mode}_${sat}_${ch}_SELA.txt
        per=$res/PERT_run_${mode}_${sat}_${ch}_0001.txt
        [ -f "$ref" ] || fail "missing $ref"
        [ -f "$per" ] || fail "missing $per"
        for f in "$ref" "$per"; do
            [ "$(wc -l <"$f")" -eq $((files + 1)) ] || fail "$f: expected a heading and $files rows"
            column "$f" 12 | awk '!($1 > 0 && $1 < 1) { bad = 1 } END { exit bad }' ||
                fail "$f: a ROLO irradiance is not a positive number"
        done
        for k in 1 2 4 6 13 14; do
            [ "$(column "$ref" $k)" = "$(column "$per" $k)" ] ||
                fail "$mode $ch: column $k differs between the reference and the perturbed run"
        done
        paste <(column "$ref" 12) <(column "$per" 12) | awk '$1 == $2 { same = 1 } END { exit same }' ||
            fail "$mode $ch: a ROLO irradiance of the perturbed run equals the reference run's"
        # The reference run perturbs nothing.
        [ "$(column "$ref" 3 | sort -u)$(column "$ref" 8 | sort -u)$(column "$ref" 9 | sort -u)$(column "$ref" 10 | sort -u)" \
            = "0.000.000OFF0" ] || fail "$ref: a perturbation column is not zero"
        case $mode in
        SRF_SHIFT) column "$per" 8 | grep -qv '^0.000$' || fail "$per: no SRF shift" ;;
        SRF_SHAPE) [ "$(column "$per" 9 | sort -u)" = ON ] || fail "$per: SRF shape not ON" ;;
        SAT_POS) column "$per" 3 | grep -qv '^0.00$' || fail "$per: no position offset" ;;
        SRF_SAMPLING) [ "$(column "$per" 10 | sort -u)" = 4 ] || fail "$per: sampling step not 4" ;;
        esac
        checked=$((checked + 1))
    done
done
echo "demo end to end: $checked pairs of PERT run files checked"
