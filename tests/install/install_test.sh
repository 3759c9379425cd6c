#!/usr/bin/env bash
# cmake --install into a new prefix (with a blank in its name), then what a
# desktop does with it: the desktop entry validated, the icons at their
# sizes, the man pages formatted without a warning, the AppStream metadata
# validated, and the program started from the entry's command line in the
# entry's folder, as a launcher starts it (no terminal, standard input the
# null device), on an X server.
#
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1

source "$(dirname "$0")/../fixtures/x_session.sh"
source "$(dirname "$0")/run_from_entry.sh"
begin_session td-install
fail() { echo "FAIL: $*"; keep=1; cat "$work/err.txt" 2>/dev/null || true; exit 1; }

prefix="$work/td prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || fail "cmake --install"
# The list an uninstall removes (the README's xargs rm) names every file.
(cd "$prefix" && find . -type f | sed "s|^\.|$prefix|" | sort) > "$work/installed.txt"
sort "$build/install_manifest.txt" > "$work/manifest.txt"
unlisted=$(comm -23 "$work/installed.txt" "$work/manifest.txt")
[[ -z $unlisted ]] || fail "installed but not in install_manifest.txt: $unlisted"
for f in bin/talldrifter bin/talldrifter-render share/talldrifter/ZEPSND.MOD \
  share/applications/talldrifter.desktop share/man/man6/talldrifter.6.gz \
  share/man/man1/talldrifter-render.1.gz; do
  [[ -f "$prefix/$f" ]] || fail "not installed: $f"
done
[[ -x "$prefix/bin/talldrifter" && -x "$prefix/bin/talldrifter-render" ]] || fail "programs not executable"
cmp -s "$prefix/share/talldrifter/ZEPSND.MOD" "$build/bin/ZEPSND.MOD" || fail "not the built module"
# The video encoder the window loads at its first recording.
compgen -G "$prefix/lib*/talldrifter/libtalldrifter-video.so" > /dev/null ||
  fail "not installed: lib/talldrifter/libtalldrifter-video.so"

for size in 16 22 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/talldrifter.png"
  [[ -f "$icon" ]] || fail "no ${size} x ${size} icon"
  [[ $(identify -format "%w %h %[channels]" "$icon") == "$size $size srgba"* ]] ||
    fail "icon $size: $(identify -format "%w %h %[channels]" "$icon")"
done

entry="$prefix/share/applications/talldrifter.desktop"
desktop-file-validate "$entry" > "$work/validate.txt" 2>&1 || { cat "$work/validate.txt"; fail "desktop-file-validate"; }
[[ ! -s "$work/validate.txt" ]] || { cat "$work/validate.txt"; fail "desktop-file-validate has remarks"; }
value() { sed -n "s/^$1=//p" "$entry"; }
[[ $(value Terminal) == false ]] || fail "Terminal=$(value Terminal)"
[[ $(value Categories) == *Game\;* ]] || fail "Categories=$(value Categories)"
[[ $(value Icon) == talldrifter ]] || fail "Icon=$(value Icon)"
folder=$(value Path)
[[ $folder == "$prefix/share/talldrifter" ]] || fail "Path=$folder"
# Exec: the program's path, in quotes because of the blank.
command=$(value Exec)
[[ $command == \"*\" ]] || fail "Exec not quoted: $command"
command=${command:1:${#command}-2}
[[ $command == "$prefix/bin/talldrifter" ]] || fail "Exec=$command"

command -v groff > /dev/null || fail "groff is missing (man-db needs groff-base)"
for page in man6/talldrifter.6.gz man1/talldrifter-render.1.gz; do
  MANWIDTH=80 man --warnings -l "$prefix/share/man/$page" > "$work/page.txt" 2> "$work/warnings.txt" ||
    fail "man -l $page"
  [[ ! -s "$work/warnings.txt" ]] || { cat "$work/warnings.txt"; fail "warnings formatting $page"; }
  grep -q "EXIT STATUS" "$work/page.txt" || fail "$page has no EXIT STATUS"
done
# What software centres list: the AppStream metadata, with its launcher.
for f in share/doc/talldrifter/copyright share/doc/talldrifter/changelog.gz share/doc/talldrifter/NEWS.gz; do
  [[ -f "$prefix/$f" ]] || fail "not installed: $f"
done
metainfo=$(compgen -G "$prefix/share/metainfo/*.metainfo.xml") || fail "no AppStream metadata in share/metainfo"
appstreamcli validate --no-net "$metainfo" > "$work/appstream.txt" 2>&1 ||
  { cat "$work/appstream.txt"; fail "appstreamcli validate $(basename "$metainfo")"; }
grep -q '<launchable type="desktop-id">talldrifter.desktop</launchable>' "$metainfo" ||
  fail "the metadata names no launcher talldrifter.desktop"
grep -q '<screenshot type="default">' "$metainfo" || fail "the metadata has no screenshot"
echo "installed: $(cd "$prefix" && find . -type f | wc -l) files, entry, pages and metadata valid"

run_from_entry "$entry"
echo "PASS install"
