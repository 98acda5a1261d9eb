#!/usr/bin/env bash
# A fault signal sent from outside at a random moment of a long run to a file,
# many times: every output must be a prefix of the full output, followed by
# exactly one report and status 1 (or the whole output and status 0, when the
# signal came after the end). Not part of the test suite: it takes minutes.
#   random_signals.sh PROGRAM [RUNS] [VALUES] [SIGNAL]
set -euo pipefail

program=$(realpath "${1:?usage: random_signals.sh PROGRAM [RUNS] [VALUES] [SIGNAL]}")
runs=${2:-300}
values=${3:-5000000}
signal=${4:-SEGV}

work=$(mktemp -d /tmp/repair-signals-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Values with two to four decimals, a third of them negative, ten to a line.
awk -v n="$values" 'BEGIN {
  srand(7); print n;
  for (i = 1; i <= n; ++i) {
    v = (rand() * 2000 - 700) / (i % 7 + 1);
    printf "%.*f%s", 2 + i % 3, v, (i % 10 == 0 ? "\n" : " ");
  }
  print ""; print "";
}' > "$work/input"

start=$(date +%s%N)
"$program" < "$work/input" > "$work/full" 2> "$work/full.err"
duration_ms=$(( ($(date +%s%N) - start) / 1000000 ))
full_size=$(stat -c %s "$work/full")
echo "full run: $full_size bytes in ${duration_ms} ms; $runs runs with SIG$signal at random moments"

reported=0 finished=0 early=0 bad=0
for ((run = 1; run <= runs; ++run)); do
  # Made anew by each run: a signal that stops the shell's child before it
  # opens them must not leave the last run's files to be judged.
  rm -f "$work/out" "$work/err"
  "$program" < "$work/input" > "$work/out" 2> "$work/err" &
  pid=$!
  # Anywhere in the run, from start-up to past its end.
  delay_ms=$(( RANDOM * 32768 + RANDOM ))
  delay_ms=$(( delay_ms % (duration_ms + duration_ms / 10 + 1) ))
  sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
  kill -"$signal" "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  touch "$work/out" "$work/err"
  size=$(stat -c %s "$work/out")
  reports=$(grep -c '^Exception ' "$work/err" || true)
  prefix=yes
  cmp -s -n "$size" "$work/out" "$work/full" || prefix=no
  if [[ $prefix == yes && $status == 1 && $reports == 1 ]]; then
    reported=$((reported + 1))
  elif [[ $prefix == yes && $status == 0 && $size == "$full_size" && ! -s $work/err ]]; then
    finished=$((finished + 1))
  elif [[ $prefix == yes && $status -gt 128 && ! -s $work/err ]]; then
    # Before the program's start-up installed the handlers (or before the
    # program started at all): the signal's default action.
    early=$((early + 1))
  else
    bad=$((bad + 1))
    echo "run $run: after ${delay_ms} ms, status $status, $size bytes, prefix $prefix, $reports reports"
    head -c 300 "$work/err"
  fi
done
echo "reported: $reported, finished before the signal: $finished, ended before start-up: $early, wrong: $bad"
[[ $bad == 0 ]]
