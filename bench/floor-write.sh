#!/usr/bin/env bash
# How near a big write comes to the machine's own speed. Writes the same 20,000 small JPEGs,
# on fresh copies, at least 5 rounds, the order turned round every other round: through the
# metadata queue, by bare exiftool over the same shares as the queue's processes, all at once
# (the floor: exiftool's own work, spread as the queue spreads it), and by one bare exiftool
# with the equivalent import file. The queue is timed from enqueue to completion by the program
# itself, whose whole time and peak memory are shown too. Each ratio is the median of the
# rounds' own ratios, the sides of a round being timed back to back.
# Its last four lines: "processes P" (the queue's exiftool processes), "peak MB N" (the median
# of the program's own peak memory), "floor ratio N.NN" (queue / bare shares; target at most
# 1.10) and "ratio N.NN" (queue / one exiftool; target at most 0.10 on 15 or more cores).
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib/bare-shares.bash
. bench/lib/common.bash
count=${COUNT:-20000}
((runs >= 5)) || runs=5
"$jpegs" --make-jpegs "$work/master" "$count"
"$records" --make-csv "$work/shots.csv" "$count"
# The copies are made again before every round, under the same paths the files below name.
cp -r "$work/master" "$work/bare"
cp -r "$work/master" "$work/one"
shares=$("$records" --make-shares "$work/bare" "$work/shots.csv" "$work/share")
"$records" --make-import "$work/one" "$work/shots.csv" "$work/import.json"

queue_times=() program_times=() peaks=() bare_times=() one_times=() floor_ratios=() ratios=()
queue() {
  local start
  start=$(now)
  "$records" --queue-write "$work/queue" "$work/shots.csv" "$work/seconds" "$work/peak" \
    > /dev/null
  program_times+=("$(elapsed "$start")")
  queue_times+=("$(cat "$work/seconds")")
  peaks+=("$(cat "$work/peak")")
}
bare() {
  local start
  start=$(now)
  bare_shares "$work/share" "$shares"
  bare_times+=("$(elapsed "$start")")
}
for run in $(seq "$runs"); do
  for copy in queue bare one; do
    rm -rf "${work:?}/$copy"
    cp -r "$work/master" "$work/$copy"
  done
  # The fresh copies reach the disk first, so their write-back slows no side of the round.
  sync
  if ((run % 2)); then queue; bare; one; else one; bare; queue; fi
  floor_ratios+=("$(awk -v q="${queue_times[-1]}" -v b="${bare_times[-1]}" 'BEGIN {print q / b}')")
  ratios+=("$(awk -v q="${queue_times[-1]}" -v o="${one_times[-1]}" 'BEGIN {print q / o}')")
done

printf 'runs %d, images %d, cores %d: queue %.3fs (whole program %.3fs), bare shares %.3fs, one exiftool %.3fs (medians)\n' \
  "$runs" "$count" "$(nproc)" "$(median "${queue_times[@]}")" "$(median "${program_times[@]}")" \
  "$(median "${bare_times[@]}")" "$(median "${one_times[@]}")"
printf 'processes %d\n' "$shares"
printf 'peak MB %.0f\n' "$(median "${peaks[@]}")"
printf 'floor ratio %.2f\n' "$(median "${floor_ratios[@]}")"
printf 'ratio %.2f\n' "$(median "${ratios[@]}")"
