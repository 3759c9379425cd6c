#!/usr/bin/env bash
# The real program as a user runs it: the dialogue in a pseudo-terminal
# (tmux), the window on an X server (DISPLAY, or an Xvfb of our own), keys
# and the close button through the X server (xdotool, wm_close).
#
#   window_e2e.sh CASE PROGRAM TOOLS [MODULE]
#   TOOLS: the folder of the tests' helper programs (title_model_frame,
#   wm_close, x_gone_proxy)
#   CASE: esc         Esc on the title and in the scroller; screenshots
#         close       the window manager's close button; a resized window
#         break       Ctrl-C in the terminal while the window is open
#         no-display  no X server: exit code 1 and a clear message
#         no-display-music  the same with the music playing (PC Speaker on
#                     SDL's dummy audio driver, MODULE as ZEPSND.MOD)
#         capture     Ctrl+F5, F6, F7 in the window (music as above): the
#                     files decoded again, the keys unseen by the program,
#                     each capture's line in the window's title
#         x-gone      the X server killed while Ctrl+F6 and Ctrl+F7 record:
#                     exit code 1, a message, both files finished whole
#         x-gone-opening  the X server gone while the window opens (its
#                     first MapWindow, x_gone_proxy): exit code 1, a message
#         x-gone-closing  the same as the window closes (at Esc in the
#                     scroller, its DestroyWindow)
#         fullscreen  Alt+Enter and back on a bare X server: the screen
#                     filled, then the window as before
#         fullscreen-wm  the same with a window manager (openbox)
set -euo pipefail
case=$1 program=$2 tools=$3 module=${4:-}

source "$(dirname "$0")/../fixtures/x_session.sh"
begin_session td-window-e2e
sock="td-window-e2e-$$"
before_end() { tmux -L "$sock" kill-server 2>/dev/null || true; }
fail() { echo "FAIL: $*"; keep=1; echo "--- terminal"; cat "$work/screen.txt" 2>/dev/null || true; echo "--- stderr"; cat "$work/stderr.txt" 2>/dev/null || true; exit 1; }

headless=0
[[ $case == no-display* ]] && headless=1
if [[ $case == fullscreen-wm ]]; then own_display wm; elif ((!headless)); then own_display; fi

# Under the sanitizer build the program's exit would report the GL
# drivers' leaks (SDL unloads them); leaks are checked by the unit tests.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
run_env=(env -u SDL_VIDEODRIVER)
if ((headless)); then run_env+=(-u DISPLAY -u WAYLAND_DISPLAY); fi
music=0
[[ $case == no-display-music || $case == capture || $case == x-gone ]] && music=1
if ((music)); then
  cp "$module" "$work/ZEPSND.MOD"
  run_env+=(SDL_AUDIODRIVER=dummy)
fi
if [[ $case == x-gone-opening || $case == x-gone-closing ]]; then
  # The program's display ends as the window opens or closes; xdotool and
  # the checks keep the X server's own. The window is drawn by the CPU,
  # whose window is made once (a software GL's is made again).
  request=MapWindow
  [[ $case == x-gone-closing ]] && request=DestroyWindow
  exec 7< <(exec "$tools/x_gone_proxy" "$request")
  proxy_pid=$!
  session_pids+=($proxy_pid)
  read -r -t 10 number <&7 || fail "x_gone_proxy did not start"
  run_env+=(DISPLAY=":$number" TALLDRIFTER_PRESENT=cpu)
fi

# The pane records the terminal's settings before and after the program.
cat > "$work/run.sh" <<RUN
cd "$work"
stty -g > stty.before
${run_env[*]} bash -c 'echo \$\$ > pid; exec "\$0"' "$program" 2> stderr.txt
echo \$? > rc
stty -g > stty.after
exec sleep 600
RUN
tmux -L "$sock" -f /dev/null new-session -d -x 100 -y 30 "bash $work/run.sh"
screen() { tmux -L "$sock" capture-pane -p > "$work/screen.txt"; }
screen_has() { screen; grep -q -- "$1" "$work/screen.txt"; }

