#!/usr/bin/env bash
# The content update against the plain tools, on one loopback server:
#   (a) lobbyhost update from an empty data folder,
#   (b) curl --parallel --parallel-max 8 fetching the same "_compress" files, then one
#       xz --format=lzma -d over all of them,
# on 2,000 files of compressible data (about 100 MiB unpacked), several rounds, alternating.
# Usage: bench/update_vs_curl.sh [FILES] [KIB_PER_FILE] [ROUNDS]   (defaults 2000 50 3)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${LOBBY_BUILD_DIR:-$here/build}"
files="${1:-2000}"; kib="${2:-50}"; rounds="${3:-3}"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target lobbyhost lobbypack >/dev/null
host="$build/src/app/lobbyhost"; pack="$build/src/app/lobbypack"
command -v curl >/dev/null && command -v xz >/dev/null || { echo "needs curl and xz"; exit 1; }

work="$(mktemp -d)"; server_pid=""
cleanup() { [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null; if [ -z "${KEEP:-}" ]; then rm -rf "$work"; else echo "kept $work"; fi; }
trap cleanup EXIT

echo "generating $files files of $kib KiB..."
src="$work/src"; mkdir -p "$src"
words=(lobby room player card table seat chip deal turn round score bonus level coin gift)
line=""; for i in $(seq 0 60); do line+="${words[$((i % 15))]}$((i * 7 % 13)) "; done
bundles=""
for i in $(seq 0 $((files - 1))); do
  d="$src/Data/F$i"; mkdir -p "$d"
  { for _ in $(seq 1 $((kib * 1024 / 400))); do echo "$i $line"; done; } > "$d/item$i.txt"
  bundles+="{\"folder\":\"Data/F$i\"},"
done
echo "{\"bundles\":[${bundles%,}]}" > "$src/content.json"

# A package that ships no content (its token says so): the whole update comes from the server.
pkg="$work/pkg"; cp -r "$here/samples/lobby" "$pkg"; rm -rf "$pkg/content" "$pkg/Content"; mkdir -p "$pkg/Content"
: > "$pkg/Content/VersionMd5File.txt"
cp -r "$pkg" "$work/pkgcopy"
"$pack" build "$src" --package "$work/pkgcopy" --out "$work/server" -q
"$pack" serve "$work/server" --port 0 >"$work/serve.log" 2>&1 &
server_pid=$!
url=""; for _ in $(seq 1 100); do url="$(grep -o 'http://[^ ]*/' "$work/serve.log" | head -n 1 || true)"; [ -n "$url" ] && break; sleep 0.1; done
base="$url"AssetUpdate1.0.0/WindowsPlayer
(cd "$work/server/AssetUpdate1.0.0/WindowsPlayer" && find . -name '*_compress' -type f | sed 's|^\./||') > "$work/list"
echo "$(wc -l < "$work/list") compressed files, $(du -sh "$work/server" | cut -f1) served"

run_host() {
  rm -rf "$work/data"
  local t0 t1; t0=$(date +%s.%N)
  "$host" update -p "$pkg" -d "$work/data" --server "$url" --answer confirm --reachability lan -q >/dev/null
  t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}
run_tools() {
  rm -rf "$work/curl"; mkdir -p "$work/curl"
  : > "$work/curl.cfg"
  while read -r f; do printf 'url = "%s/%s"\noutput = "%s/curl/%s"\n' "$base" "$f" "$work" "$f" >> "$work/curl.cfg"; done < "$work/list"
  local t0 t1; t0=$(date +%s.%N)
  curl -s --create-dirs --parallel --parallel-max 8 -K "$work/curl.cfg"
  (cd "$work/curl" && find . -name '*_compress' -type f -print0 | xargs -0 xz --format=lzma -d --suffix=_compress)
  t1=$(date +%s.%N); awk -v a="$t0" -v b="$t1" 'BEGIN { print b - a }'
}
printf "%-6s %12s %12s %8s\n" round "lobbyhost_s" "curl+xz_s" ratio
for r in $(seq 1 "$rounds"); do
  a=$(run_host); b=$(run_tools)
  printf "%-6s %12.3f %12.3f %8.2f\n" "$r" "$a" "$b" "$(awk -v a="$a" -v b="$b" 'BEGIN { print a / b }')"
done
