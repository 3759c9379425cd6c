#!/usr/bin/env bash
# The real program started as a desktop's launcher starts it: standard input
# the null device, no terminal at all (a session of its own, setsid). The
# window shows the dialogue in the emulated text mode; keys and the close
# button go through the X server (xdotool, wm_close).
#
#   window_text_e2e.sh CASE PROGRAM TOOLS MODULE
#   TOOLS: the folder of the tests' helper programs (text_model_frame,
#   title_model_frame, wm_close, x_reset_proxy, x_gone_proxy)
#   CASE: esc    the dialogue typed into the window, the title screen and
#                the scroller in the same window, Esc, the text screen at
#                the end, exit code 0
#         abort  no module: "Not a mod" and the abort line stay in the
#                window until a key, exit code 1
#         close  the close button during the dialogue: exit code 0 at once
#         reset  as close, on an X server that resets for a second when
#                its last client leaves (as Xorg and Xvfb do, only
#                longer): the program's display check must not leave it
#                without a client before the window connects
#         ctrl-c      Ctrl-C typed in the window at the menu: exit code 130
#         ctrl-break  Ctrl+Break typed in the window at the rate prompt: 130
#         captures    started in a folder it cannot write, with a HOME of its
#                own: Ctrl+F5 and Ctrl+F7 go to the pictures folder that
#                user-dirs.dirs names and to ~/Videos, numbered on from the
#                captures there, each line in the window's title
#         x-gone-opening  the X server gone as the window opens (its first
#                MapWindow, x_gone_proxy): exit code 1 and the line at once
set -euo pipefail
case=$1 program=$2 tools=$3 module=$4

source "$(dirname "$0")/../fixtures/x_session.sh"
begin_session td-text-e2e
fail() { echo "FAIL: $*"; keep=1; echo "--- stdout"; cat "$work/out.txt" 2>/dev/null || true; echo "--- stderr"; cat "$work/err.txt" 2>/dev/null || true; exit 1; }

own_display
program_display=$DISPLAY
if [[ $case == reset ]]; then
  reset_display 1000
  program_display=$reset_display
fi
if [[ $case == x-gone-opening ]]; then
  exec 7< <(exec "$tools/x_gone_proxy" MapWindow)
  proxy_pid=$!
  session_pids+=($proxy_pid)
  read -r -t 10 number <&7 || fail "x_gone_proxy did not start"
  program_display=":$number"
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A launcher starts the program in its data folder, which the user may not
# be able to write.
run_dir=$work
run_env=()
if [[ $case == captures ]]; then
  run_dir=$work/data
  home=$work/home
  mkdir -p "$run_dir" "$home/.config" "$home/Videos"  # Bilder is made by the program
  printf '# written by xdg-user-dirs-update\nXDG_PICTURES_DIR="$HOME/Bilder"\n' > "$home/.config/user-dirs.dirs"
  touch "$home/Videos/talldrifter-0007.mkv"  # an earlier run's capture
  run_env=(-u XDG_CONFIG_HOME HOME="$home")
  before_end() { chmod -R u+w "$work"; }
fi
# The music on SDL's silent driver: the same device menu on every machine.
[[ $case == abort ]] || cp "$module" "$run_dir/ZEPSND.MOD"
[[ $case == captures ]] && chmod a-w "$run_dir"
(
  cd "$run_dir"
  status=0
  env "${run_env[@]}" DISPLAY="$program_display" SDL_AUDIODRIVER=dummy setsid -w bash -c \
    'echo $$ > "$1/pid"; exec "$0" < /dev/null > "$1/out.txt" 2> "$1/err.txt"' "$program" "$work" ||
    status=$?
  echo "$status" > "$work/rc"
) &
wait_for 10 test -s "$work/pid" || fail "the program did not start"
pid=$(cat "$work/pid")
finished() { [[ -s "$work/rc" ]]; }
if [[ $case == x-gone-opening ]]; then
  # A hung program is killed here, as nothing else ends it.
  wait_for 20 finished || { kill -KILL "$pid"; fail "the program hung as its window opened"; }
  kill -0 "$proxy_pid" 2>/dev/null && fail "the window never asked to be shown"
  [[ $(cat "$work/rc") == 1 ]] || fail "exit code $(cat "$work/rc"), expected 1"
  grep -qx "talldrifter: the display is gone: the X server closed the connection" "$work/err.txt" ||
    fail "no line for the lost display"
  echo "stderr: $(cat "$work/err.txt")"
  echo "PASS x-gone-opening"
  exit 0
