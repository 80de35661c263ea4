#!/usr/bin/env bash
# A fuzzing campaign: builds the libFuzzer targets with clang in their own
# build folder and runs each for the given number of minutes, starting from
# its corpus under fuzz/ and keeping every new input it finds.
#
# Usage: tools/fuzz-campaign.sh [-m minutes] [-j parallel] [-b build-dir] [--merge] [target...]
#   -m minutes   how long each target runs (default 5; 0 only builds)
#   -j parallel  how many targets run at once (default 1); each run is niced
#   -b build-dir the clang build folder (default build-fuzz)
#   --merge      afterwards, add the kept inputs that reach new code to the
#                corpus under fuzz/ (minimised by libFuzzer's merge)
#   target...    fuzz_xml, fuzz_player, ... (default: every target under fuzz/)
#
# New inputs are kept in <build-dir>/corpus/<target>, so a later campaign goes
# on from where this one stopped. A crash, leak or time-out leaves its input
# in <build-dir>/findings/<target>/ and the run's output in
# <build-dir>/logs/<target>.log; the script then ends with status 1.
# Replaying a finding: <build-dir>/fuzz/<area>/<target> <input>
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=5
parallel=1
build=build-fuzz
merge=0
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    -m) minutes=$2; shift 2 ;;
    -j) parallel=$2; shift 2 ;;
    -b) build=$2; shift 2 ;;
    --merge) merge=1; shift ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    -*) echo "fuzz-campaign: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

# Every target and its corpus, from the fuzz/ folders' CMakeLists.txt files.
declare -A corpusOf folderOf
while IFS='|' read -r name dir; do
  corpusOf[$name]="$dir/corpus"
  folderOf[$name]="${dir#./}"
done < <(grep -H 'vq_add_fuzz_target(' fuzz/*/CMakeLists.txt \
  | sed -E 's#^(.*)/CMakeLists.txt:.*vq_add_fuzz_target\(([A-Za-z0-9_]+).*#\2|\1#')
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(printf '%s\n' "${!corpusOf[@]}" | sort)
fi
for t in "${targets[@]}"; do
  [ -n "${corpusOf[$t]:-}" ] || { echo "fuzz-campaign: no fuzz target $t" >&2; exit 2; }
done

if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DVQ_LIBFUZZER=ON -DVQ_BUILD_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j "${VQ_BUILD_JOBS:-4}" --target "${targets[@]}"
[ "$minutes" -gt 0 ] || exit 0

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp:print_suppressions=0"

run_one() {
  local t=$1
  local exe="$build/${folderOf[$t]}/$t"
  local kept="$build/corpus/$t" findings="$build/findings/$t" log="$build/logs/$t.log"
  mkdir -p "$kept" "$findings" "$build/logs"
  echo "fuzz-campaign: $t for $minutes min"
  # The readers log every problem they meet; the program's own output is
  # closed (-close_fd_mask=2) so that logging does not slow the run down.
  # libFuzzer's report of a finding still reaches the log.
  if nice "$exe" -max_total_time=$((minutes * 60)) -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
      -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$findings/" \
      "$kept" "${corpusOf[$t]}" >"$log" 2>&1; then
    echo "fuzz-campaign: $t clean, $(ls "$kept" | wc -l) kept inputs; $(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)"
    return 0
  fi
  echo "fuzz-campaign: $t FOUND A PROBLEM; see $log and $findings/" >&2
  return 1
}

status=0
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n || status=1
  done
done
for p in "${pids[@]}"; do
  wait "$p" 2>/dev/null || true
done
# Collect the statuses of the runs that were still going.
for t in "${targets[@]}"; do
  if ls "$build/findings/$t"/{crash,leak,timeout,oom}-* >/dev/null 2>&1; then
    status=1
  fi
done

if [ "$merge" = 1 ]; then
  for t in "${targets[@]}"; do
    exe="$build/${folderOf[$t]}/$t"
    before=$(ls "${corpusOf[$t]}" | wc -l)
    "$exe" -merge=1 -close_fd_mask=2 "${corpusOf[$t]}" "$build/corpus/$t" >>"$build/logs/$t.log" 2>&1 || status=1
    echo "fuzz-campaign: $t corpus $before -> $(ls "${corpusOf[$t]}" | wc -l) inputs"
  done
fi
exit $status
