# Starts the program as a desktop launcher does from the entry ENTRY (its
# Path folder, its Exec command line, no terminal: standard input the null
# device) on the test's own X server, answers the dialogue in the window
# with the PC speaker, checks that the title screen comes (the module was
# found in the entry's folder), ends it with Esc and Esc, and checks the
# exit code and that nothing was said on standard error.
# Sourced by the install tests after x_session.sh; needs $work and fail.
#   run_from_entry ENTRY
run_from_entry() {
  local entry=$1
  local folder command
  folder=$(sed -n 's/^Path=//p' "$entry")
  command=$(sed -n 's/^Exec=//p' "$entry")
  # A path with a blank is quoted, as the entry's format asks.
  if [[ $command == \"*\" ]]; then command=${command:1:${#command}-2}; fi
  own_display
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  (
    cd "$folder"
    status=0
    SDL_AUDIODRIVER=dummy setsid -w bash -c 'echo $$ > "$1/pid"; exec "$0" < /dev/null 2> "$1/err.txt"' \
      "$command" "$work" || status=$?
    echo "$status" > "$work/rc"
  ) &
  wait_for 10 test -s "$work/pid" || fail "the program did not start"
  pid=$(cat "$work/pid")
  await_window
  brightness() { shot shot && convert "$work/shot.png" -format "%[fx:mean]" info:; }
  local dark bright
  dark=$(brightness)
  # The PC speaker: the module must be found in the entry's folder, or the
  # abort lines would stay on the dark text screen.
  type_keys "a11000"
  press Return
  bright_title() { bright=$(brightness); awk -v b="$bright" 'BEGIN { exit !(b > 0.5) }'; }
  wait_for 15 bright_title || fail "the title screen did not come (mean level $bright)"
  echo "the window's mean level: $dark at the menu, $bright on the title screen"
  awk -v d="$dark" 'BEGIN { exit !(d < 0.1) }' || fail "the menu is not dark"
  press Escape
  sleep 0.5  # into the scroller
  press Escape
  finished() { [[ -s "$work/rc" ]]; }
  wait_for 10 finished || fail "the program did not end"
  [[ $(cat "$work/rc") == 0 ]] || fail "exit code $(cat "$work/rc")"
  [[ ! -s "$work/err.txt" ]] || fail "a message on standard error"
}
