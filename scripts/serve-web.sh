#!/usr/bin/env bash
# Builds the browser's site (scripts/build-web.sh, installing what is
# missing) and serves it on this machine only, with Python's http.server,
# until Ctrl+C.
#   scripts/serve-web.sh [PORT]   default 8070
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${1:-8070}
if ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "serve-web.sh: the port must be a number from 1 to 65535, not \"$port\"" >&2
  exit 2
fi
printf '\n== Building the site in build-web/site (a few minutes the first time)\n'
"$root/scripts/build-web.sh"
printf '\n== Serving it: open http://127.0.0.1:%s/ in a browser (Ctrl+C stops)\n' "$port"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$root/build-web/site"
