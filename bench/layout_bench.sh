#!/usr/bin/env bash
# Layout benchmark: what the SRF file's channel order and the observation
# files' storage cost a run, on workspaces written by make_demo_workspace
# (of TOOL_BUILD) with the executables of BUILD_DIR:
#
#   bench/layout_bench.sh [--help] [--repeat N] [--only LIST] [--tools TOOL_BUILD]
#                         [--timeout S] [--files N] [BUILD_DIR]
#
#   order    N files (--files, default 20) x 64 channels of 256-pixel
#            imagettes, the SRF file listing the channels in the observation
#            files' order and interleaved (0, 32, 1, 33, ...): the stand-in
#            alone (./SELA_issuefour32.exe ZEPH7, the links on the perturbation
#            set), seconds (and processor seconds, which a busy machine
#            disturbs less), and interleaved over file order.
#   chunks   4 files x 64 channels of 512-pixel imagettes, contiguous as
#            make_demo_workspace writes them, rewritten by nccopy -d1 (the
#            library's default chunks) and by nccopy -d1 with one-channel
#            chunks (row/512,col/512,chan/1): the reference run (SAT_POS 500
#            -1), seconds and peak MB, and default chunks over one-channel
#            chunks.
#   big      one observation file of 4096 x 4096 x 64 zeros in chunks of
#            (512, 512, 64), compressed (nccopy -d1 of the header, zeros
#            written chunk by chunk by bench/zero_imagettes): the reference
#            run, seconds, peak MB and exit status; a run still going after
#            --timeout seconds (default 900) is stopped and shown as such.
#   layouts  8 files x 16 channels of 256-pixel imagettes, contiguous and
#            rewritten by bench/rechunk_obs.py (netCDF4-python) with the
#            imagettes in chunks of one channel (256, 256, 1), with "chan"
#            unlimited (the library's chunks, (256, 256, 1)) and in odd
#            chunks (7, 5, 3), each uncompressed and compressed (deflate
#            level 1); and 1 file x 4 channels of 128-pixel imagettes,
#            contiguous and in chunks of one value (1, 1, 1), uncompressed
#            and compressed. For each: the reference run (SAT_POS 500 -1),
#            seconds, processor seconds and peak MB; the library's own whole
#            read of both imagette variables of the same files
#            (bench/whole_read), seconds and peak MB; the run over the
#            contiguous run of its workspace size (seconds, processor
#            seconds, peak), and the run's extra seconds over the whole read
#            ((run - contiguous) / whole read). The workspaces of one size
#            take turns round by round.
#
#   refused  1 file x 64 channels (65 with the thermal one) of 512-pixel
#            imagettes, both imagettes in chunks of one channel (512, 512,
#            1), and the same with rad_obs_imgt in chunks of (512, 512, 16)
#            and dc_obs_imgt in chunks of (512, 512, 65), which the reader
#            refuses (groups of whole chunks would take 162 MiB as doubles):
#            the reference run, seconds and peak MB of each.
#
# LIST: any of order, chunks, big, layouts, refused, comma-separated
# (default all five).
# --repeat N keeps the fastest of N runs (and the largest peak) of each
# program (default 1). BUILD_DIR defaults to build-release; TOOL_BUILD, the
# build whose make_demo_workspace and zero_imagettes write the workspaces, to
# BUILD_DIR (give the newer build when timing an older one that lacks
# --srf-order or whole_read). Peak MB: the largest resident set of the run, as
# /usr/bin/time -v reports it. Workspaces are written under $SELA_BENCH_DIR
# (default: a new temporary folder) and removed at the end; the chunks
# measurement takes about 2.5 GB of disk, the big file 8 MB, the layouts
# about 200 MB each.
set -euo pipefail
self=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")
cd "$(dirname "$0")/.."

usage() { awk 'NR == 1 { next } !/^#/ { exit } { sub(/^# ?/, ""); print }' "$self"; }
fail() {
    echo "layout_bench.sh: $*" >&2
    exit 1
}

