#!/usr/bin/env bash
# Writes the same 1,000 JPEGs once through the metadata queue and once by bare exiftool given
# the same shares as the queue's exiftool processes, all at once (one process when the write is
# too small to split), each with an equivalent import file, on fresh copies, several runs in
# alternating order. The queue is timed from enqueue to completion by the program itself; the
# whole program's time, with its start and the CSV, is shown too. Prints the medians and, on
# its last line, "ratio N.NN": the median of each run's queue / exiftool, the two sides of a
# run being timed back to back, so that the machine's drift between runs moves neither.
# The target is at most 1.05.
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib/bare-shares.bash
. bench/lib/common.bash
count=${COUNT:-1000}
"$jpegs" --make-jpegs "$work/master" "$count"
"$records" --make-csv "$work/shots.csv" "$count"
cp -r "$work/master" "$work/b"
shares=$("$records" --make-shares "$work/b" "$work/shots.csv" "$work/share")

queue_times=() program_times=() exiftool_times=() ratios=()
for run in $(seq "$runs"); do
  rm -rf "$work/a" "$work/b"
  cp -r "$work/master" "$work/a"
  cp -r "$work/master" "$work/b"

  # Turned round every other run, so that neither side always follows the copying.
  for side in $( ((run % 2)) && echo "queue bare" || echo "bare queue"); do
    start=$(now)
    if [ "$side" = queue ]; then
      "$records" --queue-write "$work/a" "$work/shots.csv" "$work/seconds" > /dev/null
      program_times+=("$(elapsed "$start")")
      queue_times+=("$(cat "$work/seconds")")
    else
      bare_shares "$work/share" "$shares"
      exiftool_times+=("$(elapsed "$start")")
    fi
  done
  ratios+=("$(awk -v q="${queue_times[-1]}" -v e="${exiftool_times[-1]}" 'BEGIN {print q / e}')")
done

q=$(median "${queue_times[@]}")
p=$(median "${program_times[@]}")
e=$(median "${exiftool_times[@]}")
printf 'runs %d, images %d, exiftool processes %d: queue %.3fs (whole program %.3fs), exiftool %.3fs (medians)\n' \
  "$runs" "$count" "$shares" "$q" "$p" "$e"
printf 'ratio %.2f\n' "$(median "${ratios[@]}")"