wait_for 10 screen_has "Select an output device" || fail "no device menu"
# The key goes in once the program reads keys one by one (not line by line).
tty=$(tmux -L "$sock" display -p '#{pane_tty}')
raw() { stty -F "$tty" -a | grep -q -- "-icanon"; }
wait_for 10 raw || fail "the terminal never went into key-by-key input"
# The pointer away from where the window opens, so that the focus cannot
# follow it there: the window must take the focus itself.
((headless)) || xdotool mousemove 0 0
if ((music)); then
  tmux -L "$sock" send-keys a
  wait_for 10 screen_has "Enter Mix-Rate" || fail "no mix-rate prompt"
  tmux -L "$sock" send-keys 11000 Enter
else
  tmux -L "$sock" send-keys p
fi

finished() { [[ -s "$work/rc" ]]; }
check_end() {
  local want_rc=$1
  wait_for 15 finished || fail "the program did not end"
  [[ $(cat "$work/rc") == "$want_rc" ]] || fail "exit code $(cat "$work/rc"), expected $want_rc"
  wait_for 5 test -s "$work/stty.after" || fail "no terminal settings after the run"
  cmp -s "$work/stty.before" "$work/stty.after" || fail "terminal settings not restored"
}

if ((headless)); then
  check_end 1
  grep -qi "no display" "$work/stderr.txt" || fail "no clear message on stderr"
  echo "stderr: $(cat "$work/stderr.txt")"
  echo "PASS $case"
  exit 0
fi

# The handler parks the window's thread, which may not come back to say
# the window is open, or closed: the program must not wait for it for
# ever. A hung program is killed here, as nothing else ends it.
x_gone_end() {
  wait_for 20 finished || { kill -KILL "$(cat "$work/pid")"; fail "the program hung as its window $1"; }
  echo "--- stderr"; cat "$work/stderr.txt"
  kill -0 "$proxy_pid" 2>/dev/null && fail "the X server never went"
  check_end 1
  grep -qx "talldrifter: the display is gone: the X server closed the connection" "$work/stderr.txt" ||
    fail "no line for the lost display"
  echo "PASS $case"
  exit 0
}
[[ $case == x-gone-opening ]] && x_gone_end opened

pid=$(cat "$work/pid")
# Raised with the keyboard focus, without anyone clicking.
await_window
window_size
echo "window $id: ${WIDTH}x${HEIGHT}"
# 4:3 with the border: 328 : 248.4.
((WIDTH % 328 == 0)) || fail "width $WIDTH is not a whole multiple of the picture"
((HEIGHT * 820 >= WIDTH * 621 && HEIGHT * 820 < WIDTH * 621 + 820)) || fail "not the 4:3 shape"

gone() { ! has_window; }
# The picture far from the title's: the scroller runs.
scrolling() { shot scroller; moved=$(rmse "$work/scroller.png" "$work/model_sharp.png"); awk -v s="$moved" 'BEGIN { exit !(s > 0.1) }'; }

"$tools/title_model_frame" "$work/model.png" || fail "no model frame"
# The model as the window shows it: whole multiples with nearest
# neighbour, then linear to the window's size; and plainly linear.
model_sharp=$work/model_sharp.png
scaled "$work/model.png" "$model_sharp" "$WIDTH" "$HEIGHT"
convert "$work/model.png" -filter triangle -resize "${WIDTH}x${HEIGHT}!" "$work/model_linear.png"
# The title once it has settled (the picture copied, the bands standing
# still).
shot_until title "$model_sharp" 0.03 15 || fail "the title never showed (RMSE $got against the model)"

if [[ $case == break ]]; then
  # Ctrl-C in the terminal while the window is open: the frame sink sees the
  # break, the effects end, the window goes, the terminal comes back.
  tmux -L "$sock" send-keys C-c
  check_end 130
  wait_for 5 gone || fail "window still there"
  echo "PASS break"
  exit 0
fi

if [[ $case == x-gone-closing ]]; then
  press Escape
  wait_for 10 scrolling || fail "the scroller did not start"
  press Escape
  x_gone_end closed
fi

