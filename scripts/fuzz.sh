#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in FUZZ_DIR) and runs each for
# FUZZ_SECONDS from a scratch copy of its corpus, so the kept corpus in
# fuzz/corpus/ only changes by hand. An input that breaks a rule is written to
# the printed artifact directory; once understood, copy it into
# fuzz/corpus/<name>/ so that `make test` replays it for good.
#   FUZZ_TARGETS="editor loader"  runs only those targets (default: all)
#   fuzz/<name>_fuzz.options      extra libFuzzer flags of one target
set -euo pipefail
cd "$(dirname "$0")/.."

FUZZ_DIR=${FUZZ_DIR:-build-fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-300}
FUZZ_TARGETS=${FUZZ_TARGETS:-}
JOBS=${JOBS:-2}

all_targets() {
  local f
  for f in fuzz/*_fuzz.cpp; do
    f=${f#fuzz/}
    echo "${f%_fuzz.cpp}"
  done
}

# libFuzzer's closing figures: the last status line and the final stats.
summary() {
  local name=$1 log=$2 status=$3
  local last execs rate
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  printf '%-10s %s  runs %s, %s exec/s, coverage: %s\n' "$name" "$status" "${execs:-?}" "${rate:-?}" \
    "$(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9]+[a-zA-Z]*' || echo '?')"
}

bash scripts/install-deps.sh fuzz

targets=${FUZZ_TARGETS//,/ }
[ -n "$targets" ] || targets=$(all_targets)
for name in $targets; do
  [ -f "fuzz/${name}_fuzz.cpp" ] || { echo "no fuzz target '$name' (have: $(all_targets | xargs))" >&2; exit 2; }
done

cmake -S . -B "$FUZZ_DIR" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_FLAGS="-g -O1" -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_SANITIZE=OFF >/dev/null
for name in $targets; do
  cmake --build "$FUZZ_DIR" -j "$JOBS" --target "${name}_fuzz"
done

results=()
failed=0
for name in $targets; do
  run="$FUZZ_DIR/run/$name"
  rm -rf "$run"
  mkdir -p "$run/corpus" "$run/artifacts"
  [ -d "fuzz/corpus/$name" ] && cp -R "fuzz/corpus/$name/." "$run/corpus/"
  options=()
  [ -f "fuzz/${name}_fuzz.options" ] && read -r -a options < "fuzz/${name}_fuzz.options"
  # Scratch files of the target, in memory where possible; gone after the run.
  scratch=$(mktemp -d /dev/shm/qvfuzz-run.XXXXXX 2>/dev/null || mktemp -d "$run/tmp.XXXXXX")
  echo "== $name: ${FUZZ_SECONDS}s; findings go to $run/artifacts/"
  status=ok
  TMPDIR="$scratch" "$FUZZ_DIR/fuzz/${name}_fuzz" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 -timeout=30 \
    -artifact_prefix="$run/artifacts/" "${options[@]}" "$run/corpus" > "$run/fuzz.log" 2>&1 || status=FAILED
  rm -rf "$scratch"
  # The progress lines stay in the log; show the rest (start, stats, any fault).
  grep -vE '^#[0-9]+[[:space:]]+(NEW|REDUCE|pulse)' "$run/fuzz.log" | tail -n 60 || true
  if [ "$status" != ok ] || [ -n "$(ls -A "$run/artifacts")" ]; then
    status=FAILED
    failed=1
    echo "   findings in $run/artifacts/:"
    ls -l "$run/artifacts/"
  fi
  results+=("$(summary "$name" "$run/fuzz.log" "$status")")
done

echo
echo "== fuzzing, ${FUZZ_SECONDS}s per target (full logs in $FUZZ_DIR/run/<name>/fuzz.log)"
printf '%s\n' "${results[@]}"
exit $failed
