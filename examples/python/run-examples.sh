#!/bin/sh
# Runs the Python examples in turn: builds a patch, lists it, merges it into
# a copy of the sample archive with the progress bar, extracts one merged
# entry, and renders a sprite of the sample archive to PNG files.
#   run-examples.sh PYTHON SAMPLE-ARCHIVE   (PYTHONPATH names the module)
set -eu
python=$1
sample=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'hello from the patch\n' > "$work/hello.txt"
"$python" "$here/make_patch.py" "$work/patch.gpf" 'data\hello.txt' "$work/hello.txt"
"$python" "$here/list.py" "$work/patch.gpf" > "$work/listing"
grep -q "^data\\\\hello.txt	21	file$" "$work/listing"
cp "$sample" "$work/target.grf"
"$python" "$here/merge.py" "$work/patch.gpf" "$work/target.grf" 2> "$work/progress"
grep -q '\[########################################\] 1/1' "$work/progress"
"$python" "$here/extract_one.py" "$work/target.grf" 'data\hello.txt' "$work/out"  2>/dev/null && exit 1
mkdir "$work/out"
"$python" "$here/extract_one.py" "$work/target.grf" 'data\hello.txt' "$work/out"
cmp "$work/hello.txt" "$work/out/data/hello.txt"
"$python" "$here/sprite_to_png.py" "$sample" 'data\sprite\몬스터\petit.spr' "$work/png" > "$work/pngs"
test -s "$work/pngs"
# Each PNG decodes to its frame's pixels again (zlib and struct only).
"$python" - "$sample" "$work/png" <<'PY'
import os, struct, sys, zlib
import varnol
with varnol.open(sys.argv[1]) as archives:
    sprite = varnol.decode_sprite(archives.read("data\\sprite\\몬스터\\petit.spr"))
for number, frame in enumerate(sprite.frames):
    if frame.width == 0 or frame.height == 0:
        continue
    data = open(os.path.join(sys.argv[2], "frame%03d.png" % number), "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    width, height = struct.unpack(">II", data[16:24])
    assert (width, height) == (frame.width, frame.height)
    idat_length = struct.unpack(">I", data[33:37])[0]
    rows = zlib.decompress(data[41:41 + idat_length])
    stride = width * 4 + 1
    assert b"".join(rows[y * stride + 1:(y + 1) * stride] for y in range(height)) == frame.rgba
PY
