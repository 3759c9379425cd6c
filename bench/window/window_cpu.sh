#!/usr/bin/env bash
# CPU time and peak memory of the whole windowed program, as a user runs it:
# the dialogue scripted on standard input (Sound Blaster at 11,000 Hz), the
# window on an X server, S seconds on the title screen or in the scroller;
# or (text) standard input from /dev/null, so that the window shows the
# dialogue in the text screen, S seconds of it waiting at the device menu.
# Reads utime + stime of the process and of each of its threads from /proc
# at the start and the end of the S seconds (in parentheses the run time
# the scheduler counts in nanoseconds, /proc/.../schedstat: the ticks'
# hundredths of a second are too coarse below 1 %), and VmHWM (peak
# resident);
# for each thread also how often it went to sleep and was woken again
# (voluntary context switches), per second.
#
#   window_cpu.sh PROGRAM [title|scroller|text|fullscreen] [SECONDS]
#   fullscreen: the scroller after Alt+Enter (1920 x 1080: the picture
#   1426 x 1080)
#
# Runs on $DISPLAY, or on an Xvfb of its own (1920 x 1080) when DISPLAY is
# unset, whose CPU it reports too; with WM=openbox, openbox manages that
# Xvfb. Without a sound server, SDL_AUDIODRIVER=dummy serves: the music is
# mixed in full and thrown away at the device's pace.
set -euo pipefail
program=$(realpath "$1")
what=${2:-scroller}
seconds=${3:-30}
work=$(mktemp -d)
pid=""
feeder=""
xvfb=""
wm=""
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null || true
  [[ -n $feeder ]] && kill "$feeder" 2>/dev/null || true
  [[ -n $wm ]] && kill "$wm" 2>/dev/null || true
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [[ -z ${DISPLAY:-} ]]; then
  exec 5< <(exec Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null)
  xvfb=$!
  read -r -t 10 number <&5
  export DISPLAY=":$number"
  if [[ ${WM:-} == openbox ]]; then
    openbox > /dev/null 2>&1 &
    wm=$!
    for _ in $(seq 100); do
      xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
      sleep 0.1
    done
  fi
fi
cp "$(dirname "$program")/ZEPSND.MOD" "$work/"
cd "$work"
# The dialogue's answers, then standard input stays open (never end of input).
mkfifo input
if [[ $what == text ]]; then
  exec 6< /dev/null
else
  (printf 'h11000\n'; exec sleep 100000) > input &
  feeder=$!
  exec 6< input
fi
SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} "$program" <&6 > /dev/null 2> stderr.txt &
pid=$!
exec 6<&-
for _ in $(seq 100); do
  id=$(xdotool search --pid "$pid" --name '^TallDrifter' 2>/dev/null | head -1 || true)
  [[ -n $id ]] && break
  sleep 0.1
done
[[ -n ${id:-} ]] || { echo "no window"; cat stderr.txt; exit 1; }
sleep 1
# Keys go to the focused window, as a user's would (SDL ignores sent events).
xdotool windowfocus --sync "$id" 2>/dev/null || true
# The title screen looks at port 0x60 once a frame: Esc is held for a few.
if [[ $what == scroller || $what == fullscreen ]]; then
  xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
  sleep 1
fi
if [[ $what == fullscreen ]]; then
  xdotool keydown alt+Return; sleep 0.2; xdotool keyup alt+Return
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$id")"
  echo "fullscreen: the window ${WIDTH}x${HEIGHT}"
fi
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "$1"; }
sleeps() { awk '/^voluntary_ctxt_switches/ {print $2}' "$1"; }
runs() { awk '{print $1}' "$1"; }
# The run time of all threads of a process (those alive now), in whole
# nanoseconds: mawk prints a sum past 2^31 in exponent form (and clamps %d
# there), which the shell's arithmetic cannot read.
process_runs() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{n += $1} END {printf "%.0f\n", n}'; }
declare -A before slept ran
for t in /proc/"$pid"/task/*; do
  before[$t]=$(ticks "$t/stat") slept[$t]=$(sleeps "$t/status") ran[$t]=$(runs "$t/schedstat")
done
start_total=$(ticks /proc/"$pid"/stat)
start_runs=$(process_runs "$pid")
[[ -n $xvfb ]] && start_x=$(ticks /proc/"$xvfb"/stat) start_x_runs=$(process_runs "$xvfb")
start_ns=$(date +%s%N)
sleep "$seconds"
end_total=$(ticks /proc/"$pid"/stat)
end_runs=$(process_runs "$pid")
[[ -n $xvfb ]] && end_x=$(ticks /proc/"$xvfb"/stat) end_x_runs=$(process_runs "$xvfb")
end_ns=$(date +%s%N)
elapsed=$(awk -v a="$start_ns" -v b="$end_ns" 'BEGIN {print (b - a) / 1e9}')
share() { awk -v t="$1" -v hz="$hz" -v s="$elapsed" 'BEGIN {printf "%.2f", 100 * t / hz / s}'; }
precise() { awk -v n="$1" -v s="$elapsed" 'BEGIN {printf "%.3f", 100 * n / 1e9 / s}'; }
printf '%s, %.1f s: whole process %s%% of a core (%s%%); peak resident %s\n' "$what" "$elapsed" \
  "$(share $((end_total - start_total)))" "$(precise $((end_runs - start_runs)))" \
  "$(awk '/VmHWM/ {print $2 " " $3}' /proc/"$pid"/status)"
[[ -n $xvfb ]] && printf '  the X server (Xvfb)      %s%% (%s%%)\n' "$(share $((end_x - start_x)))" \
  "$(precise $((end_x_runs - start_x_runs)))"
for t in /proc/"$pid"/task/*; do
  [[ -n ${before[$t]:-} ]] || continue
  used=$(($(ticks "$t/stat") - ${before[$t]}))
  woken=$(($(sleeps "$t/status") - ${slept[$t]}))
  ((used > 0 || woken > 0)) || continue
  wakes=$(awk -v n="$woken" -v s="$elapsed" 'BEGIN {printf "%.1f", n / s}')
  printf '  thread %-16s %s%% (%s%%), %s wake-ups/s\n' "$(cat "$t/comm")" "$(share "$used")" \
    "$(precise $(($(runs "$t/schedstat") - ${ran[$t]})))" "$wakes"
done
if [[ $what == text ]]; then
  # Ended by SIGTERM, as the dialogue is left waiting.
  kill "$pid"
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && echo "the program did not end" || pid=""
  exit 0
fi
# To the end (fullscreen ends there too): the title screen needs Esc twice
# (it leaves the title, then
# ends the scroller).
xdotool windowfocus --sync "$id" 2>/dev/null || true
xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
if [[ $what == title ]]; then
  sleep 0.5
  xdotool keydown Escape; sleep 0.2; xdotool keyup Escape
fi
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "the program did not end on Esc"; else pid=""; fi
