#!/usr/bin/env bash
# 60 seconds of the demo (4,206 frames at 70.086 Hz, title and scroller,
# with the Sound Blaster's music at 11,000 Hz) rendered into a video of each
# kind, timed (wall clock), beside the same run without a video in the same
# session as the yardstick; the figure that counts is the ratio to the 60 s
# the demo takes in real time.
#   bench/capture/video_render.sh BUILD_BIN_DIR [REPETITIONS]
set -euo pipefail
bin=$(cd "$1" && pwd) reps=${2:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/td-video-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$bin/ZEPSND.MOD" "$work/"
cd "$work"
args=(--device h --rate 11000 --frames 4206 --keys 2:esc-down,3:esc-up)
run() {  # prints the wall-clock seconds of one render
  local start end
  start=$(date +%s%N)
  "$bin/talldrifter-render" "${args[@]}" "$@" 2>/dev/null
  end=$(date +%s%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", (e - s) / 1e9 }'
}
printf "%-22s %s\n" "run" "seconds (each repetition)  /60 s"
for what in none mkv mp4 webm; do
  times=()
  for _ in $(seq "$reps"); do
    if [[ $what == none ]]; then
      times+=("$(run --out "plain-$RANDOM" --png-every 0)")
    else
      times+=("$(run --video "run.$what")")
    fi
  done
  best=$(printf "%s\n" "${times[@]}" | sort -g | head -1)
  printf "%-22s %s  %s\n" "$what" "${times[*]}" "$(awk -v b="$best" 'BEGIN { printf "%.2f", b / 60 }')"
done
ls -l run.* | awk '{ printf "%s %.1f MB\n", $9, $5 / 1e6 }'
