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
# Three modes, the first two as a user meets the program:
#   cold  a pause before every run, the programs in turn: a run after the machine has been
#         idle, as when the program is run once
#   warm  each program run BLOCK times in a row, the first of each block not counted: runs
#         back to back, as when it is run again and again
#   huge  the machine put first into the state where huge pages come fast (the huge-page floor,
#         below, run WARM_UPS times at 10000 x 10000), then the program, the huge-page floor
#         and the reference (but the printf program) once each, in turn: the program beside
#         the least that its memory and output cost, with every frame in a huge page
# After each round a probe (bench/huge_pages.cpp) builds the same matrix as the program would,
# and each block says which page state it ran in from the share of the probe's frames that
# came in huge pages: the huge-page state (90% and more), the small-page state (10% and less)
# or a mixed one. In the huge mode it also gives the program's time over the huge-page
# floor's, the median of the rounds' ratios.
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
# (cold, huge) or a block (warm); PRINTF_RUNS (default 3) those of the printf program, whose
# times vary far less; MODES (default "cold warm huge", quick "cold warm"); WARM_UPS (default
# 3) the huge-page floor's runs before each round of the huge mode; PAUSE (default 3, quick 1)
# the seconds before each cold run; BLOCK (default 4) the runs of a warm block; SIZES (default
# "5000 10000", quick 2000) the sizes, each N for N x N or RxC; DESTINATIONS (default "null
# file pipe", quick "null file") where the report goes. The runs' records and the report written
# to a file go in a temporary directory, and for --against REV's worktree and build too; all
# are removed at the end, also on Ctrl+C.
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
runs=9 pause=3 sizes="5000 10000" destinations="null file pipe" modes="cold warm huge"
[[ -n $quick ]] && runs=7 pause=1 sizes=2000 destinations="null file" modes="cold warm"
runs=${RUNS:-$runs}
pause=${PAUSE:-$pause}
sizes=${SIZES:-$sizes}
destinations=${DESTINATIONS:-$destinations}
modes=${MODES:-$modes}
block=${BLOCK:-4}
warm_ups=${WARM_UPS:-3}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
tree=build/${MATRIX_REPORT_TREES:-}bench  # where the bench preset builds
program=$tree/matrix-report
timed_run=$tree/bench/matrix-report-timed-run
floor=$tree/bench/matrix-report-floor
probe=$tree/bench/matrix-report-huge-pages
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

# The programs timed: a name, the program, the timer's flag for it and its rounds. The
# huge-page floor is a script of one line, since the timer starts a program without arguments.
huge_floor=$work/huge-page-floor
printf '#!/bin/sh\nexec %q --huge-pages\n' "$(realpath "$floor")" >"$huge_floor"
chmod +x "$huge_floor"
names=(program thp-off floor)
declare -A binary=([program]=$program [thp-off]=$program [floor]=$floor
  [floor-huge]=$huge_floor [reference]=$reference)
declare -A flag=([program]="" [thp-off]=--thp-off [floor]="" [floor-huge]="" [reference]="")
declare -A wanted=([program]=$runs [thp-off]=$runs [floor]=$runs [floor-huge]=$runs
  [reference]=$reference_runs)
declare -A label=([program]=program [thp-off]=thp-off [floor]=floor [floor-huge]=floor-hp
  [reference]=$reference_name)
rounds=$runs
if [[ -z $quick ]]; then
  names+=(reference)
  ((reference_runs > rounds)) && rounds=$reference_runs
fi
# The huge mode's programs: the program and the huge-page floor, and a reference that is
# another build of the program.
huge_names=(program floor-huge)
[[ -n $against || -n $against_program ]] && huge_names+=(reference)

# The machine put into the state where huge pages come fast: the huge-page floor faults a
# 10000 x 10000 matrix's cells in huge pages, whatever they cost, $warm_ups times.
warm_huge_pages() {
  local i
  printf '10000 10000\n' >"$work/warm-up"
  for ((i = 0; i < warm_ups; i++)); do "$floor" --huge-pages <"$work/warm-up" >/dev/null; done
}

# The share of the frames of a rows x cols matrix that come in huge pages now, in per cent, as
# the probe finds it.
huge_page_share() {
  "$probe" "$1" "$2" | sed -n 's/.*(\([0-9]*\)%).*/\1/p'
}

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
  "${pause} s pause; warm: a block of $block runs, the first not counted; huge: one run after" \
  "$warm_ups of the huge-page floor (floor-hp); ratio: the median over the program's"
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
      timed=("${names[@]}")
      [[ $mode == huge ]] && timed=("${huge_names[@]}")
      for who in "${timed[@]}"; do : >"$work/$who.runs"; done
      : >"$work/shares"
      for ((i = 0; i < rounds; i++)); do
        [[ $mode == huge ]] && warm_huge_pages
        for who in "${timed[@]}"; do
          ((i < ${wanted[$who]})) || continue
          if [[ $mode == cold ]]; then
            sleep "$pause"
            measure "$who" "$input" "$destination" count
          elif [[ $mode == huge ]]; then
            measure "$who" "$input" "$destination" count
          else
            measure "$who" "$input" "$destination" skip
            for ((j = 1; j < block; j++)); do measure "$who" "$input" "$destination" count; done
          fi
        done
        huge_page_share "$rows" "$cols" >>"$work/shares"
      done
      read -r base _ < <(cut -d' ' -f1 "$work/program.runs" | summary)
      for who in "${timed[@]}"; do
        read -r median fastest slowest tenth < <(cut -d' ' -f1 "$work/$who.runs" | summary)
        read -r peak _ < <(cut -d' ' -f2 "$work/$who.runs" | summary)
        awk -v s="$median" -v lo="$fastest" -v hi="$slowest" -v tenth="$tenth" -v base="$base" \
          -v cells="$((rows * cols))" -v bytes="$bytes" -v size="${rows}x${cols}" \
          -v to="$destination" -v mode="$mode" -v who="${label[$who]}" -v peak="$peak" \
          'BEGIN { printf "%-11s %-5s %-5s %-9s %9.4f %8.4f-%-8.4f %9.4f %8.1f %6.0f %9.1f %6.2fx\n",
                   size, to, mode, who, s, lo, hi, tenth, s * 1e9 / cells, bytes / s / 1e6,
                   peak / 1024, s / base }'
      done
      read -r share _ < <(summary <"$work/shares")
      awk -v share="$share" -v rounds="$(wc -l <"$work/shares")" 'BEGIN {
        state = share >= 90 ? "the huge-page state" : share <= 10 ? "the small-page state" \
                            : "a mixed page state"
        printf "  pages: %g%% of the probe'"'"'s frames in huge pages, the median after its %d" \
               " rounds: %s\n", share, rounds, state }'
      if [[ $mode == huge ]]; then
        read -r over _ < <(paste -d' ' <(cut -d' ' -f1 "$work/program.runs") \
          <(cut -d' ' -f1 "$work/floor-huge.runs") | awk '{ print $1 / $2 }' | summary)
        printf '  program over the huge-page floor: %.2fx, the median of the rounds'"'"' ratios\n' \
          "$over"
      fi
    done
  done
done
