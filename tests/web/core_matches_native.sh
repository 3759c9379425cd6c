#!/usr/bin/env bash
# The core in WebAssembly under Node gives the same frames and the same
# mixed samples as the native build: web_core_check's lines (a hash of each
# frame's pixels, the count and a hash of its samples) from both builds of
# scripts/build-web.sh, for a table of key scripts.
#   tests/web/core_matches_native.sh BUILD_WEB_DIR
set -euo pipefail
web=$(cd "$1" && pwd)
native="$web/native/bin/web_core_check"
wasm="$web/wasm/bin/web_core_check.js"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$web/native/bin/ZEPSND.MOD" "$work/"

# The keys that type TEXT from frame FROM on, two frames a key: press, then
# release. Enter for a line feed.
type_at() {
  local from=$1 text=$2 out="" i c code
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [0-9]) code=Digit$c ;;
      [a-z]) code=Key${c^^} ;;
      $'\n') code=Enter ;;
      *) echo "type_at: $c" >&2; return 1 ;;
    esac
    out+="$((from + 2 * i)):$code+,$((from + 2 * i + 1)):$code-,"
  done
  printf '%s' "$out"
}

# name | device key | the mix-rate lines | keys in mode 13h | frames | output rate
cases=(
  "title held long|h|11000\n|g3000:Escape+,g3100:Escape-|3300|48000"
  "scroller across pass ends|h|14000\n|g2:Escape+,g3:Escape-|1700|0"
  "PC speaker at 5000 to the end|a|5000\n|g2:Escape+,g3:Escape-,g400:Escape+|700|44100"
  "no sound|p||g2:Escape+,g3:Escape-,g100:Escape+|300|0"
  "rates refused and asked again|h|4999\n14001\nabc\n14000\n|g2:Escape+,g3:Escape-|500|11000"
)
failed=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name device rates keys frames rate <<<"$entry"
  script="$(type_at 10 "$device")"
  at=30
  while IFS= read -r line; do
    [[ -z $line ]] && continue
    script+="$(type_at "$at" "$line"$'\n')"
    at=$((at + 40))
  done < <(printf '%b' "$rates")
  script+="$keys"
  (cd "$work" && "$native" "$script" "$frames" "$rate" >native.txt)
  (cd "$work" && node --no-experimental-fetch "$wasm" "$script" "$frames" "$rate" >wasm.txt)
  graphics=$(grep -c ' g ' "$work/native.txt" || true)
  sound=$(awk '$4 > 0' "$work/native.txt" | wc -l)
  if cmp -s "$work/native.txt" "$work/wasm.txt"; then
    echo "ok   $name ($frames frames, $graphics in mode 13h, $sound with sound; $(tail -1 "$work/native.txt"))"
  else
    echo "FAIL $name: the first difference:"
    diff "$work/native.txt" "$work/wasm.txt" | head -4
    failed=1
  fi
done
exit $failed
