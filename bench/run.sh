#!/bin/sh
# The window's batch and the command line against vipsthumbnail on the same real
# photographs, in one run.
# Usage: bench/run.sh   (as root on Debian 12; installs what is missing)
# Environment: BUILD (build folder, default build/), ROUNDS (default 5),
#              MANY (pictures in the long batch, default 500; 0 leaves it out).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
ROUNDS=${ROUNDS:-5}
MANY=${MANY:-500}
. "$ROOT/bench/sets.sh"

# ---- what the benchmark needs ------------------------------------------------
bench_prepare time

# ---- the photographs -------------------------------------------------------------
# shipped, baseline and large as bench/sets.sh makes them;
# many:     MANY copies of the shipped and baseline photographs, for memory growth
#           (copies, not links: the command line takes a picture once by its
#           device and inode, so links would leave it 38 pictures to convert)
WORK=$(mktemp -d /tmp/skalvo-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
bench_sets "$WORK"
mkdir -p "$WORK/many"
if [ "$MANY" -gt 0 ]; then
    i=0
    while [ "$i" -lt "$MANY" ]; do
        for f in "$WORK/shipped"/*.jpg "$WORK/baseline"/*.jpg; do
            [ "$i" -lt "$MANY" ] || break
            cp "$f" "$WORK/many/$(printf 'p%04d' "$i").jpg"
            i=$((i + 1))
        done
    done
fi

calc() { awk "BEGIN { print $1 }"; }
# The median and the smallest of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
best() { sort -g | head -n 1; }
largest() { sort -g | tail -n 1; }

if ! "$DRIVER" 2>&1 | grep -q -- '--window'; then
    echo "The driver was built without the main window; the benchmark needs it." >&2
    exit 1
fi

echo
echo "$(nproc) cores; width 500, JPEG quality 70; whole processes timed, start-up included; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "window:  batch_bench --window (the main window offscreen: folder chosen, all selected, convert clicked)"
echo "command: skalvo convert --width 500 --subfolder bench_out --quiet FOLDER"
echo "peer:    vipsthumbnail -s 500x (its default threads)"

# Times one command into $WORK/time.txt as "wall user sys peak-kB".
timed() { /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" "$@"; }

# Fails the run when a batch left pictures out: its time would mean nothing.
check_outputs() {
    who=$1; report=$2
    check=$(awk '/^seconds:/ { print "missing " $6 ", messages " $8 }' "$report")
    case "$check" in
        "missing 0, messages 0") ;;
        *) echo "the $who did not convert every picture ($check)" >&2; exit 1 ;;
    esac
}

# One line of the summary: median and best wall time, cores busy, peak, ratio to the peer.
summary() {
    label=$1; file=$2; target=$3
    med=$(cut -d' ' -f1 "$file" | median); bst=$(cut -d' ' -f1 "$file" | best)
    cpu=$(awk '{ print ($2 + $3) / $1 }' "$file" | median)
    peak=$(cut -d' ' -f4 "$file" | largest)
    if [ -n "$target" ]; then
        printf '  %-14s median %.2f s, best %.2f s; cores busy %.2f of %d; peak %d MB; ratio %.2f of the median, %.2f of the best (target <= %s)\n' \
            "$label" "$med" "$bst" "$cpu" "$(nproc)" $((peak / 1024)) "$(calc "$med / $vmed")" "$(calc "$bst / $vbest")" "$target"
    else
        printf '  %-14s median %.2f s, best %.2f s; cores busy %.2f of %d; peak %d MB\n' \
            "$label" "$med" "$bst" "$cpu" "$(nproc)" $((peak / 1024))
    fi
}

# One set, ROUNDS rounds, the three programs alternating.
run_set() {
    set_name=$1; rounds=$2
    photos="$WORK/$set_name"
    count=$(ls "$photos" | grep -ci '\.jpe\?g$')
    megapixels=$(for f in "$photos"/*.jpg; do vipsheader -f width "$f"; vipsheader -f height "$f"; done |
                 paste - - | awk '{ s += $1 * $2 } END { printf "%.0f", s / 1e6 }')
    : > "$WORK/$set_name.window"; : > "$WORK/$set_name.command"; : > "$WORK/$set_name.vips"; : > "$WORK/$set_name.batch"
    echo
    echo "== $set_name: $count photographs, $megapixels megapixels in all, $rounds rounds"
    for round in $(seq 1 "$rounds"); do
        rm -rf "$photos/bench_out" "$WORK/vips"
        mkdir -p "$WORK/vips"
        timed vipsthumbnail -s 500x -o "$WORK/vips/%s_v.jpg[Q=70]" "$photos"/*.jpg
        read -r vwall vuser vsys vrss < "$WORK/time.txt"
        echo "$vwall $vuser $vsys $vrss" >> "$WORK/$set_name.vips"

        if ! timed "$DRIVER" --window "$APPDIR" "$photos" > "$WORK/window.txt" 2> "$WORK/window.err"; then
            cat "$WORK/window.err" >&2
            exit 1
        fi
        read -r wwall wuser wsys wrss < "$WORK/time.txt"
        echo "$wwall $wuser $wsys $wrss" >> "$WORK/$set_name.window"
        check_outputs window "$WORK/window.txt"
        awk '/^seconds:/ { print $2 }' "$WORK/window.txt" >> "$WORK/$set_name.batch"
        growth=$(awk '/^memory:/ { print ", memory " $3 " MB in the first tenth, " $6 " MB in the last" }' "$WORK/window.txt")

        rm -rf "$photos/bench_out"
        if ! timed "$APPDIR/skalvo" convert --width 500 --subfolder bench_out --quiet "$photos" \
                > "$WORK/command.txt" 2> "$WORK/command.err"; then
            cat "$WORK/command.err" >&2
            exit 1
        fi
        read -r cwall cuser csys crss < "$WORK/time.txt"
        echo "$cwall $cuser $csys $crss" >> "$WORK/$set_name.command"
        "$DRIVER" --check "$photos" "$photos/bench_out" > "$WORK/command.txt"
        check_outputs "command line" "$WORK/command.txt"

        phases=$(awk '/^phases:/ { print ", start-up " $3 " ms" }' "$WORK/window.txt")
        printf '  round %d: load %s; window %.2f s (cores %.2f, peak %d MB%s%s), command %.2f s (cores %.2f, peak %d MB), vipsthumbnail %.2f s (cores %.2f, peak %d MB)\n' \
            "$round" "$(cut -d' ' -f1 /proc/loadavg)" "$wwall" "$(calc "($wuser + $wsys) / $wwall")" $((wrss / 1024)) "$growth" "$phases" \
            "$cwall" "$(calc "($cuser + $csys) / $cwall")" $((crss / 1024)) \
            "$vwall" "$(calc "($vuser + $vsys) / $vwall")" $((vrss / 1024))
    done
    vmed=$(cut -d' ' -f1 "$WORK/$set_name.vips" | median); vbest=$(cut -d' ' -f1 "$WORK/$set_name.vips" | best)
    summary "window" "$WORK/$set_name.window" 0.40
    summary "command line" "$WORK/$set_name.command" 0.35
    summary "vipsthumbnail" "$WORK/$set_name.vips" ""
    # The window against the command line, round by round (each pair ran one
    # after the other): whole processes, and the window's batch alone (from the
    # click to the closing text, without building the window) against the
    # command line's whole process.
    paste -d' ' "$WORK/$set_name.window" "$WORK/$set_name.command" "$WORK/$set_name.batch" |
        awk '{ print $1 / $5, $9 / $5 }' > "$WORK/$set_name.ratio"
    printf '  %-14s window / command line %.3f (target <= 1.05; the rounds %s); the window'"'"'s batch alone / command line %.3f\n' \
        "ratio" "$(cut -d' ' -f1 "$WORK/$set_name.ratio" | median)" \
        "$(cut -d' ' -f1 "$WORK/$set_name.ratio" | sort -g | awk '{ printf "%s%.3f", (NR > 1 ? " " : ""), $1 }')" \
        "$(cut -d' ' -f2 "$WORK/$set_name.ratio" | median)"
}

run_set shipped "$ROUNDS"
run_set baseline "$ROUNDS"
run_set large "$ROUNDS"
if [ "$MANY" -gt 0 ]; then
    run_set many 1
fi
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "The window within 5% of the command line's time (ratio line), with at least 1.8 cores busy."
echo "Targets: the command line at most 0.35 and the window at most 0.40 of vipsthumbnail's time on each set,"
echo "both with at least 1.7 cores busy; peaks no higher than before (window 194 MB on the shipped set, 193 MB"
echo "in the long batch); in the long batch no more memory in the last tenth of the pictures than in the first"
echo "(window), and no higher peak than on the shipped set (command line)."
