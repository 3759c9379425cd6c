#!/usr/bin/env bash
# The Debian package as a user gets it: made by cpack from the build,
# named talldrifter_VERSION_ARCH.deb, installing into /usr with the library
# dependencies dpkg-shlibdeps found, no lintian error; installed with
# dpkg -i, started from its launcher on an X server, removed with dpkg -r,
# leaving nothing of it behind. The machine is left as it was found: the
# package is removed on every way out, and the test skips (77) where it
# would change more than that (not root, no dpkg, talldrifter already
# installed from elsewhere).
#
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2

source "$(dirname "$0")/../fixtures/x_session.sh"
source "$(dirname "$0")/run_from_entry.sh"
skip() { echo "SKIP: $*"; exit 77; }
[[ $(id -u) == 0 ]] || skip "installing a package needs root"
command -v dpkg > /dev/null || skip "no dpkg"

installed=0
before_end() {
  if ((installed)); then dpkg_locked --remove talldrifter > /dev/null || echo "could not remove talldrifter"; fi
}
begin_session td-package
fail() { echo "FAIL: $*"; keep=1; cat "$work/err.txt" 2>/dev/null || true; exit 1; }

# dpkg refuses at once while apt or another dpkg holds its lock: wait.
dpkg_locked() {
  local end=$((SECONDS + 600))
  until dpkg "$@" > "$work/dpkg.txt" 2>&1; do
    grep -q "lock" "$work/dpkg.txt" && ((SECONDS < end)) || { cat "$work/dpkg.txt"; return 1; }
    sleep 1
  done
}
status() { dpkg-query -W -f='${Status}' talldrifter 2>/dev/null || true; }

arch=$(dpkg --print-architecture)
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" > "$work/cpack.txt" 2>&1 ||
  { cat "$work/cpack.txt"; fail "cpack"; }
deb="$work/cpack/talldrifter_${version}_${arch}.deb"
[[ -f $deb ]] || { ls "$work/cpack"; fail "no talldrifter_${version}_${arch}.deb"; }
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == talldrifter && $(field Version) == "$version" ]] ||
  fail "the package is $(field Package) $(field Version)"
# What the binaries link, declared: the module player, SDL, the encoder.
for dependency in libxmp4 libsdl2-2.0-0 libavcodec libc6; do
  [[ $(field Depends) == *"$dependency"* ]] || fail "Depends lacks $dependency: $(field Depends)"
done
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' > "$work/outside.txt" || true
[[ ! -s "$work/outside.txt" ]] || { cat "$work/outside.txt"; fail "files outside /usr"; }

lintian --fail-on error "$deb" > "$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt"; fail "lintian"; }
grep -E '^[EW]:' "$work/lintian.txt" && fail "lintian warns" || true
echo "$(basename "$deb"): $(dpkg-deb -c "$deb" | grep -vc '/$') files, lintian clean"

# One test at a time may own the package on this machine.
exec 6> "${TMPDIR:-/tmp}/talldrifter-package-test.lock"
flock -w 600 6 || fail "another package test holds the lock"
[[ $(status) != *installed* || $(status) == *not-installed* ]] ||
  skip "talldrifter is installed on this machine already ($(status))"
[[ ! -e /usr/bin/talldrifter && ! -e /usr/share/talldrifter ]] ||
  skip "/usr/bin/talldrifter or /usr/share/talldrifter is there without the package"

installed=1
dpkg_locked --install "$deb" || fail "dpkg -i"
[[ $(status) == "install ok installed" ]] || fail "after dpkg -i: $(status)"
dpkg -L talldrifter > "$work/files.txt"
for f in /usr/bin/talldrifter /usr/bin/talldrifter-render /usr/share/talldrifter/ZEPSND.MOD \
  /usr/share/applications/talldrifter.desktop /usr/share/doc/talldrifter/copyright; do
  [[ -f $f ]] || fail "not installed: $f"
done
[[ $(/usr/bin/talldrifter --version | head -1) == "talldrifter $version" ]] || fail "the installed --version"
entry=/usr/share/applications/talldrifter.desktop
[[ $(sed -n 's/^Exec=//p' "$entry") == /usr/bin/talldrifter ]] || fail "$(grep ^Exec= "$entry")"
[[ $(sed -n 's/^Path=//p' "$entry") == /usr/share/talldrifter ]] || fail "$(grep ^Path= "$entry")"
run_from_entry "$entry"

dpkg_locked --remove talldrifter || fail "dpkg -r"
installed=0
[[ $(status) == *not-installed* || -z $(status) ]] || fail "after dpkg -r: $(status)"
left=()
while read -r f; do
  [[ -e $f && ! -d $f ]] && left+=("$f")
  [[ -d $f && $f == *talldrifter* ]] && left+=("$f")
done < "$work/files.txt"
((${#left[@]} == 0)) || fail "left after dpkg -r: ${left[*]}"
echo "PASS package: installed, run from its launcher, removed"
