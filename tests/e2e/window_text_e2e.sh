#!/usr/bin/env bash
# The real program started as a desktop's launcher starts it: standard input
# the null device, no terminal at all (a session of its own, setsid). The
# window shows the dialogue in the emulated text mode; keys and the close
# button go through the X server (xdotool, wm_close).
#
#   window_text_e2e.sh CASE PROGRAM TEXT_MODEL TITLE_MODEL WM_CLOSE MODULE
#   CASE: esc    the dialogue typed into the window, the title screen and
#                the scroller in the same window, Esc, the text screen at
#                the end, exit code 0
#         abort  no module: "Not a mod" and the abort line stay in the
#                window until a key, exit code 1
#         close  the close button during the dialogue: exit code 0 at once
set -euo pipefail
case=$1 program=$2 text_model=$3 title_model=$4 wm_close=$5 module=$6

source "$(dirname "$0")/../fixtures/x_session.sh"
begin_session td-text-e2e
fail() { echo "FAIL: $*"; keep=1; echo "--- stdout"; cat "$work/out.txt" 2>/dev/null || true; echo "--- stderr"; cat "$work/err.txt" 2>/dev/null || true; exit 1; }

own_display
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# The music on SDL's silent driver: the same device menu on every machine.
[[ $case == abort ]] || cp "$module" "$work/ZEPSND.MOD"
(
  cd "$work"
  status=0
  SDL_AUDIODRIVER=dummy setsid -w bash -c 'echo $$ > pid; exec "$0" < /dev/null > out.txt 2> err.txt' \
    "$program" || status=$?
  echo "$status" > rc
) &
wait_for 10 test -s "$work/pid" || fail "the program did not start"
pid=$(cat "$work/pid")
[[ $(ps -o tty= -p "$pid" | tr -d ' ') == "?" ]] || fail "the program has a terminal"

await_window
eval "$(xdotool getwindowgeometry --shell "$id")"
echo "window $id: ${WIDTH}x${HEIGHT}"
((HEIGHT * 820 >= WIDTH * 621 && HEIGHT * 820 < WIDTH * 621 + 820)) || fail "not the 4:3 shape"
finished() { [[ -s "$work/rc" ]]; }
same_window() { [[ "$(window)" == "$id" ]] || fail "not the same window"; }

rmse() { { compare -metric RMSE "$1" "$2" null: 2>&1 || true; } | sed -E 's/.*\((.*)\).*/\1/'; }
shot() { import -window "$id" "$work/shot-$1.png"; }
# A model frame (738 x 414 text, 328 x 414 mode 13h) scaled as the window
# scales it: whole multiples with nearest neighbour, then linear.
scaled() {
  local in=$1 out=$2 w h
  read -r w h < <(identify -format "%w %h\n" "$in")
  convert "$in" -filter point -resize "$((w * (WIDTH / w > 0 ? WIDTH / w : 1)))x$((h * (HEIGHT / h)))!" \
    -filter triangle -resize "${WIDTH}x${HEIGHT}!" "$out"
}
# text_model NAME ROW COLUMN LINE...: the screen with the cursor at ROW,
# COLUMN (NAME-on) and in its blink's dark half (NAME-off).
text_model() {
  local name=$1 row=$2 column=$3; shift 3
  "$text_model" "$work/$name-on-frame.png" "$row" "$column" "$@"
  "$text_model" "$work/$name-off-frame.png" -1 -1 "$@"
  scaled "$work/$name-on-frame.png" "$work/$name-on.png"
  scaled "$work/$name-off-frame.png" "$work/$name-off.png"
}
# The nearer of the screen with and without its cursor.
text_rmse() {
  local on off
  on=$(rmse "$1" "$work/$2-on.png")
  off=$(rmse "$1" "$work/$2-off.png")
  awk -v a="$on" -v b="$off" 'BEGIN { print (a < b ? a : b) }'
}
# The screenshot against the expected text, and against text that differs
# in one place: the right one matches all but exactly, and far better.
expect_text() {
  local shot=$1 model=$2 wrong=$3 good bad
  good=$(text_rmse "$work/shot-$shot.png" "$model")
  bad=$(text_rmse "$work/shot-$shot.png" "$wrong")
  echo "$shot: RMSE $good against the expected text, $bad against $wrong"
  awk -v g="$good" -v b="$bad" 'BEGIN { exit !(g < 0.01 && g < b * 0.3) }' || fail "$shot does not show the expected text"
}