fi
tty=$(ps -o tty= -p "$pid" | tr -d ' ') || fail "the program ended at once"
[[ $tty == "?" ]] || fail "the program has a terminal"

await_window
window_size
echo "window $id: ${WIDTH}x${HEIGHT}"
((HEIGHT * 820 >= WIDTH * 621 && HEIGHT * 820 < WIDTH * 621 + 820)) || fail "not the 4:3 shape"
same_window() { [[ "$(window)" == "$id" ]] || fail "not the same window"; }

# text_model NAME ROW COLUMN LINE...: the screen (a 738 x 414 frame) with
# the cursor at ROW, COLUMN (NAME-on) and in its blink's dark half
# (NAME-off), scaled as the window shows it.
text_model() {
  local name=$1 row=$2 column=$3; shift 3
  "$tools/text_model_frame" "$work/$name-on-frame.png" "$row" "$column" "$@"
  "$tools/text_model_frame" "$work/$name-off-frame.png" -1 -1 "$@"
  scaled "$work/$name-on-frame.png" "$work/$name-on.png" "$WIDTH" "$HEIGHT"
  scaled "$work/$name-off-frame.png" "$work/$name-off.png" "$WIDTH" "$HEIGHT"
}
# The nearer of the screen with and without its cursor.
text_rmse() {
  local on off
  on=$(rmse "$1" "$work/$2-on.png")
  off=$(rmse "$1" "$work/$2-off.png")
  awk -v a="$on" -v b="$off" 'BEGIN { print (a < b ? a : b) }'
}
# The window shot as NAME until it shows the expected text MODEL, matching
# all but exactly and far better than WRONG, text that differs in one
# place (up to 10 s).
expect_text() {
  local shot=$1 model=$2 wrong=$3 good bad
  matches() {
    shot "shot-$shot"
    good=$(text_rmse "$work/shot-$shot.png" "$model")
    bad=$(text_rmse "$work/shot-$shot.png" "$wrong")
    awk -v g="$good" -v b="$bad" 'BEGIN { exit !(g < 0.01 && g < b * 0.3) }'
  }
  wait_for 10 matches || fail "$shot does not show the expected text (RMSE $good against it, $bad against $wrong)"
  echo "$shot: RMSE $good against the expected text, $bad against $wrong"
}

