# Sourced by the benchmark scripts, from the project's root: the bench binaries, the run count,
# the exiftool to compare against, a scratch folder removed on exit, and the timing helpers.
build=${BUILD:-build}
records="$build/bench/bench_WrightKit_records"
jpegs="$build/bench/bench_ExifBridge_importfile"
runs=${RUNS:-5}
exiftool=${EXIFTOOL:-$(command -v exiftool)}
for b in "$records" "$jpegs"; do
  [ -x "$b" ] || { echo "build $b first (cmake --build $build)"; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$(now)" -v b="$1" 'BEGIN {print a - b}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
# One bare exiftool over the copies in $work/one with the whole import file $work/import.json;
# its time goes to one_times.
one() {
  local start
  start=$(now)
  "$exiftool" "-json=$work/import.json" -struct -ignoreMinorErrors "$work"/one/*.jpg \
    -overwrite_original > /dev/null 2>&1
  one_times+=("$(elapsed "$start")")
}
