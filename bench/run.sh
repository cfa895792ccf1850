#!/usr/bin/env bash
# Whole-run benchmark: matrix-report against the plain-printf baseline, both built Release,
# for several square sizes, into /dev/null and into a pipe. Checks that both print the same
# bytes, then prints median wall time, ns a cell, MB/s of report, peak memory and speed-up.
# RUNS (default 9) sets the runs of matrix-report, BASELINE_RUNS (default 3) those of the
# baseline, whose times vary far less; SIZES (default "1000 3000 5000 10000") the sizes.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${RUNS:-9}
baseline_runs=${BASELINE_RUNS:-3}
sizes=${SIZES:-"1000 3000 5000 10000"}
cmake --preset release >/dev/null
cmake --build --preset release -j >/dev/null
program=build/release/matrix-report
baseline=build/release/bench/matrix-report-baseline
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Wall seconds of one run of $1 reading $2, its output sent to $3 ("null" or "pipe").
wall_seconds() {
  local start end
  start=$(date +%s%N)
  if [[ $3 == null ]]; then
    "$1" <"$2" >/dev/null
  else
    "$1" <"$2" | cat >/dev/null
  fi
  end=$(date +%s%N)
  echo "$(((end - start) / 1000))" | awk '{ printf "%.6f\n", $1 / 1e6 }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

peak_mib() {
  /usr/bin/time -f '%M' -o "$work/rss" "$1" <"$2" >/dev/null
  awk '{ printf "%.1f\n", $1 / 1024 }' "$work/rss"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "median of $runs runs of matrix-report, $baseline_runs of the baseline"
printf '%-11s %-5s %-9s %9s %8s %8s %9s %8s\n' size to program seconds ns/cell MB/s peak_MiB speed-up
for n in $sizes; do
  input="$work/in"
  printf '%s %s\n' "$n" "$n" >"$input"
  "$program" <"$input" | sha256sum >"$work/ours.sum"
  "$baseline" <"$input" | sha256sum >"$work/base.sum"
  if ! cmp -s "$work/ours.sum" "$work/base.sum"; then
    echo "the two programs print different bytes for $n x $n" >&2
    exit 1
  fi
  bytes=$("$program" <"$input" | wc -c)
  cells=$((n * n))
  for destination in null pipe; do
    declare -A seconds=()
    # Interleaved, so that both programs meet the same passing load on the machine.
    : >"$work/baseline.times"
    : >"$work/program.times"
    for ((i = 0; i < runs || i < baseline_runs; i++)); do
      ((i < baseline_runs)) && wall_seconds "$baseline" "$input" "$destination" >>"$work/baseline.times"
      ((i < runs)) && wall_seconds "$program" "$input" "$destination" >>"$work/program.times"
    done
    seconds[baseline]=$(median <"$work/baseline.times")
    seconds[program]=$(median <"$work/program.times")
    for name in baseline program; do
      binary=${!name}
      awk -v s="${seconds[$name]}" -v base="${seconds[baseline]}" -v cells="$cells" -v bytes="$bytes" \
        -v size="${n}x${n}" -v to="$destination" -v who="$name" -v peak="$(peak_mib "$binary" "$input")" \
        'BEGIN { printf "%-11s %-5s %-9s %9.3f %8.1f %8.0f %9s %7.1fx\n", size, to, who, s, s * 1e9 / cells, bytes / s / 1e6, peak, base / s }'
    done
  done
done
