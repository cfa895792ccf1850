#!/usr/bin/env bash
# Whole-run benchmark. Builds the bench preset and times matrix-report beside what a user
# knows: the same build with transparent huge pages disabled for it ("thp-off"), the floor
# (bench/floor.cpp: the program's memory and output bytes, nothing computed) and a reference,
# for square matrices into /dev/null, a file and a pipe, each run a whole process. Checks first
# that the program prints the reference's bytes and the floor as many, then prints per size,
# destination and mode the median wall time with its spread (fastest to slowest run) and its
# 90th percentile (the time that nine runs in ten do not pass), ns a cell, MB/s of report, peak
# memory, and each one's median over the program's.
#
# Two modes, as a user meets the program:
#   cold  a pause before every run, the programs in turn: a run after the machine has been
#         idle, as when the program is run once
#   warm  each program run BLOCK times in a row, the first of each block not counted: runs
#         back to back, as when it is run again and again
#
#   bench/run.sh                the printf program (bench/printf_report.cpp) as reference
#   bench/run.sh --against REV  matrix-report as built at git revision REV as reference
#   bench/run.sh --against-program PROGRAM
#                               another build of matrix-report (a static one, say) as reference
#   bench/run.sh --quick        no reference timed (the printf program only checks the bytes):
#                               2000 x 2000 to /dev/null and a file, 7 rounds, a 1 s pause,
#                               under a minute
#
# RUNS (default 9, quick 7) sets the rounds of each mode, in which each program runs once
# (cold) or a block (warm); PRINTF_RUNS (default 3) those of the printf program, whose times
# vary far less; MODES (default "cold warm"); PAUSE (default 3, quick 1) the seconds before each
# cold run; BLOCK (default 4) the runs of a warm block; SIZES (default "5000 10000", quick
# 2000) the sizes, each N for N x N or RxC; DESTINATIONS (default "null file pipe", quick
# "null file") where the report goes. The runs' records and the report written to a file go in
# a temporary directory, and for --against REV's worktree and build too; all are removed at
# the end, also on Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."

quick='' against='' against_program=''
case ${1:-} in
  "") ;;
  --quick) quick=1 ;;
  --against) against=${2:?"--against needs a git revision"} ;;
  --against-program) against_program=$(realpath "${2:?"--against-program needs a program"}") ;;
  *) echo "usage: bench/run.sh [--quick | --against REV | --against-program PROGRAM]" >&2; exit 2 ;;
esac
runs=9 pause=3 sizes="5000 10000" destinations="null file pipe"
[[ -n $quick ]] && runs=7 pause=1 sizes=2000 destinations="null file"
runs=${RUNS:-$runs}
pause=${PAUSE:-$pause}
sizes=${SIZES:-$sizes}
destinations=${DESTINATIONS:-$destinations}
modes=${MODES:-"cold warm"}
block=${BLOCK:-4}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
tree=build/${MATRIX_REPORT_TREES:-}bench  # where the bench preset builds
program=$tree/matrix-report
timed_run=$tree/bench/matrix-report-timed-run
work=$(mktemp -d)
cleanup() {
  if [[ -n $against ]]; then git worktree remove --force "$work/revision" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ -n $against ]]; then
  git worktree add --detach --quiet "$work/revision" "$against"
  cmake -G Ninja -S "$work/revision" -B "$work/revision/build" -DCMAKE_BUILD_TYPE=Release \
    -DMATRIX_REPORT_TESTS=OFF >/dev/null
  cmake --build "$work/revision/build" --target matrix-report >/dev/null
  reference=$work/revision/build/matrix-report
  reference_name=$(git rev-parse --short "$against")
  reference_runs=$runs
elif [[ -n $against_program ]]; then
  reference=$against_program
  reference_name=$(basename "$(dirname "$against_program")")
  reference_runs=$runs
else
  reference=$tree/matrix-report-printf
  reference_name="printf"
  reference_runs=${PRINTF_RUNS:-3}
fi