repeat=1
only=order,chunks,big,layouts,refused
tools=""
timeout_s=900
files=20
while [ $# -gt 0 ]; do
    case $1 in
    --repeat) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || fail "--repeat needs a positive whole number"; repeat=$2; shift 2 ;;
    --only) only=${2:-}; shift 2 ;;
    --tools) tools=${2:-}; shift 2 ;;
    --timeout) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || fail "--timeout needs a positive whole number"; timeout_s=$2; shift 2 ;;
    --files) [[ ${2:-} =~ ^[1-9][0-9]*$ ]] || fail "--files needs a positive whole number"; files=$2; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    -*) fail "unknown option $1 (see --help)" ;;
    *) break ;;
    esac
done
[ $# -le 1 ] || fail "too many arguments (see --help)"
build=$(cd "${1:-build-release}" && pwd)
tools=$(cd "${tools:-$build}" && pwd)
for part in ${only//,/ }; do
    case $part in
    order | chunks | big | layouts | refused) ;;
    *) fail "--only takes order, chunks, big, layouts, refused, not '$part'" ;;
    esac
done
for exe in "$tools/tools/make_demo_workspace" "$tools/bench/zero_imagettes" "$tools/bench/whole_read" "$build/SELA_PERT.exe" \
    "$build/SELA_issuefour32.exe"; do
    [ -x "$exe" ] || fail "$exe not built"
done
for cmd in nccopy ncdump ncgen /usr/bin/time; do command -v "$cmd" >/dev/null || fail "$cmd not found"; done
if [[ ,$only, == *,layouts,* || ,$only, == *,refused,* ]]; then
    /usr/bin/python3 -c 'import netCDF4' 2>/dev/null ||
        fail "the layouts and the refused file need /usr/bin/python3 with netCDF4 (python3-netcdf4)"
fi

if [ -n "${SELA_BENCH_DIR:-}" ]; then
    work=$SELA_BENCH_DIR
    mkdir -p "$work"
    trap 'rm -rf "$work"/lb_*' EXIT
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/sela_layout_XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi
sat=ZEPH7

# A workspace of the build's executables; further arguments go to the tool.
workspace() {
    local ws=$1; shift
    rm -rf "$ws"
    mkdir -p "$ws"
    ws=$(cd "$ws" && pwd)
    "$tools/tools/make_demo_workspace" --driver "$build/SELA_PERT.exe" --app "$build/SELA_issuefour32.exe" "$@" \
        "$ws" >/dev/null
}

# Runs a command in a workspace under /usr/bin/time -v (stopped after
# $timeout_s seconds); prints "seconds peak_MB status cpu_seconds" (the
# processor time, user and system, of the run's processes). A process of the run
# that the stop leaves unwaited is not in the peak /usr/bin/time reports: the
# largest VmHWM seen once a second of any process working in the workspace
# is taken as well.
measure() {
    local ws=$1; shift
    local status=0 sampler pid hwm peak=0
    (
        while sleep 1; do
            for pid in $(pgrep -f 'SELA_' || true); do
                [ "$(readlink "/proc/$pid/cwd" 2>/dev/null)" = "$ws" ] || continue
                hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || true)
                [ -n "$hwm" ] && [ "$hwm" -gt "$peak" ] && peak=$hwm && echo "$peak" >"$work/lb_hwm"
            done
        done
    ) &
    sampler=$!
    echo 0 >"$work/lb_hwm"
    (cd "$ws" && /usr/bin/time -v -o "$work/lb_time" timeout "$timeout_s" "$@") >"$work/lb_log" 2>&1 || status=$?
    kill "$sampler" 2>/dev/null || true
    wait "$sampler" 2>/dev/null || true
    awk -F': *' -v s="$status" -v h="$(cat "$work/lb_hwm")" '
        /Elapsed \(wall clock\)/ { v = $0; sub(/.*\): */, "", v); n = split(v, p, ":"); t = 0
                                   for (i = 1; i <= n; i++) t = t * 60 + p[i] }
        /Maximum resident set size/ { k = $2 }
        /User time|System time/ { c += $2 }
        END { if (h + 0 > k + 0) k = h; printf "%.2f %.1f %d %.2f\n", t, k / 1024, s, c }' "$work/lb_time"
}