title=" - zEPHRa! - Part1: TallDrifter "
underline="~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~~"
menu=("a.    PC Speaker" "h.    Sound Blaster   (220)" "p.    No sound" "")
prompt="Enter Mix-Rate (5000-14000Hz): "
select="Select an output device : "
text_model menu 6 ${#select} "$title" "$underline" "${menu[@]}" "$select"
text_model menu-wrong 6 ${#select} "$title" "$underline" "${menu[@]}" "Select an output device ? "

sleep 0.5  # a few frames of the menu
shot menu
expect_text menu menu menu-wrong

if [[ $case == close ]]; then
  "$wm_close" "$id" || fail "wm_close"
  wait_for 5 finished || fail "the program did not end"
  [[ $(cat "$work/rc") == 0 ]] || fail "exit code $(cat "$work/rc"), expected 0"
  [[ ! -s "$work/err.txt" ]] || fail "a message on standard error"
  echo "PASS close"
  exit 0
fi

# Upper case and an unlisted letter do nothing; the rate with a correction.
xdotool type --delay 60 "Ab"
[[ $case == abort ]] && key=a || key=h
xdotool type --delay 60 "${key}110x"
xdotool key --delay 60 BackSpace
xdotool type --delay 60 "00"
sleep 0.3
shot typed
answered="$select$key"
at=$((${#prompt} + 5))
text_model typed 7 $at "$title" "$underline" "${menu[@]}" "$answered" "${prompt}11000"
text_model typed-wrong 7 $at "$title" "$underline" "${menu[@]}" "$answered" "${prompt}1100x"
expect_text typed typed typed-wrong
xdotool key Return

if [[ $case == abort ]]; then
  sleep 1.5  # the lines stay, the program waits for a key
  finished && fail "the program ended without a key"
  shot abort
  text_model abort 10 0 "$title" "$underline" "${menu[@]}" "$answered" "${prompt}11000" \
    "Not a mod" "Internal Error occured! Program aborted."
  text_model abort-wrong 10 0 "$title" "$underline" "${menu[@]}" "$answered" "${prompt}11000" \
    "Not a mod"
  expect_text abort abort abort-wrong
  xdotool key space
  wait_for 5 finished || fail "the program did not end at the key"
  [[ $(cat "$work/rc") == 1 ]] || fail "exit code $(cat "$work/rc"), expected 1"
  [[ ! -s "$work/err.txt" ]] || fail "a message on standard error"
  echo "PASS abort"
  exit 0
fi

# The title screen in the same window.
"$title_model" "$work/title-frame.png" || fail "no title model"
scaled "$work/title-frame.png" "$work/title-model.png"
sleep 1.5  # the picture copied, the bands standing still
same_window
shot title
moved=$(rmse "$work/shot-title.png" "$work/title-model.png")
echo "title: RMSE $moved against the title model"
awk -v s="$moved" 'BEGIN { exit !(s < 0.03) }' || fail "the title screen is not shown"
xdotool keydown Escape
sleep 0.2
xdotool keyup Escape
sleep 1
same_window
xdotool keydown Escape
sleep 0.1
xdotool keyup Escape
# The text screen again, blank, for a moment.
sleep 0.3
finished && fail "the program ended without showing the text screen"
same_window
shot end
text_model blank 0 0
text_model end-wrong 0 0 "$title"
expect_text end blank end-wrong
wait_for 5 finished || fail "the program did not end"
[[ $(cat "$work/rc") == 0 ]] || fail "exit code $(cat "$work/rc"), expected 0"
[[ ! -s "$work/out.txt" && ! -s "$work/err.txt" ]] || fail "output on standard output or error"
[[ -n ${E2E_SHOTS:-} ]] && cp "$work"/*.png "$E2E_SHOTS"/
echo "PASS esc"