if [[ $case == x-gone ]]; then
  # Xlib's own handler would end the program on the spot, leaving the
  # video without its end and the WAV's header at 0 bytes.
  press ctrl+F6 ctrl+F7
  wait_for 10 grep -q "recording a video" "$work/stderr.txt" || fail "no recording lines"
  sleep 2
  kill "${session_pids[0]}"  # the X server
  check_end 1
  echo "--- stderr"; cat "$work/stderr.txt"
  grep -q "^talldrifter: the display is gone" "$work/stderr.txt" || fail "no line for the lost display"
  grep -q "^talldrifter: video saved" "$work/stderr.txt" || fail "the video was not finished"
  grep -q "^talldrifter: sound saved" "$work/stderr.txt" || fail "the sound was not finished"
  duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/talldrifter-0002.mkv")
  echo "video: $duration s"
  awk -v d="$duration" 'BEGIN { exit !(d > 1.5) }' || fail "the video says it lasts $duration s"
  # The WAV's data chunk says how many bytes follow it: all of them.
  wav=$work/talldrifter-0001.wav
  at=$(grep -obUa "data" "$wav" | head -1 | cut -d: -f1)
  bytes=$(od -An -tu4 -j $((at + 4)) -N4 "$wav" | tr -d ' ')
  echo "sound: $bytes bytes of samples in a file of $(stat -c %s "$wav")"
  ((bytes > 11000 * 2 && bytes == $(stat -c %s "$wav") - at - 8)) || fail "the WAV's header says $bytes bytes"
  echo "PASS x-gone"
  exit 0
fi

if [[ $case == close ]]; then
  # Resized to a wide window: the picture keeps its shape, centred, with
  # black bars left and right. 1600 x 700 fits 924 x 700 at x 338, with
  # 2 x 1 whole multiples (656 x 414) before the linear step.
  xdotool windowsize "$id" 1600 700
  sized() { window_size; ((WIDTH == 1600 && HEIGHT == 700)); }
  wait_for 5 sized || fail "window not resized"
  scaled "$work/model.png" "$work/model_wide_picture.png" 924 700
  convert -size 1600x700 xc:black "$work/model_wide_picture.png" -geometry +338+0 -composite \
    "$work/model_wide.png"
  shot_until wide "$work/model_wide.png" 0.03 10 || fail "the resized window is not the model's (RMSE $got)"
  left=$(convert "$work/wide.png" -crop 338x700+0+0 +repage -format "%[max]" info:)
  right=$(convert "$work/wide.png" -crop 338x700+1262+0 +repage -format "%[max]" info:)
  echo "wide window: RMSE $got against the model with black bars; bars' brightest value $left, $right"
  [[ $left == 0 && $right == 0 ]] || fail "the bars are not black"
  "$tools/wm_close" "$id" || fail "wm_close"
  check_end 0
  wait_for 5 gone || fail "window still there"
  screen
  grep -q "Select an output device" "$work/screen.txt" && fail "the screen was not cleared for mode 3"
  echo "PASS close"
  exit 0
fi

