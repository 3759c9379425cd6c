#!/usr/bin/env bash
# Usage: bench/render/startup.sh BIN_DIR BEFORE_BIN_DIR [RUNS]
# Start-up of talldrifter-render without --video: a run of one frame
# (device "No sound", no PNG file), the whole process timed from outside,
# the build and an earlier build in turn so that a busy machine slows both
# alike. Then a 20,000-frame run with the music, to show the start-up's
# share of a whole run. Uses farm-bench, else hyperfine.
set -eu
bin=$(cd "$1" && pwd); before=$(cd "$2" && pwd); runs=${3:-40}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
cp "$bin/ZEPSND.MOD" "$work/"
one="--force --frames 1 --png-every 0 --device p"
# The music module is looked for in the current directory.
whole_a="cd $work && exec $bin/talldrifter-render --out $work/a --force --frames 20000 --png-every 0 --device h"
whole_b="cd $work && exec $before/talldrifter-render --out $work/b --force --frames 20000 --png-every 0 --device h"
if command -v farm-bench >/dev/null; then
  echo "== one frame, no video"
  farm-bench -n "$runs" --warmup 3 --vs "$before/talldrifter-render --out $work/b $one" \
    -- "$bin/talldrifter-render" --out "$work/a" $one
  echo "== 20,000 frames with the music"
  farm-bench -n 8 --warmup 1 --timeout 600 --vs "sh -c '$whole_b'" -- sh -c "$whole_a"
else
  hyperfine -N -w 3 -r "$runs" "$bin/talldrifter-render --out $work/a $one" \
    "$before/talldrifter-render --out $work/b $one"
  hyperfine -w 1 -r 8 "$whole_a" "$whole_b"
fi
