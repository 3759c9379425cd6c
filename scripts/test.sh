#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine and runs the whole test suite twice: in
# the strict build (-Werror, GCC) and under AddressSanitizer + UBSan (clang,
# so that a fault one compiler hides shows in the other). The window
# tests get their own virtual X server. Then a bounded run of each fuzz
# target (about a minute in all, clang with ASan + UBSan).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-deps.sh" --test
jobs=$(nproc)

xvfb_pid=""
cleanup() { [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
for n in $(seq 90 130); do
  [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]] && continue
  Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -e /tmp/.X11-unix/X$n ]] && break
    sleep 0.05
  done
  export DISPLAY=":$n"
  break
done

status=0
for variant in strict asan; do
  dir="$root/build-$variant"
  # RelWithDebInfo with its NDEBUG taken out: the asserts on our own
  # invariants stay on in both test builds.
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTD_WERROR=ON
         "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g")
  if [[ $variant == asan ]]; then
    flags+=(-DTD_SANITIZE=ON -DTD_BUILD_BENCH=OFF
            -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
  fi
  echo "== $variant build"
  cmake -S "$root" -B "$dir" "${flags[@]}" >/dev/null
  if ! cmake --build "$dir" -j"$jobs" >"$dir/build.log" 2>&1; then
    grep -E "error|warning" "$dir/build.log" | head -50
    echo "$variant build failed; see $dir/build.log"
    exit 1
  fi
  echo "== $variant tests"
  if ! ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0" ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600; then
    status=1
  fi
done
echo "== fuzzing"
if ! "$root/scripts/fuzz.sh" 15; then
  status=1
fi
# The browser's build: the core in WebAssembly against the native one under
# Node, then the page in headless Chromium.
echo "== web build"
if ! "$root/scripts/build-web.sh" -DTD_WERROR=ON; then
  echo "web build failed"
  exit 1
fi
echo "== web tests"
if ! "$root/tests/web/core_matches_native.sh" "$root/build-web"; then
  status=1
fi
if ! python3 "$root/tests/web/browser_test.py" "$root/build-web" "$root/build-strict/bin"; then
  status=1
fi
exit $status
