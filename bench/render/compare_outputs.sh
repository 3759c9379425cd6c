#!/usr/bin/env bash
# Usage: bench/render/compare_outputs.sh BEFORE_BIN_DIR AFTER_BIN_DIR [FRAMES]
# Renders the same long scripts with two builds of talldrifter-render and
# compares what they wrote: frames.csv and audio.wav byte for byte, the PNG
# files by their pixels (ImageMagick's signature). For proving that a speed
# change leaves the output as it was. Exit 0 when everything is the same.
set -u
before=$(cd "$1" && pwd); after=$(cd "$2" && pwd); frames=${3:-100000}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
fail=0
scripts=(
  # Sound Blaster music, the title screen left at once, a key in the scroller
  "--device h --rate 11000 --keys 2:esc-down,3:esc-up,5000:a-down,5001:a-up --clock 12:00:00.00 --png-every 997"
  # PC speaker, a long title screen, the clock passing midnight
  "--device a --rate 5000 --keys 600:esc-down,900:esc-up --clock 23:59:30.00 --png-every 1499"
)
for i in "${!scripts[@]}"; do
  for side in before after; do
    bin=${!side}
    # shellcheck disable=SC2086
    (cd "$bin" && ./talldrifter-render --out "$work/$side$i" --frames "$frames" ${scripts[$i]} >/dev/null) || {
      echo "run $i failed with $bin"; fail=1; }
  done
  for f in "$work/before$i"/*; do
    name=$(basename "$f")
    [[ $name == console.txt ]] && continue  # the dialogue, not drawn by the card
    if [[ $name == *.png ]]; then
      [[ "$(identify -format '%#' "$f")" == "$(identify -format '%#' "$work/after$i/$name" 2>/dev/null)" ]] ||
        { echo "DIFF pixels $i/$name"; fail=1; }
    else
      cmp -s "$f" "$work/after$i/$name" || { echo "DIFF bytes $i/$name"; fail=1; }
    fi
  done
  echo "script $i: $(ls "$work/before$i" | wc -l) files compared, $(wc -l < "$work/before$i/frames.csv") csv lines"
done
[[ $fail == 0 ]] && echo "SAME OUTPUT"
exit $fail