# Median, fastest, slowest and 90th percentile (the least value that nine in ten do not pass)
# of the numbers on standard input, one a line.
summary() { sort -g | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; t = int((9 * NR + 9) / 10); print m, v[1], v[NR], v[t] }'; }

# The programs timed: a name, the program, the timer's flag for it and its rounds.
names=(program thp-off floor)
declare -A binary=([program]=$program [thp-off]=$program [floor]=$tree/bench/matrix-report-floor
  [reference]=$reference)
declare -A flag=([program]="" [thp-off]=--thp-off [floor]="" [reference]="")
declare -A wanted=([program]=$runs [thp-off]=$runs [floor]=$runs [reference]=$reference_runs)
declare -A label=([program]=program [thp-off]=thp-off [floor]=floor [reference]=$reference_name)
rounds=$runs
if [[ -z $quick ]]; then
  names+=(reference)
  ((reference_runs > rounds)) && rounds=$reference_runs
fi

# One run of program $1 reading $2 into destination $3: appends seconds and peak KiB to its
# file of runs where $4 says to count it.
measure() {
  local to=$3
  [[ $to == file ]] && to=$work/report
  local line
  # shellcheck disable=SC2086 # the flag is one word or none
  line=$("$timed_run" ${flag[$1]} "$2" "$to" "${binary[$1]}")
  [[ $4 == count ]] && echo "$line" >>"$work/$1.runs"
  return 0
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
references=
[[ -z $quick ]] && references=", $reference_runs of $reference_name"
echo "median (fastest-slowest) of $runs rounds of each$references; cold: one run after a" \
  "${pause} s pause; warm: a block of $block runs, the first not counted; ratio: the median" \
  "over the program's"
printf '%-11s %-5s %-5s %-9s %9s %17s %9s %8s %6s %9s %7s\n' \
  size to mode program seconds spread p90 ns/cell MB/s peak_MiB ratio
for size in $sizes; do
  rows=${size%x*}
  cols=${size#*x}
  input=$work/in
  printf '%s %s\n' "$rows" "$cols" >"$input"
  ours=$("$program" <"$input" | sha256sum)
  if [[ $ours != $("$reference" <"$input" | sha256sum) ]]; then
    echo "matrix-report and $reference_name print different bytes for $rows x $cols" >&2
    exit 1
  fi
  bytes=$("$program" <"$input" | wc -c)
  if [[ $bytes != $("${binary[floor]}" <"$input" | wc -c) ]]; then
    echo "the floor and matrix-report print different counts of bytes for $rows x $cols" >&2
    exit 1
  fi
  for destination in $destinations; do
    for mode in $modes; do
      for who in "${names[@]}"; do : >"$work/$who.runs"; done
      for ((i = 0; i < rounds; i++)); do
        for who in "${names[@]}"; do
          ((i < ${wanted[$who]})) || continue
          if [[ $mode == cold ]]; then
            sleep "$pause"
            measure "$who" "$input" "$destination" count
          else
            measure "$who" "$input" "$destination" skip
            for ((j = 1; j < block; j++)); do measure "$who" "$input" "$destination" count; done
          fi
        done
      done
      read -r base _ < <(cut -d' ' -f1 "$work/program.runs" | summary)
      for who in "${names[@]}"; do
        read -r median fastest slowest tenth < <(cut -d' ' -f1 "$work/$who.runs" | summary)
        read -r peak _ < <(cut -d' ' -f2 "$work/$who.runs" | summary)
        awk -v s="$median" -v lo="$fastest" -v hi="$slowest" -v tenth="$tenth" -v base="$base" \
          -v cells="$((rows * cols))" -v bytes="$bytes" -v size="${rows}x${cols}" \
          -v to="$destination" -v mode="$mode" -v who="${label[$who]}" -v peak="$peak" \
          'BEGIN { printf "%-11s %-5s %-5s %-9s %9.4f %8.4f-%-8.4f %9.4f %8.1f %6.0f %9.1f %6.2fx\n",
                   size, to, mode, who, s, lo, hi, tenth, s * 1e9 / cells, bytes / s / 1e6,
                   peak / 1024, s / base }'
      done
    done
  done
done
