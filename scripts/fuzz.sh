#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, ASan and UBSan in build-fuzz and
# runs each for a bounded time, starting from the corpus kept in
# fuzz/corpus/ (which the run only reads). Exits non-zero on any finding;
# the input that shows it is left in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]       each target SECONDS (default 20) one after another;
#                                   the module target gets twice as long
#   scripts/fuzz.sh --merge DIR...  adds to fuzz/corpus/TARGET what in DIR/TARGET gives
#                                   new edges (libFuzzer's -merge=1 on edges alone, which
#                                   keeps the corpus small)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
targets=(module mix_rate render_script)

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTD_FUZZ=ON \
  -DTD_BUILD_TESTS=OFF -DTD_BUILD_BENCH=OFF >/dev/null
if ! cmake --build "$build" -j"$(nproc)" --target fuzzers >"$build/build.log" 2>&1; then
  grep -E "error" "$build/build.log" | head -30
  echo "fuzz build failed; see $build/build.log"
  exit 1
fi

# The module target reads files of up to the largest seed (the real module).
max_len() { [[ $1 == module ]] && echo 100000 || echo 4096; }

if [[ "${1:-}" == "--merge" ]]; then
  shift
  for t in "${targets[@]}"; do
    dirs=()
    for d in "$@"; do [[ -d "$d/$t" ]] && dirs+=("$d/$t"); done
    ((${#dirs[@]})) || continue
    "$build/fuzz/${t}_fuzz" -merge=1 -use_counters=0 -max_len="$(max_len "$t")" "$root/fuzz/corpus/$t" "${dirs[@]}" 2>&1 |
      grep -E "MERGE-OUTER: [0-9]+ new files" || true
  done
  exit 0
fi

seconds=${1:-20}
status=0
mkdir -p "$build/findings"
for t in "${targets[@]}"; do
  time=$seconds
  [[ $t == module ]] && time=$((seconds * 2))
  scratch=$(mktemp -d)
  echo "== fuzzing $t for ${time} s"
  if ! "$build/fuzz/${t}_fuzz" -max_total_time="$time" -max_len="$(max_len "$t")" -print_final_stats=1 \
      -artifact_prefix="$build/findings/$t-" "$scratch" "$root/fuzz/corpus/$t" >"$build/$t.log" 2>&1; then
    tail -40 "$build/$t.log"
    echo "$t: finding; the input is in $build/findings/"
    status=1
  else
    grep -E "^#[0-9]+[[:space:]]+DONE" "$build/$t.log" || true
  fi
  rm -rf "$scratch"
done
exit $status
