#!/usr/bin/env bash
# Usage: bench/render/render_rate.sh BIN_DIR [BEFORE_BIN_DIR] [ROUNDS]
# Frames per second of talldrifter-render from BIN_DIR: the scroller with no
# PNG files (100,000 frames) and with a PNG of every frame (3,000 frames),
# each round timed for both builds one after the other, so that a busy
# machine slows both alike. Prints every round and the median.
set -u
bin=$(cd "$1" && pwd); before=${2:+$(cd "$2" && pwd)}; rounds=${3:-5}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
# Seconds for one run: FRAMES PNG_EVERY BIN
run() {
  rm -rf "$work/out"
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$3" && ./talldrifter-render --out "$work/out" --device p --keys 2:esc-down,3:esc-up \
      --frames "$1" --png-every "$2" >/dev/null) || { echo "render failed: $3" >&2; exit 1; }
  t1=$(date +%s.%N)
  echo "$t0 $t1" | awk '{printf "%.3f", $2 - $1}'
}
median() { sort -g | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
for mode in "100000 0 no-png" "3000 1 png-every-1"; do
  set -- $mode
  frames=$1 every=$2 name=$3
  : >"$work/after" ; : >"$work/before"
  for ((r = 1; r <= rounds; ++r)); do
    a=$(run "$frames" "$every" "$bin")
    line="$name round $r: $(awk -v f="$frames" -v s="$a" 'BEGIN {printf "%.0f", f / s}') frames/s"
    echo "$a" >>"$work/after"
    if [[ -n $before ]]; then
      b=$(run "$frames" "$every" "$before")
      echo "$b" >>"$work/before"
      line+=", before: $(awk -v f="$frames" -v s="$b" 'BEGIN {printf "%.0f", f / s}') frames/s"
    fi
    echo "$line"
  done
  a=$(median <"$work/after")
  summary="$name median: $(awk -v f="$frames" -v s="$a" 'BEGIN {printf "%.0f", f / s}') frames/s"
  if [[ -n $before ]]; then
    b=$(median <"$work/before")
    summary+=", before $(awk -v f="$frames" -v s="$b" 'BEGIN {printf "%.0f", f / s}') frames/s, $(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.1f", b / a}')x"
  fi
  echo "$summary"
done
