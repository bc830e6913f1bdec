#!/usr/bin/env bash
# Writes the same 5,000 small JPEGs three ways, on fresh copies, several runs, the order of the
# three turned round every other run: through the metadata queue (its exiftool processes
# running at once), by one bare exiftool process with the equivalent import file, and by
# exiftool's own CSV import with the same values. The queue is timed from enqueue to completion
# by the program itself; the whole program's time is shown too. Prints the three medians and,
# on its last line, "ratio N.NN": queue time / one bare exiftool's time. The target is at most
# 0.30 on a machine with 8 or more cores.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib/common.bash
count=${COUNT:-5000}
"$jpegs" --make-jpegs "$work/master" "$count"
"$records" --make-csv "$work/shots.csv" "$count"
# The copies are made again before every run, under the same paths the files below name.
cp -r "$work/master" "$work/one"
cp -r "$work/master" "$work/csv"
"$records" --make-import "$work/one" "$work/shots.csv" "$work/import.json"
"$records" --make-import "$work/csv" "$work/shots.csv" "$work/import-csv.json"
"$records" --make-exiftool-csv "$work/import-csv.json" "$work/import.csv"

queue_times=() program_times=() one_times=() csv_times=()
queue() {
  local start
  start=$(now)
  "$records" --queue-write "$work/queue" "$work/shots.csv" "$work/seconds" > /dev/null
  program_times+=("$(elapsed "$start")")
  queue_times+=("$(cat "$work/seconds")")
}
csv() {
  local start
  start=$(now)
  "$exiftool" "-csv=$work/import.csv" -sep ';' -ignoreMinorErrors "$work"/csv/*.jpg \
    -overwrite_original > /dev/null 2>&1
  csv_times+=("$(elapsed "$start")")
}
for run in $(seq "$runs"); do
  for copy in queue one csv; do
    rm -rf "${work:?}/$copy"
    cp -r "$work/master" "$work/$copy"
  done
  if ((run % 2)); then queue; one; csv; else csv; one; queue; fi
done

q=$(median "${queue_times[@]}")
p=$(median "${program_times[@]}")
o=$(median "${one_times[@]}")
c=$(median "${csv_times[@]}")
printf 'runs %d, images %d, cores %d: queue %.3fs (whole program %.3fs), one exiftool %.3fs, exiftool CSV import %.3fs (medians)\n' \
  "$runs" "$count" "$(nproc)" "$q" "$p" "$o" "$c"
awk -v q="$q" -v o="$o" 'BEGIN {printf "ratio %.2f\n", q / o}'
