#!/usr/bin/env bash
# Runs the demo's perturbation runs in a workspace made by make_demo_workspace:
# for each of the four modes a reference run (RUN_NUM -1) and one perturbed
# run (RUN_NUM 1). Used by run_demo.sh and by the end-to-end test.
#
#   tools/demo_runs.sh WORKSPACE [SAT_NAME]
#
# Each run's console lines go to standard output; a run that ends with a
# non-zero status stops the script with that status.
set -euo pipefail

workspace=${1:?usage: demo_runs.sh WORKSPACE [SAT_NAME]}
sat=${2:-ZEPH7}
cd "$workspace"

# MODE PERT_ARG, one line per mode:
#   SRF_SHIFT 2        every channel's wavelengths move up by two of its first
#                      wavelength steps
#   SRF_SHAPE 0.1      each response sample moves by a random offset within
#                      +-0.05, then the channel is normalised again
#   SAT_POS 500        each coordinate of each position moves up by 0 to 500 km
#   SRF_SAMPLING 4     every 4th sample is kept, then the channel is normalised
runs=(
    "SRF_SHIFT 2"
    "SRF_SHAPE 0.1"
    "SAT_POS 500"
    "SRF_SAMPLING 4"
)

for line in "${runs[@]}"; do
    read -r mode arg <<<"$line"
    for run in -1 1; do
        echo
        echo "=== ./SELA_PERT.exe $sat $mode $arg $run"
        ./SELA_PERT.exe "$sat" "$mode" "$arg" "$run"
    done
done
