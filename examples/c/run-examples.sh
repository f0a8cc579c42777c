#!/bin/sh
# Runs the C examples built in $1 one after the other: builds a patch, lists
# it, merges it into a copy of the sample archive with the progress bar and
# extracts one merged entry again.
set -eu
bin=$1
sample=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'hello from the patch\n' > "$work/hello.txt"
"$bin/make_patch" "$work/patch.gpf" 'data\hello.txt' "$work/hello.txt"
"$bin/list" "$work/patch.gpf" > "$work/listing"
grep -q "^data\\\\hello.txt	21	file$" "$work/listing"
cp "$sample" "$work/target.grf"
"$bin/merge" "$work/patch.gpf" "$work/target.grf" 2> "$work/progress"
grep -q '\[########################################\] 1/1' "$work/progress"
mkdir "$work/out"
"$bin/extract_one" "$work/target.grf" 'data\hello.txt' "$work/out"
cmp "$work/hello.txt" "$work/out/data/hello.txt"