if [[ $case == capture ]]; then
  # The capture keys while the title waits for Esc's release: Ctrl, then
  # Esc, are held down, so port 0x60 shows Esc's make code. Had any press
  # or release of F5, F6 or F7 reached the emulated keyboard, port 0x60
  # would show it and the title would end; it must still be there after.
  # One line for each capture's start and end; a "finishing" line besides
  # when the encoder had fallen behind (a loaded machine).
  lines() { grep "^talldrifter: " "$work/stderr.txt" 2>/dev/null | grep -vc "^talldrifter: finishing " || true; }
  xdotool keydown Control_L
  sleep 0.1
  xdotool keydown Escape
  sleep 0.3
  press F5
  wait_for 10 grep -q "^talldrifter: screenshot " "$work/stderr.txt" || fail "no screenshot line"
  # The line in the window's title too, for a user without a terminal.
  titled() { [[ "$(xdotool getwindowname "$id")" == "TallDrifter - screenshot ./talldrifter-0001.png ("* ]]; }
  wait_for 2 titled || fail "the title after the screenshot: $(xdotool getwindowname "$id")"
  # FFmpeg's libraries are loaded with the first recording, not before.
  ffmpeg_mapped() { grep -q "/libavcodec" "/proc/$(cat "$work/pid")/maps"; }
  ffmpeg_mapped && fail "FFmpeg's libraries mapped before the first recording"
  started=$(date +%s.%N)
  press F6 F7
  wait_for 5 grep -q "recording a video" "$work/stderr.txt" || fail "no recording lines"
  ffmpeg_mapped || fail "recording without FFmpeg's libraries mapped"
  sleep 0.5  # had the program seen a key, the scroller would run by now
  shot held
  held=$(rmse "$work/held.png" "$model_sharp")
  echo "title after the capture keys, Esc held: RMSE $held against the model"
  awk -v s="$held" 'BEGIN { exit !(s < 0.03) }' || fail "the title ended: the program saw a capture key"
  xdotool keyup Escape
  xdotool keyup Control_L
  sleep 2  # two seconds of the scroller in the recordings
  stopped=$(date +%s.%N)
  press ctrl+F6 ctrl+F7
  wait_for 20 grep -q "video saved" "$work/stderr.txt" || fail "the video was not saved"
  wait_for 5 grep -q "sound saved" "$work/stderr.txt" || fail "the sound was not saved"
  # A recording still running at the end is finished and closed.
  press ctrl+F7
  sleep 1  # a second of the recording
  press Escape
  check_end 0
  echo "--- stderr"; cat "$work/stderr.txt"
  [[ $(lines) == 7 ]] || fail "expected 7 lines on stderr"

  # The screenshot: the picture as the window shows it, and the scan lines.
  shot=$work/talldrifter-0001.png
  size=$(identify -format "%wx%h" "$shot")
  [[ $size == "${WIDTH}x${HEIGHT}" ]] || fail "screenshot $size, the window's picture ${WIDTH}x${HEIGHT}"
  s=$(rmse "$shot" "$model_sharp")
  echo "screenshot vs model: RMSE $s"
  awk -v s="$s" 'BEGIN { exit !(s < 0.03) }' || fail "the screenshot is not the title"
  convert "$work/model.png" -crop 320x400+4+8 +repage "$work/model_lines.png"
  [[ $(identify -format "%wx%h" "$work/talldrifter-0001-scanlines.png") == 320x400 ]] || fail "scan lines size"
  s=$(rmse "$work/talldrifter-0001-scanlines.png" "$work/model_lines.png")
  awk -v s="$s" 'BEGIN { exit !(s < 0.03) }' || fail "the scan lines are not the title (RMSE $s)"

  probe() { ffprobe -v error -select_streams "$2" -show_entries "$3" -of default=nw=1:nk=1 "$1"; }
  # The sound: as mixed, 11000 Hz, started and stopped with the first video
  # (F6 and F7 together). It runs on the audio device's clock, so it is as
  # long as the time between the keys; the video holds no more frames than
  # that time gives (fewer when a loaded machine made the program late).
  wav=$work/talldrifter-0002.wav
  [[ $(probe "$wav" a stream=sample_rate,channels | tr '\n' ' ') == "11000 1 " ]] || fail "wav format"
  secs=$(probe "$wav" a format=duration)
  frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$work/talldrifter-0003.mkv")
  echo "sound: $secs s; first video: $frames frames; $started to $stopped between the keys"
  # Within a second: on a loaded machine the keys reach the program late.
  awk -v s="$secs" -v a="$started" -v b="$stopped" 'BEGIN { d = s - (b - a); exit !(s > 2 && d < 1 && d > -1) }' ||
    fail "sound of $secs s for the keys $started to $stopped"
  awk -v s="$secs" -v f="$frames" 'BEGIN { exit !(f / 70.086 < s + 0.3) }' ||
    fail "$frames frames: more than the $secs s of the sound"
  # The videos: 70.086 frames a second at 1280 x 960, lossless, with the
  # sound as long as the frames; the second one finished at the end.
  for video in "$work/talldrifter-0003.mkv" "$work/talldrifter-0004.mkv"; do
    [[ $(probe "$video" v stream=codec_name,width,height | tr '\n' ' ') == "ffv1 1280 960 " ]] || fail "$video streams"
    frames=$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 "$video")
    sound=$(ffmpeg -v error -i "$video" -map 0:a -f s16le - | wc -c)
    rate=$(probe "$video" v stream=avg_frame_rate)
    echo "$(basename "$video"): $frames frames at $rate, $((sound / 2)) samples"
    awk -v r="$rate" 'BEGIN { split(r, f, "/"); exit !(f[1] / f[2] > 70.08 && f[1] / f[2] < 70.09) }' || fail "rate $rate"
    # floor(frames * 11000 * 359200 / 25175000) samples, exactly.
    [[ $((sound / 2)) == $((frames * 11000 * 359200 / 25175000)) ]] || fail "sound not as long as the frames"
    ((frames > 50)) || fail "only $frames frames"
  done
  echo "PASS capture"
  exit 0
