#!/usr/bin/env bash
# Writes the same 1,000 JPEGs once through MetadataReader and once by bare exiftool given the
# same shares as the reader's exiftool processes, all at once, each with the same import file,
# on fresh copies, several runs; prints the medians and their ratio last. The bridge's own
# overhead should keep the ratio at or below 1.05.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib/bare-shares.bash
. bench/lib/common.bash
bin=$jpegs
count=${COUNT:-1000}
"$bin" --make-jpegs "$work/master" "$count"
cp -r "$work/master" "$work/b"
shares=$("$bin" --make-shares "$work/b" "$work/share")

reader_times=() exiftool_times=()
for run in $(seq "$runs"); do
  rm -rf "$work/a" "$work/b"
  cp -r "$work/master" "$work/a"
  cp -r "$work/master" "$work/b"

  start=$(now)
  "$bin" --write "$work/a" > /dev/null
  reader_times+=("$(awk -v a="$(now)" -v b="$start" 'BEGIN {print a - b}')")

  start=$(now)
  bare_shares "$work/share" "$shares"
  exiftool_times+=("$(awk -v a="$(now)" -v b="$start" 'BEGIN {print a - b}')")
done

r=$(median "${reader_times[@]}")
e=$(median "${exiftool_times[@]}")
printf 'runs %d, images %d, exiftool processes %d\n' "$runs" "$count" "$shares"
awk -v r="$r" -v e="$e" 'BEGIN {printf "reader %.3fs exiftool %.3fs ratio %.2f\n", r, e, r / e}'