title=" - zEPHRa! - Part1: TallDrifter "
underline="~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"
menu=("a.    PC Speaker" "h.    Sound Blaster   (220)" "p.    No sound" "")
prompt="Enter Mix-Rate (5000-14000Hz): "
select="Select an output device : "
text_model menu 6 ${#select} "$title" "$underline" "${menu[@]}" "$select"
text_model menu-wrong 6 ${#select} "$title" "$underline" "${menu[@]}" "Select an output device ? "

expect_text menu menu menu-wrong

# A break key typed in the window ends the program as Ctrl-C on a terminal.
break_key() {
  press "$1"
  wait_for 5 finished || fail "the program did not end at $1"
  [[ $(cat "$work/rc") == 130 ]] || fail "exit code $(cat "$work/rc"), expected 130"
  echo "PASS $case"
  exit 0
}
[[ $case == ctrl-c ]] && break_key ctrl+c

if [[ $case == captures ]]; then
  press ctrl+F5
  shot_line=$home/Bilder/talldrifter-0008.png
  wait_for 10 test -s "$shot_line" || fail "no screenshot in the pictures folder"
  titled() { [[ "$(xdotool getwindowname "$id")" == "TallDrifter - screenshot $shot_line ("* ]]; }
  wait_for 2 titled || fail "the window's title after the screenshot: $(xdotool getwindowname "$id")"
  echo "title: $(xdotool getwindowname "$id")"
  [[ $(identify -format "%wx%h" "$home/Bilder/talldrifter-0008-scanlines.png") == 720x400 ]] ||
    fail "the scan lines of the text screen"
  # No music plays at the menu: a video without sound.
  press ctrl+F7
  sleep 1
  press ctrl+F7
  video=$home/Videos/talldrifter-0009.mkv
  wait_for 20 grep -q "video saved: $video" "$work/err.txt" || fail "no video in the videos folder"
  titled() { [[ "$(xdotool getwindowname "$id")" == "TallDrifter - video saved: $video"* ]]; }
  wait_for 2 titled || fail "the window's title after the video: $(xdotool getwindowname "$id")"
  # The line goes after a few seconds.
  plain() { [[ "$(xdotool getwindowname "$id")" == "TallDrifter" ]]; }
  wait_for 8 plain || fail "the line stays in the title: $(xdotool getwindowname "$id")"
  [[ -z $(ls -A "$run_dir" | grep -v ZEPSND.MOD) ]] || fail "files in the data folder"
  "$tools/wm_close" "$id" || fail "wm_close"
  wait_for 5 finished || fail "the program did not end"
  echo "--- stderr"; cat "$work/err.txt"
  echo "PASS captures"
  exit 0
fi

if [[ $case == close || $case == reset ]]; then
  "$tools/wm_close" "$id" || fail "wm_close"
  wait_for 5 finished || fail "the program did not end"
  [[ $(cat "$work/rc") == 0 ]] || fail "exit code $(cat "$work/rc"), expected 0"
  [[ ! -s "$work/err.txt" ]] || fail "a message on standard error"
  echo "PASS $case"
  exit 0
fi

# Upper case and an unlisted letter do nothing; the rate with a correction.
type_keys "Ab"
[[ $case == abort ]] && key=a || key=h
type_keys "${key}110x"
press BackSpace
type_keys "00"
answered="$select$key"
at=$((${#prompt} + 5))
text_model typed 7 $at "$title" "$underline" "${menu[@]}" "$answered" "${prompt}11000"
text_model typed-wrong 7 $at "$title" "$underline" "${menu[@]}" "$answered" "${prompt}1100x"
expect_text typed typed typed-wrong
[[ $case == ctrl-break ]] && break_key ctrl+Pause
press Return

if [[ $case == abort ]]; then
  text_model abort 10 0 "$title" "$underline" "${menu[@]}" "$answered" "${prompt}11000" \
    "Not a mod" "Internal Error occured! Program aborted."
  text_model abort-wrong 10 0 "$title" "$underline" "${menu[@]}" "$answered" "${prompt}11000" \
    "Not a mod"
  expect_text abort abort abort-wrong
  sleep 1  # the lines stay, the program waits for a key
  finished && fail "the program ended without a key"
  press space
  wait_for 5 finished || fail "the program did not end at the key"
  [[ $(cat "$work/rc") == 1 ]] || fail "exit code $(cat "$work/rc"), expected 1"
  [[ ! -s "$work/err.txt" ]] || fail "a message on standard error"
  echo "PASS abort"
  exit 0
fi

# The title screen in the same window.
"$tools/title_model_frame" "$work/title-frame.png" || fail "no title model"
scaled "$work/title-frame.png" "$work/title-model.png" "$WIDTH" "$HEIGHT"
# The picture copied, the bands standing still.
shot_until shot-title "$work/title-model.png" 0.03 15 || fail "the title screen is not shown (RMSE $got)"
echo "title: RMSE $got against the title model"
same_window
press Escape
scrolling() { shot shot-scroller; moved=$(rmse "$work/shot-scroller.png" "$work/title-model.png"); awk -v s="$moved" 'BEGIN { exit !(s > 0.1) }'; }
wait_for 10 scrolling || fail "the scroller did not start (RMSE $moved against the title)"
same_window
# The text screen again, blank, for a moment: its models made before.
text_model blank 0 0
text_model end-wrong 0 0 "$title"
press Escape
expect_text end blank end-wrong
wait_for 5 finished || fail "the program did not end"
[[ $(cat "$work/rc") == 0 ]] || fail "exit code $(cat "$work/rc"), expected 0"
[[ ! -s "$work/out.txt" && ! -s "$work/err.txt" ]] || fail "output on standard output or error"
[[ -n ${E2E_SHOTS:-} ]] && cp "$work"/*.png "$E2E_SHOTS"/
echo "PASS esc"
