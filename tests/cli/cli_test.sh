#!/usr/bin/env bash
# --version names the project's version, --help answers without starting
# the demo, every option --help lists is in the man page made from it, and
# any other argument runs the demo as no argument does.
#
#   cli_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
bin=$build/bin
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# program  page
while read -r program page; do
  "$bin/$program" --version > "$work/version.txt" || fail "$program --version: exit $?"
  [[ $(head -1 "$work/version.txt") == "$program $version" ]] ||
    fail "$program --version: $(head -1 "$work/version.txt"), not $program $version"
  "$bin/$program" --help > "$work/help.txt" < /dev/null || fail "$program --help: exit $?"
  grep -q "^Usage: $program " "$work/help.txt" || fail "$program --help has no usage line"
  MANWIDTH=200 man -l "$build/dist/man/$page.gz" > "$work/page.txt" 2> /dev/null || fail "man -l $page"
  grep -q "$program $version" "$work/page.txt" || grep -q "TallDrifter" "$work/page.txt" ||
    fail "$page names no version"
  options=$(grep -oE '(^|[ ,])--[a-z][a-z-]*' "$work/help.txt" | sed 's/^[ ,]*//' | sort -u)
  [[ -n $options ]] || fail "$program --help lists no option"
  for option in $options; do
    # man renders the option in the OPTIONS section at the line's start.
    sed -n '/^OPTIONS/,/^[A-Z]/p' "$work/page.txt" | grep -qE "^ +(-[a-z],)?$option( |$)" ||
      fail "$page: $option of --help is not in its OPTIONS"
  done
  echo "$program: --version $version, $(echo $options | wc -w) options of --help in $page"
done <<'TABLE'
talldrifter talldrifter.6
talldrifter-render talldrifter-render.1
TABLE

# The demo takes no arguments: any other runs it as without one (here with
# no display and nothing on standard input: the menu, then the end of input).
run() {
  local rc=0
  (cd "$work" && exec env -u DISPLAY -u WAYLAND_DISPLAY SDL_AUDIODRIVER=dummy "$bin/talldrifter" "$@") \
    < /dev/null > "$work/out.txt" 2> "$work/err.txt" || rc=$?
  echo "$rc" > "$work/rc.txt"
}
run
cp "$work/out.txt" "$work/out.none"; cp "$work/err.txt" "$work/err.none"; expected=$(cat "$work/rc.txt")
[[ $expected == 1 ]] || fail "without arguments: exit $expected, not 1 (end of input)"
for args in "--bogus" "-h" "--help-me" "x --help" "--version=2"; do
  # shellcheck disable=SC2086
  run $args
  [[ $(cat "$work/rc.txt") == "$expected" ]] || fail "talldrifter $args: exit $(cat "$work/rc.txt")"
  cmp -s "$work/out.txt" "$work/out.none" || fail "talldrifter $args: another output"
  cmp -s "$work/err.txt" "$work/err.none" || fail "talldrifter $args: other messages"
done
echo "PASS cli"