# The fastest seconds, the largest peak and the last status of --repeat runs.
best() {
    local ws=$1; shift
    local t="" m="" s=0 r
    for ((r = 0; r < repeat; r++)); do
        read -r rt rm s _ < <(measure "$ws" "$@")
        t=$(awk -v a="$rt" -v b="$t" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }')
        m=$(awk -v a="$rm" -v b="$m" 'BEGIN { print (b == "" || a + 0 > b + 0) ? a : b }')
    done
    echo "$t $m $s"
}

links() { local name; for name in data SRFs results; do ln -sfn "${name}_$2" "$1/$name"; done; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

echo "Layout benchmark of $build (fastest of $repeat)"
if [[ ,$only, == *,order,* ]]; then
    # The two workspaces take turns round by round, so that a slow spell of
    # the machine falls on both; the fastest time and the largest peak of
    # each are kept.
    declare -A order_t=() order_m=() order_c=()
    for order in file interleaved; do
        workspace "$work/lb_$order" --files "$files" --channels 64 --imagette 256 --srf-order "$order"
        links "$work/lb_$order" PERT
    done
    for ((round = 0; round < repeat; round++)); do
        for order in file interleaved; do
            read -r t m s c < <(measure "$work/lb_$order" ./SELA_issuefour32.exe "$sat")
            [ "$s" = 0 ] || fail "the stand-in failed in $work/lb_$order (exit $s)"
            order_c[$order]=$(awk -v a="$c" -v b="${order_c[$order]:-}" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }')
            order_t[$order]=$(awk -v a="$t" -v b="${order_t[$order]:-}" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }')
            order_m[$order]=$(awk -v a="$m" -v b="${order_m[$order]:-}" 'BEGIN { print (b == "" || a + 0 > b + 0) ? a : b }')
        done
    done
    for order in file interleaved; do
        printf 'order   %-12s %3d x 64 x 256 px  app %8.2f s (cpu %8.2f s) %8.1f MB\n' "$order" "$files" \
            "${order_t[$order]}" "${order_c[$order]}" "${order_m[$order]}"
        rm -rf "$work/lb_$order"
    done
    echo "order   interleaved / file: $(ratio "${order_t[interleaved]}" "${order_t[file]}")" \
        "(cpu $(ratio "${order_c[interleaved]}" "${order_c[file]}"))"
fi
if [[ ,$only, == *,chunks,* ]]; then
    for layout in contiguous default one-channel; do
        ws=$work/lb_$layout
        workspace "$ws" --files 4 --channels 64 --imagette 512
        if [ "$layout" != contiguous ]; then
            chunking=()
            [ "$layout" = one-channel ] && chunking=(-c row/512,col/512,chan/1)
            for f in "$ws"/data_SELA/*.nc; do
                nccopy -d1 "${chunking[@]}" "$f" "$work/lb_copy.nc"
                cp "$work/lb_copy.nc" "$ws/data_PERT/$(basename "$f")"
                mv "$work/lb_copy.nc" "$f"
            done
        fi
        read -r t m s < <(best "$ws" ./SELA_PERT.exe "$sat" SAT_POS 500 -1)
        eval "chunks_${layout//-/_}=$t"
        printf 'chunks  %-12s   4 x 64 x 512 px  ref %8.2f s %8.1f MB  exit %d\n' "$layout" "$t" "$m" "$s"
        rm -rf "$ws"
    done
    echo "chunks  default / one-channel: $(ratio "$chunks_default" "$chunks_one_channel")"
fi
if [[ ,$only, == *,big,* ]]; then
    ws=$work/lb_big
    workspace "$ws" --files 1 --channels 63 --imagette 8
    f=$(cd "$ws/data_SELA" && ls)
    # The header with 4096-pixel sides and chunked, compressed imagettes;
    # every variable but the imagettes keeps its values.
    ncdump "$ws/data_SELA/$f" | awk '
        /^dimensions:/ { dims = 1 }
        dims && /^\t(row|col) = / { sub(/= [0-9]+/, "= 4096") }
        /^variables:/ { dims = 0 }
        /^\t(double rad_obs_imgt|int dc_obs_imgt)\(/ {
            v = $2; sub(/\(.*/, "", v); print
            print "\t\t" v ":_ChunkSizes = 512, 512, 64 ;"
            print "\t\t" v ":_DeflateLevel = 1 ;"
            next }
        /^ (rad_obs_imgt|dc_obs_imgt) =/ { skip = 1 }
        skip { if (/;$/) skip = 0; next }
        { print }' >"$work/lb_big.cdl"
    ncgen -k nc4 -o "$work/lb_big.nc" "$work/lb_big.cdl"
    "$tools/bench/zero_imagettes" "$work/lb_big.nc"
    cp "$work/lb_big.nc" "$ws/data_SELA/$f"
    cp "$work/lb_big.nc" "$ws/data_PERT/$f"
    size=$(du -m "$ws/data_SELA/$f" | cut -f1)
    read -r t m s _ < <(measure "$ws" ./SELA_PERT.exe "$sat" SAT_POS 500 -1)
    note=""
    [ "$s" = 124 ] && note=" (stopped after $timeout_s s)"
    printf 'big     4096 x 4096 x 64 zeros, chunks (512, 512, 64), %s MB  ref %8.2f s %8.1f MB  exit %d%s\n' \
        "$size" "$t" "$m" "$s" "$note"
    grep -m3 -E 'chunk|No observation' "$work/lb_log" | cut -c25- || true
