#!/usr/bin/env bash
# Whole-run benchmark. Builds Release and runs matrix-report against a reference, interleaved
# so that both meet the same passing load, for square matrices into /dev/null, a file and a
# pipe. Checks first that both print the same bytes, then prints per size and destination
# the median wall time with its spread (fastest to slowest run) and its 90th percentile (the
# time that nine runs in ten do not pass), ns a cell, MB/s of report, peak memory, and the
# reference's median over this one's.
#
#   bench/run.sh                  against the printf program (bench/printf_report.cpp)
#   bench/run.sh --against REV    against matrix-report as built at git revision REV
#
# RUNS (default 9) sets the runs of matrix-report, PRINTF_RUNS (default 3) those of the
# printf program, whose times vary far less (a revision gets RUNS); SIZES (default
# "1000 3000 5000 10000") the sizes, each N for N x N or RxC; DESTINATIONS (default
# "null file pipe") where the report goes.
set -euo pipefail
cd "$(dirname "$0")/.."

against=
if [[ ${1:-} == --against ]]; then
  against=${2:?"--against needs a git revision"}
elif [[ $# -gt 0 ]]; then
  echo "usage: bench/run.sh [--against REV]" >&2
  exit 2
fi
runs=${RUNS:-9}
sizes=${SIZES:-"1000 3000 5000 10000"}
destinations=${DESTINATIONS:-"null file pipe"}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
program=build/bench/matrix-report
timed_run=build/bench/bench/matrix-report-timed-run
work=$(mktemp -d)
cleanup() {
  [[ -n $against ]] && git worktree remove --force "$work/revision" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

if [[ -n $against ]]; then
  git worktree add --detach --quiet "$work/revision" "$against"
  cmake -G Ninja -S "$work/revision" -B "$work/revision/build" -DCMAKE_BUILD_TYPE=Release \
    -DMATRIX_REPORT_TESTS=OFF >/dev/null
  cmake --build "$work/revision/build" --target matrix-report >/dev/null
  reference=$work/revision/build/matrix-report
  reference_name=$(git rev-parse --short "$against")
  reference_runs=$runs
else
  reference=build/bench/bench/matrix-report-printf
  reference_name=printf
  reference_runs=${PRINTF_RUNS:-3}
fi

# Median, fastest, slowest and 90th percentile (the least value that nine in ten do not pass)
# of the numbers on standard input, one a line.
summary() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; t = int((9 * NR + 9) / 10); print m, v[1], v[NR], v[t] }'; }

# One run of $1 reading $2 into destination $3: prints seconds and peak KiB.
measure() {
  local to=$3
  [[ $to == file ]] && to=$work/report
  "$timed_run" "$2" "$to" "$1"
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "median (fastest-slowest) of $runs runs of matrix-report, $reference_runs of $reference_name"
printf '%-11s %-5s %-9s %9s %17s %9s %8s %6s %9s %8s\n' \
  size to program seconds spread p90 ns/cell MB/s peak_MiB speed-up
for size in $sizes; do
  rows=${size%x*}
  cols=${size#*x}
  input=$work/in
  printf '%s %s\n' "$rows" "$cols" >"$input"
  "$program" <"$input" | sha256sum >"$work/ours.sum"
  "$reference" <"$input" | sha256sum >"$work/reference.sum"
  if ! cmp -s "$work/ours.sum" "$work/reference.sum"; then
    echo "matrix-report and $reference_name print different bytes for $rows x $cols" >&2
    exit 1
  fi
  bytes=$("$program" <"$input" | wc -c)
  for destination in $destinations; do
    : >"$work/reference.runs"
    : >"$work/program.runs"
    for ((i = 0; i < runs || i < reference_runs; i++)); do
      ((i < reference_runs)) && measure "$reference" "$input" "$destination" >>"$work/reference.runs"
      ((i < runs)) && measure "$program" "$input" "$destination" >>"$work/program.runs"
    done
    read -r base _ _ < <(cut -d' ' -f1 "$work/reference.runs" | summary)
    for who in reference program; do
      read -r median fastest slowest tenth < <(cut -d' ' -f1 "$work/$who.runs" | summary)
      read -r peak _ < <(cut -d' ' -f2 "$work/$who.runs" | summary)
      name=$who
      [[ $who == reference ]] && name=$reference_name
      awk -v s="$median" -v lo="$fastest" -v hi="$slowest" -v tenth="$tenth" -v base="$base" \
        -v cells="$((rows * cols))" -v bytes="$bytes" -v size="${rows}x${cols}" -v to="$destination" \
        -v who="$name" -v peak="$peak" \
        'BEGIN { printf "%-11s %-5s %-9s %9.4f %8.4f-%-8.4f %9.4f %8.1f %6.0f %9.1f %7.2fx\n",
                 size, to, who, s, lo, hi, tenth, s * 1e9 / cells, bytes / s / 1e6, peak / 1024,
                 base / s }'
    done
  done
done
