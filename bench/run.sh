#!/bin/sh
# The batch against vipsthumbnail on the same real photographs, in one run.
# Usage: bench/run.sh   (as root on Debian 12; installs what is missing)
# Environment: BUILD (build folder, default build/), ROUNDS (default 5),
#              MANY (pictures in the long batch, default 500; 0 leaves it out).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
ROUNDS=${ROUNDS:-5}
MANY=${MANY:-500}
WALLPAPERS="lomiri-wallpapers-16.04 lomiri-wallpapers-20.04"

# ---- what the benchmark needs ------------------------------------------------
make -C "$ROOT" deps
missing=""
for p in $WALLPAPERS libvips-tools libjpeg-turbo-progs imagemagick time; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD" --target batch_bench skalvo_register skalvo -j"$(nproc)"
APPDIR="$BUILD/Skalvo"
DRIVER="$BUILD/bench/batch_bench"

# ---- the photographs -------------------------------------------------------------
# shipped:  the JPEG photographs the wallpaper packages ship (mostly progressive)
# baseline: the same photographs as baseline JPEGs, as cameras write them
# large:    two of them scaled up with Lanczos to 6000 x 3750 (22 megapixels)
# many:     MANY links to the shipped and baseline photographs, for memory growth
WORK=$(mktemp -d /tmp/skalvo-bench.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/shipped" "$WORK/baseline" "$WORK/large" "$WORK/many"
dpkg -L $WALLPAPERS | grep -iE '\.jpe?g$' | sort -u | while read -r f; do
    [ -f "$f" ] || continue
    name=$(basename "$f")
    cp "$f" "$WORK/shipped/$name"
    jpegtran -copy all -outfile "$WORK/baseline/${name%.*}.jpg" "$f"
done
for f in $(ls "$WORK/shipped"/*.jpg | head -n 2); do
    convert "$f" -filter Lanczos -resize '6000x3750!' -quality 92 "$WORK/large/$(basename "$f")"
done
if [ "$MANY" -gt 0 ]; then
    i=0
    while [ "$i" -lt "$MANY" ]; do
        for f in "$WORK/shipped"/*.jpg "$WORK/baseline"/*.jpg; do
            [ "$i" -lt "$MANY" ] || break
            ln "$f" "$WORK/many/$(printf 'p%04d' "$i").jpg"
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
echo "$(nproc) cores; width 500, JPEG quality 70; whole processes timed, start-up included"
echo "batch: batch_bench --window (the main window offscreen: folder chosen, all selected, convert clicked)"
echo "peer:  vipsthumbnail -s 500x (its default threads)"

# One set, ROUNDS rounds, the two programs alternating.
run_set() {
    set_name=$1; rounds=$2
    photos="$WORK/$set_name"
    count=$(ls "$photos" | grep -c '\.jpg$')
    megapixels=$(for f in "$photos"/*.jpg; do vipsheader -f width "$f"; vipsheader -f height "$f"; done |
                 paste - - | awk '{ s += $1 * $2 } END { printf "%.0f", s / 1e6 }')
    : > "$WORK/$set_name.batch"; : > "$WORK/$set_name.vips"
    echo
    echo "== $set_name: $count photographs, $megapixels megapixels in all, $rounds rounds"
    for round in $(seq 1 "$rounds"); do
        rm -rf "$photos/bench_out" "$WORK/vips"
        mkdir -p "$WORK/vips"
        /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" \
            vipsthumbnail -s 500x -o "$WORK/vips/%s_v.jpg[Q=70]" "$photos"/*.jpg
        read -r vwall vuser vsys vrss < "$WORK/time.txt"
        if ! /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" "$DRIVER" --window "$APPDIR" "$photos" \
                > "$WORK/batch.txt" 2> "$WORK/batch.err"; then
            cat "$WORK/batch.err" >&2
            exit 1
        fi
        read -r bwall buser bsys brss < "$WORK/time.txt"
        echo "$bwall $buser $bsys $brss" >> "$WORK/$set_name.batch"
        echo "$vwall $vuser $vsys $vrss" >> "$WORK/$set_name.vips"
        check=$(awk '/^seconds:/ { print "missing " $6 ", messages " $8 }' "$WORK/batch.txt")
        # A batch that left pictures out did less work than the peer: its time means nothing.
        case "$check" in
            "missing 0, messages 0") ;;
            *) echo "the batch did not convert every picture ($check)" >&2; exit 1 ;;
        esac
        growth=$(awk '/^memory:/ { print ", memory " $3 " MB in the first tenth, " $6 " MB in the last" }' "$WORK/batch.txt")
        printf '  round %d: batch %.2f s (cpu %.2f, peak %d MB, %s%s), vipsthumbnail %.2f s (peak %d MB)\n' \
            "$round" "$bwall" "$(calc "($buser + $bsys) / $bwall")" $((brss / 1024)) "$check" "$growth" \
            "$vwall" $((vrss / 1024))
    done
    bmed=$(cut -d' ' -f1 "$WORK/$set_name.batch" | median); bbest=$(cut -d' ' -f1 "$WORK/$set_name.batch" | best)
    vmed=$(cut -d' ' -f1 "$WORK/$set_name.vips" | median); vbest=$(cut -d' ' -f1 "$WORK/$set_name.vips" | best)
    cpu=$(awk '{ print ($2 + $3) / $1 }' "$WORK/$set_name.batch" | median)
    bpeak=$(cut -d' ' -f4 "$WORK/$set_name.batch" | largest); vpeak=$(cut -d' ' -f4 "$WORK/$set_name.vips" | largest)
    printf '  batch          median %.2f s, best %.2f s; cpu use %.2f of %d cores; peak %d MB\n' \
        "$bmed" "$bbest" "$cpu" "$(nproc)" $((bpeak / 1024))
    printf '  vipsthumbnail  median %.2f s, best %.2f s; peak %d MB\n' "$vmed" "$vbest" $((vpeak / 1024))
    printf '  ratio          %.2f of the median, %.2f of the best (target <= 0.45)\n' \
        "$(calc "$bmed / $vmed")" "$(calc "$bbest / $vbest")"
}

run_set shipped "$ROUNDS"
run_set baseline "$ROUNDS"
run_set large "$ROUNDS"
if [ "$MANY" -gt 0 ]; then
    run_set many 1
fi
echo
echo "Targets: ratio at most 0.45 on each set, batch peak at most 160 MB, and in the long batch no more"
echo "memory in the last tenth of the pictures than in the first."
