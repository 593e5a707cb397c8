#!/usr/bin/env bash
# The demo: installs the dependencies, builds the system, writes a demo
# workspace into demo/ and runs, for each of the four perturbation modes, a
# reference run and one perturbed run. Ends by showing where the PERT run
# files are and the first lines of one of them.
#
# demo/ is replaced on each call, but only when an earlier call made it.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

bash scripts/install_deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

for exe in build/SELA_PERT.exe build/SELA_issuefour32.exe build/tools/make_demo_workspace; do
    if [ ! -x "$exe" ]; then
        echo "run_demo.sh: $exe was not built" >&2
        exit 1
    fi
done

if [ -e demo ]; then
    if [ -f demo/.sela_demo_workspace ]; then
        rm -rf demo
    else
        echo "run_demo.sh: demo/ exists and was not made by this script; move it away first" >&2
        exit 1
    fi
fi
build/tools/make_demo_workspace demo

bash tools/demo_runs.sh demo ZEPH7

echo
count=$(cd demo/results_PERT && ls -1 PERT_run_*.txt | wc -l)
echo "$count PERT run files (one per channel and run; _SELA: reference run, _0001: run 1) are in"
echo "$root/demo/results_PERT/:"
(cd demo/results_PERT && COLUMNS=120 ls -C PERT_run_*.txt)
example=$(cd demo/results_PERT && ls -1 PERT_run_SAT_POS_ZEPH7_*_0001.txt | head -n 1)
echo
echo "First lines of demo/results_PERT/$example:"
head -n 4 "demo/results_PERT/$example"

# Column 12 (ROLO irradiance) of run 1 against the reference run of the same
# mode, every channel and observation; a value the application could not
# compute (-999) takes no part.
echo
echo "Effect of each perturbation on the ROLO irradiance (column 12), run 1 against"
echo "the reference run of its mode, over every channel and observation:"
for mode in SRF_SHIFT SRF_SHAPE SAT_POS SRF_SAMPLING; do
    for ref in demo/results_PERT/PERT_run_${mode}_ZEPH7_*_SELA.txt; do
        paste <(awk 'NR > 1 { print $12 }' "$ref") <(awk 'NR > 1 { print $12 }' "${ref%_SELA.txt}_0001.txt")
    done | awk -v mode="$mode" '
        $1 > 0 && $2 > 0 {
            r = ($2 - $1) / $1 * 100
            if (n == 0 || r < lo) lo = r
            if (n == 0 || r > hi) hi = r
            n++
        }
        END {
            if (n == 0) printf "  %-13s no value to compare\n", mode
            else printf "  %-13s from %+.4f %% to %+.4f %% (%d values)\n", mode, lo, hi, n
        }'
done