fi
if [[ ,$only, == *,layouts,* ]]; then
    # Each layout of a workspace size against the contiguous files of that
    # size: the run and the library's whole read of the two imagettes. The
    # workspaces of one size take turns round by round, so that a slow spell
    # of the machine falls on all of them; the fastest time (and processor
    # time) and the largest peak of each are kept.
    whole() {
        /usr/bin/time -f '%M' -o "$work/lb_whole_mem" "$tools/bench/whole_read" "$@" >"$work/lb_whole_t"
        echo "$(cat "$work/lb_whole_t") $(awk '{ printf "%.1f", $1 / 1024 }' "$work/lb_whole_mem")"
    }
    low() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }
    high() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 > b + 0) ? a : b }'; }
    printf 'layouts %-18s %-15s %7s %7s %7s %7s %8s %8s %8s %8s %8s\n' layout "files x ch x px" "ref s" "cpu s" \
        "ref MB" "whole s" "whole MB" "ref/cont" "cpu/cont" "MB/cont" "extra/wh"
    for size in "8 16 256" "1 4 128"; do
        read -r nf nc px <<<"$size"
        if [ "$nf" = 8 ]; then
            layouts="contiguous one-channel one-channel-d1 unlimited-chan unlimited-chan-d1 odd odd-d1"
        else
            layouts="contiguous one-value one-value-d1"
        fi
        declare -A lt=() lc=() lm=() wt=() wm=()
        for layout in $layouts; do
            ws=$work/lb_layout_$layout
            workspace "$ws" --files "$nf" --channels "$nc" --imagette "$px"
            opts=()
            case $layout in
            one-channel*) opts=(--chunks "$px,$px,1") ;;
            unlimited-chan*) opts=(--unlimited-chan) ;;
            odd*) opts=(--chunks 7,5,3) ;;
            one-value*) opts=(--chunks 1,1,1) ;;
            esac
            [[ $layout == *-d1 ]] && opts+=(--deflate 1)
            if [ ${#opts[@]} -gt 0 ]; then
                bench/rechunk_obs.py "${opts[@]}" "$ws"/data_SELA/*.nc "$ws"/data_PERT/*.nc
            fi
        done
        for ((round = 0; round < repeat; round++)); do
            for layout in $layouts; do
                ws=$work/lb_layout_$layout
                read -r t m s c < <(measure "$ws" ./SELA_PERT.exe "$sat" SAT_POS 500 -1)
                [ "$s" = 0 ] || fail "the reference run failed on $layout in $ws (exit $s)"
                lt[$layout]=$(low "$t" "${lt[$layout]:-}")
                lc[$layout]=$(low "$c" "${lc[$layout]:-}")
                lm[$layout]=$(high "$m" "${lm[$layout]:-}")
                read -r t m < <(whole "$ws"/data_PERT/*.nc)
                wt[$layout]=$(low "$t" "${wt[$layout]:-}")
                wm[$layout]=$(high "$m" "${wm[$layout]:-}")
            done
        done
        for layout in $layouts; do
            printf 'layouts %-18s %-15s %7.2f %7.2f %7.1f %7.2f %8.1f %8s %8s %8s %8s\n' "$layout" "$nf x $nc x $px" \
                "${lt[$layout]}" "${lc[$layout]}" "${lm[$layout]}" "${wt[$layout]}" "${wm[$layout]}" \
                "$(ratio "${lt[$layout]}" "${lt[contiguous]}")" "$(ratio "${lc[$layout]}" "${lc[contiguous]}")" \
                "$(ratio "${lm[$layout]}" "${lm[contiguous]}")" \
                "$(awk -v a="${lt[$layout]}" -v c="${lt[contiguous]}" -v w="${wt[$layout]}" \
                    'BEGIN { if (w > 0) printf "%.2f", (a - c) / w; else print "-" }')"
        done
        for layout in $layouts; do rm -rf "$work/lb_layout_$layout"; done
        unset lt lc lm wt wm
    done
fi
if [[ ,$only, == *,refused,* ]]; then
    # The same observation in one-channel chunks, and with rad_obs_imgt in
    # chunks of 16 channels and dc_obs_imgt in chunks that span every
    # channel, refused by the reader. The two workspaces take turns round by
    # round.
    declare -A ref_t=() ref_m=() ref_s=()
    for layout in one-channel dc-all-channels; do
        ws=$work/lb_refused_$layout
        workspace "$ws" --files 1 --channels 64 --imagette 512
        rad=1 dc=1
        [ "$layout" = dc-all-channels ] && rad=16 dc=65
        bench/rechunk_obs.py --vars rad_obs_imgt --chunks "512,512,$rad" "$ws"/data_SELA/*.nc "$ws"/data_PERT/*.nc
        bench/rechunk_obs.py --vars dc_obs_imgt --chunks "512,512,$dc" "$ws"/data_SELA/*.nc "$ws"/data_PERT/*.nc
    done
    for ((round = 0; round < repeat; round++)); do
        for layout in one-channel dc-all-channels; do
            read -r t m s _ < <(measure "$work/lb_refused_$layout" ./SELA_PERT.exe "$sat" SAT_POS 500 -1)
            ref_t[$layout]=$(awk -v a="$t" -v b="${ref_t[$layout]:-}" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }')
            ref_m[$layout]=$(awk -v a="$m" -v b="${ref_m[$layout]:-}" 'BEGIN { print (b == "" || a + 0 > b + 0) ? a : b }')
            ref_s[$layout]=$s
        done
    done
    # The last run measured is the refused file's: its reader's line.
    grep -m1 'chunks' "$work/lb_log" | cut -c25- || true
    for layout in one-channel dc-all-channels; do
        printf 'refused %-16s 1 x 65 x 512 px  ref %8.2f s %8.1f MB  exit %d\n' "$layout" "${ref_t[$layout]}" \
            "${ref_m[$layout]}" "${ref_s[$layout]}"
        rm -rf "$work/lb_refused_$layout"
    done
fi
