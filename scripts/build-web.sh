#!/usr/bin/env bash
# Builds the browser's site into build-web/site/: a folder of static files
# (index.html, page.js, worklet.js, talldrifter.js and .wasm, ZEPSND.MOD)
# that any web server can serve as it is.
#   scripts/build-web.sh [CMAKE_OPTION...]   e.g. -DTD_WERROR=ON, for both builds
# Installs what is missing first (scripts/setup-deps.sh --web). Three
# builds inside build-web/: native/ (the build-time tools, the module and
# the core's native check), libxmp/ (Debian's libxmp source of the installed
# version, fetched through a private sources list and built for
# WebAssembly; apt's own configuration is not touched) and wasm/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build-web"
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
"$root/scripts/setup-deps.sh" --web
# Emscripten's optimiser finds Debian's acorn here.
export NODE_PATH=/usr/share/nodejs
mkdir -p "$out"

echo "== native tools"
cmake -S "$root" -B "$out/native" -DTD_NATIVE_HOSTS=OFF -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$out/native" -j"$jobs" --target embed_picture embed_font zepsnd_mod web_core_check \
  >"$out/native.log" 2>&1 || { tail -30 "$out/native.log"; exit 1; }

xmp="$out/libxmp"
version=$(dpkg-query -W -f='${Version}' libxmp-dev)
# The page plays one MOD file from memory: libxmp's unpackers of compressed
# files and its converters of packed Amiga formats would only add size.
xmp_options=(--disable-depackers --disable-prowizard)
stamp="$version ${xmp_options[*]}"
if [[ ! -f "$xmp/prefix/lib/libxmp.a" || "$(cat "$xmp/version" 2>/dev/null)" != "$stamp" ]]; then
  echo "== libxmp $version for WebAssembly"
  rm -rf "$xmp"
  mkdir -p "$xmp/state/lists/partial" "$xmp/cache/archives/partial" "$xmp/get" "$xmp/sources"
  # The machine's own Debian sources, as source entries, in a private list.
  for f in /etc/apt/sources.list.d/*.sources; do
    if [[ -f $f ]]; then sed 's/^Types: deb$/Types: deb-src/' "$f"; echo; fi
  done >"$xmp/sources/deb-src.sources"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    if [[ -f $f ]]; then sed -n 's/^deb /deb-src /p' "$f"; fi
  done >"$xmp/sources/deb-src.list"
  apt=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$xmp/sources"
       -o Dir::State="$xmp/state" -o Dir::Cache="$xmp/cache" -o Debug::NoLocking=1)
  apt-get "${apt[@]}" update -qq
  # apt checks the files against the signed index; dpkg-source applies
  # Debian's patches, as in the native library.
  # (As root apt warns that it fetches without its sandbox user: to the log.)
  (cd "$xmp/get" && apt-get "${apt[@]}" source --download-only -qq "libxmp=$version") \
    2>"$xmp/fetch.log" || { cat "$xmp/fetch.log"; exit 1; }
  # (apt checked the .dsc against the signed index; its own signature needs
  # a keyring this machine may lack, so that warning goes to the log.)
  dpkg-source -x "$xmp/get"/libxmp_*.dsc "$xmp/src" >"$xmp/unpack.log" 2>&1
  (cd "$xmp/src" &&
   emconfigure ./configure --host=wasm32-unknown-emscripten --disable-shared --enable-static \
     "${xmp_options[@]}" --prefix="$xmp/prefix" CFLAGS=-O3 >"$xmp/build.log" 2>&1 &&
   emmake make -j"$jobs" >>"$xmp/build.log" 2>&1 && make install >>"$xmp/build.log" 2>&1) ||
    { tail -30 "$xmp/build.log"; exit 1; }
  echo "$stamp" >"$xmp/version"
fi

echo "== WebAssembly"
# emcmake's own emulator setting is refused by this Node: the core's check
# runs under plain Node, without its experimental fetch.
emcmake cmake -S "$root" -B "$out/wasm" -DCMAKE_BUILD_TYPE=Release "$@" \
  -DTD_HOST_TOOLS="$out/native/bin" -DTD_XMP_PREFIX="$xmp/prefix" -DTD_SITE_DIR="$out/site" \
  "-DCMAKE_CROSSCOMPILING_EMULATOR=node;--no-experimental-fetch" -DCMAKE_CXX_FLAGS=-msimd128 \
  >"$out/wasm-configure.log" 2>&1 || { tail -30 "$out/wasm-configure.log"; exit 1; }
cmake --build "$out/wasm" -j"$jobs" >"$out/wasm.log" 2>&1 || { grep -E "error|warning" "$out/wasm.log" | head -30; exit 1; }
echo "The site: $out/site"