fi

if [[ $case == fullscreen* ]]; then
  # Alt+Enter: the window fills the screen, the picture centred in it with
  # black bars left and right (1426 x 1080 at x 247); again: the window as
  # it was, its picture with it.
  eval "$(xdotool getwindowgeometry --shell "$id" | sed 's/^/BEFORE_/')"
  scaled "$work/model.png" "$work/model_full_picture.png" 1426 1080
  convert -size 1920x1080 xc:black "$work/model_full_picture.png" -geometry +247+0 -composite \
    "$work/model_full.png"
  for round in 1 2; do
    press alt+Return
    full() { window_size; ((WIDTH == 1920 && HEIGHT == 1080)); }
    wait_for 5 full || fail "round $round: fullscreen window ${WIDTH}x${HEIGHT}, the screen 1920x1080"
    shot_until "full-$round" "$work/model_full.png" 0.03 10 root ||
      fail "round $round: the screen is not the fullscreen model (RMSE $got)"
    echo "round $round: fullscreen, the screen at RMSE $got against the model"
    press alt+Return
    back() { window_size; ((WIDTH == BEFORE_WIDTH && HEIGHT == BEFORE_HEIGHT)); }
    wait_for 5 back || fail "round $round: back to ${WIDTH}x${HEIGHT}, expected ${BEFORE_WIDTH}x${BEFORE_HEIGHT}"
    shot_until "window-$round" "$model_sharp" 0.03 10 ||
      fail "round $round: the window's picture is not the model's after fullscreen (RMSE $got)"
    echo "round $round: the window again, RMSE $got"
  done
  press Escape
  has_window || fail "window gone after the title"
  press Escape
  check_end 0
  [[ -n ${E2E_SHOTS:-} ]] && cp "$work"/*.png "$E2E_SHOTS"/
  echo "PASS $case"
  exit 0
fi

# --- Esc: the title screen, then the scroller.
sharp=$got
linear=$(rmse "$work/title.png" "$work/model_linear.png")
echo "title vs model: RMSE $sharp (sharp scaling), $linear (linear scaling)"
awk -v s="$sharp" -v l="$linear" 'BEGIN { exit !(s < l * 0.7) }' || fail "edges not crisp"
# The title screen says nothing of how to go on; the window's title does.
name=$(xdotool getwindowname "$id")
[[ $name == "TallDrifter - Esc: go on" ]] || fail "the window's title on the title screen: $name"
# Crisp across: every column of the picture is 4 (or n) equal columns.
convert "$work/title.png" -sample "328x${HEIGHT}!" -sample "${WIDTH}x${HEIGHT}!" "$work/resampled.png"
blocks=$(compare -metric AE "$work/title.png" "$work/resampled.png" null: 2>&1 || true)
echo "pixels not in whole-column blocks: $blocks"
[[ $blocks == 0 ]] || fail "columns are not whole multiples"

# Esc held: the title waits for the release.
xdotool keydown Escape
sleep 0.5
shot held
held=$(rmse "$work/held.png" "$model_sharp")
awk -v s="$held" 'BEGIN { exit !(s < 0.03) }' || fail "title ended while Esc was held (RMSE $held)"
xdotool keyup Escape
wait_for 10 scrolling || fail "the scroller did not start (RMSE $moved against the title)"
echo "scroller vs title model: RMSE $moved"
has_window || fail "window gone after the title"
name=$(xdotool getwindowname "$id")
[[ $name == "TallDrifter" ]] || fail "the window's title in the scroller: $name"
finished && fail "the program ended after the title"

# Esc in the scroller ends it.
press Escape
check_end 0
wait_for 5 gone || fail "window still there"
screen
grep -q "Select an output device" "$work/screen.txt" && fail "the screen was not cleared for mode 3"
[[ -n ${E2E_SHOTS:-} ]] && cp "$work"/*.png "$E2E_SHOTS"/
echo "PASS esc"
