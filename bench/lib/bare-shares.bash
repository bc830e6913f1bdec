# Sourced by the benchmark scripts. bare_shares PREFIX N runs bare exiftool once for each of the
# N shares that a bench binary's --make-shares wrote (PREFIX.<n>.json, PREFIX.<n>.args), all at
# once, as the processes of one write run; it returns when the last has ended.
bare_shares() {
  local prefix=$1 count=$2 n
  local -a files
  for n in $(seq "$count"); do
    mapfile -t files < "$prefix.$n.args"
    "$exiftool" "-json=$prefix.$n.json" -struct -ignoreMinorErrors "${files[@]}" \
      -overwrite_original > /dev/null 2>&1 &
  done
  wait
}
