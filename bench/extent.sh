#!/bin/sh
# skalvo convert --max-bytes against ImageMagick's jpeg:extent on the same real
# photographs, in one run, and against a plain run of skalvo convert.
# Usage: bench/extent.sh   (as root on Debian 12; installs what is missing)
# Environment: BUILD (build folder, default build/), ROUNDS (default 3),
#              EDGE (long edge, default 1600), LIMIT (bytes, default 102400 = 100K,
#              which most of these photographs need a lower quality to meet).
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build}
ROUNDS=${ROUNDS:-3}
EDGE=${EDGE:-1600}
LIMIT=${LIMIT:-102400}
. "$ROOT/bench/sets.sh"

bench_prepare time
WORK=$(mktemp -d /tmp/skalvo-extent.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
bench_sets "$WORK"

calc() { awk "BEGIN { print $1 }"; }
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
timed() { /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" "$@"; }

# The outputs' sizes against the limit: how many over it, the smallest, mean
# and largest share of the limit used.
fill() {
    for f in "$1"/*; do stat -c %s "$f"; done |
        awk -v limit="$LIMIT" '{ n++; share = $1 / limit; s += share; if (share > 1) over++;
                                  if (n == 1 || share < lo) lo = share; if (share > hi) hi = share }
                                END { printf "%d outputs, %d over the limit; limit used: least %.1f%%, mean %.1f%%, most %.1f%%",
                                      n, over, lo * 100, s / n * 100, hi * 100 }'
}

echo
echo "$(nproc) cores; long edge $EDGE, limit $LIMIT bytes; whole processes timed; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "plain:   skalvo convert --long-edge $EDGE --into OUT --quiet FOLDER (quality 70)"
echo "limited: skalvo convert --long-edge $EDGE --max-bytes $LIMIT --into OUT --json FOLDER (quality at most 70)"
echo "peer:    mogrify -resize ${EDGE}x${EDGE} -define jpeg:extent=$LIMIT (ImageMagick, one process for the set)"

for set_name in shipped large; do
    photos="$WORK/$set_name"
    : > "$WORK/plain.t"; : > "$WORK/limited.t"; : > "$WORK/magick.t"
    echo
    echo "== $set_name: $(ls "$photos" | wc -l) photographs, $ROUNDS rounds"
    for round in $(seq 1 "$ROUNDS"); do
        rm -rf "$WORK/plain" "$WORK/limited" "$WORK/magick"
        mkdir -p "$WORK/magick"
        timed "$APPDIR/skalvo" convert --long-edge "$EDGE" --into "$WORK/plain" --quiet "$photos"
        cut -d' ' -f1 "$WORK/time.txt" >> "$WORK/plain.t"
        timed "$APPDIR/skalvo" convert --long-edge "$EDGE" --max-bytes "$LIMIT" --into "$WORK/limited" --json \
            "$photos" > "$WORK/limited.json"
        cut -d' ' -f1 "$WORK/time.txt" >> "$WORK/limited.t"
        timed mogrify -path "$WORK/magick" -resize "${EDGE}x${EDGE}" -define "jpeg:extent=$LIMIT" -format jpg \
            "$photos"/*.jpg
        cut -d' ' -f1 "$WORK/time.txt" >> "$WORK/magick.t"
        printf '  round %d: plain %.2f s, limited %.2f s, ImageMagick %.2f s\n' "$round" \
            "$(tail -n 1 "$WORK/plain.t")" "$(tail -n 1 "$WORK/limited.t")" "$(tail -n 1 "$WORK/magick.t")"
    done
    plain=$(median < "$WORK/plain.t"); limited=$(median < "$WORK/limited.t"); magick=$(median < "$WORK/magick.t")
    printf '  medians: plain %.2f s, limited %.2f s, ImageMagick %.2f s; limited / ImageMagick %.2f, limited / plain %.2f\n' \
        "$plain" "$limited" "$magick" "$(calc "$limited / $magick")" "$(calc "$limited / $plain")"
    echo "  limited:     $(fill "$WORK/limited")"
    echo "  ImageMagick: $(fill "$WORK/magick")"
    echo "  plain:       $(fill "$WORK/plain")"
    python3 - "$WORK/limited.json" "$EDGE" "$LIMIT" <<'PY'
import json, sys
edge = int(sys.argv[2])
rows = [json.loads(l) for l in open(sys.argv[1])]
pictures = [r for r in rows if not r.get("summary") and r.get("outcome") == "converted"]
smaller = [r for r in pictures if max(r["width_out"], r["height_out"]) < edge]
qualities = sorted(r["quality"] for r in pictures)
print("  limited: qualities chosen %s; %d made smaller than asked" % (qualities, len(smaller)))
bound = [r for r in pictures if r["quality"] < 70]
if bound:
    shares = sorted(r["bytes_out"] / int(sys.argv[3]) * 100 for r in bound)
    print("  limited, the %d pictures the limit bound: limit used least %.1f%%, mean %.1f%%, most %.1f%%"
          % (len(bound), shares[0], sum(shares) / len(shares), shares[-1]))
PY
done
