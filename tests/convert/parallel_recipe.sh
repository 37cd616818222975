#!/bin/sh
# usage: parallel_recipe.sh SKALVO
# The README's GNU parallel recipe on this machine (two local job slots): a
# tree of three folders cut into three batches; the first run has one batch
# fail (an output subfolder blocked by a file), the run again converts only
# that batch, and a third run, with a new joblog, converts nothing.
# Exit 77 (skipped) without GNU parallel.
set -eu
skalvo=$1
command -v parallel >/dev/null 2>&1 || { echo "GNU parallel missing: skipped"; exit 77; }
work=$(mktemp -d)
trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$work"
mkdir -p tree/d1 tree/d2 tree/d3 home
export HOME="$work/home" # parallel keeps its own files in ~/.parallel

# Twelve pictures, four a folder, made by the program under test from one BMP.
python3 - <<'PY'
import struct
def bmp(path, w, h):
    rows = bytearray()
    for y in range(h):
        line = bytearray()
        for x in range(w):
            line += bytes(((x * 7) % 256, (y * 5) % 256, 90))
        line += b"\0" * ((4 - len(line) % 4) % 4)
        rows += line
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 54 + len(rows), 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0))
        f.write(rows)
for d in ("d1", "d2", "d3"):
    for n in range(4):
        bmp(f"tree/{d}/p{n}.bmp", 48, 32)
PY

echo "2/:" > machines
cd tree
list() {
    find . -path '*/web' -prune -o -type f \( -iname '*.jpg' -o -iname '*.jpeg' -o -iname '*.gif' -o -iname '*.bmp' \) \
        -print0 | sort -z > pictures.list
    rm -f batch.*
    split -t '\0' -l 4 -d -a 6 pictures.list batch.
}
# The recipe, with --json so the test can count what each batch converted.
recipe() {
    ls batch.* | parallel --sshloginfile ../machines --joblog "$1" --resume-failed --workdir "$PWD" \
        "$skalvo" convert -w 24 --subfolder web --no-clobber --json --files-from {} -0 > "$2" 2>/dev/null || true
}
converted() {
    python3 -c 'import json,sys; print(sum(json.loads(l).get("converted", 0) for l in open(sys.argv[1]) if "\"summary\"" in l))' "$1"
}

list
[ "$(ls batch.* | wc -l)" -eq 3 ] || fail "three batches expected"
: > d2/web # the batch of d2 cannot write its outputs
recipe ../convert.log ../run1.json
[ "$(converted ../run1.json)" -eq 8 ] || fail "first run: $(converted ../run1.json) converted, 8 expected"
[ "$(awk 'NR > 1 && $7 != 0' ../convert.log | wc -l)" -eq 1 ] || fail "first run: one failed batch expected"

rm d2/web
recipe ../convert.log ../run2.json
[ "$(converted ../run2.json)" -eq 4 ] || fail "second run: $(converted ../run2.json) converted, only the failed batch's 4 expected"
grep -q '/d2/' ../run2.json || fail "second run: the failed batch was not the one run"
if grep -q '/d1/' ../run2.json; then fail "second run ran a batch that had succeeded"; fi

# Everything again, as after losing the joblog: --no-clobber converts nothing.
list
recipe ../fresh.log ../run3.json
[ "$(converted ../run3.json)" -eq 0 ] || fail "third run: $(converted ../run3.json) converted, none expected"
[ "$(ls d1/web d2/web d3/web | grep -c bmp)" -eq 12 ] || fail "twelve outputs expected"
echo "ok"
