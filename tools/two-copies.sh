#!/usr/bin/env bash
# Starts two copies of the built game together on a new profile, again and
# again, lets both reach play, ends both with SIGTERM, and fails when either
# copy reported a save that did not land or did not end cleanly. Then runs
# the program test in which one copy wins the first route while another,
# started before it, runs out of time on it, as many rounds over, and fails
# when a round loses the win. A stress check of saving from two processes at
# once, kept out of the test suite for its time (each round starts the game
# twice).
# Usage: tools/two-copies.sh [rounds (10)] [build folder (build)]
# Runs under its own virtual X server when DISPLAY is not set.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
build=${2:-build}
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$rounds" "$build"
fi
export ALSOFT_DRIVERS=null LIBGL_ALWAYS_SOFTWARE=1
failed=0
for round in $(seq 1 "$rounds"); do
  home=$(mktemp -d /tmp/trambeo-two-copies-XXXXXX)
  XDG_DATA_HOME=$home "$build/trambeo" >"$home/first.log" 2>&1 &
  first=$!
  XDG_DATA_HOME=$home "$build/trambeo" >"$home/second.log" 2>&1 &
  second=$!
  # Both at play, or two minutes gone.
  for _ in $(seq 1 1200); do
    if grep -q "play starts" "$home/first.log" && grep -q "play starts" "$home/second.log"; then
      break
    fi
    sleep 0.1
  done
  kill -TERM "$first" "$second" 2>/dev/null || true
  status=0
  wait "$first" || status=$?
  wait "$second" || status=$?
  problems=$(grep -hE "Not saved|kept unchanged|saving .* failed|cannot be read" "$home/first.log" "$home/second.log" || true)
  if [ "$status" -ne 0 ] || [ -n "$problems" ]; then
    echo "round $round: exit status $status; logs in $home"
    [ -n "$problems" ] && echo "$problems"
    failed=$((failed + 1))
  else
    echo "round $round: both copies saved everything"
    rm -rf "$home"
  fi
done
echo "$((rounds - failed)) passed, $failed failed"

# One copy wins, the other loses after it: the win stays in every round.
test_binary="$build/tests/game/shell/game_shell_RouteMouseProgramGLTest"
progress_log=$(mktemp /tmp/trambeo-two-copies-progress-XXXXXX)
if "$test_binary" --gtest_filter='TwoCopiesProgramTest.*' --gtest_repeat="$rounds" >"$progress_log" 2>&1; then
  echo "$rounds rounds of a win and a loss on one profile kept the win"
  rm -f "$progress_log"
else
  echo "a win and a loss on one profile: $(grep -cE '^\[  FAILED  \] TwoCopies.*\([0-9]+ ms\)$' "$progress_log") of $rounds rounds failed; log in $progress_log"
  failed=$((failed + 1))
fi
[ "$failed" -eq 0 ]
