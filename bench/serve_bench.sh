#!/usr/bin/env bash
# calstool serve against IIPImage (iipsrv behind lighttpd's FastCGI) on the same sheet: ours
# reads the CALS Type 2 file directly, IIPImage a pyramid TIFF that vips builds from it (deflate,
# 512 x 512 tiles). wrk asks both for the same tile URLs at full resolution and at the most
# zoomed-out level (IIPImage's smallest level; "level" is ours, which rounds up where vips rounds
# down); the table gives requests per second, p50/p99 latency and the servers' peak memory.
#   bench/serve_bench.sh [BUILD_DIR]   (default build/release)
# Settings: SHEET=WIDTHxHEIGHT (20000x15000), SECONDS_PER_RUN (10), THREADS (4: workers of each
# server, and wrk's threads), CONNECTIONS (32).
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$top/build/release}"
size="${SHEET:-20000x15000}"
seconds="${SECONDS_PER_RUN:-10}"
threads="${THREADS:-4}"
connections="${CONNECTIONS:-32}"
"$top/scripts/install-deps" serve >&2
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "sheet $size: making the CALS Type 2 file and the pyramid TIFF" >&2
CALS_PYTHON_BUILD="$build" "$top/scripts/python" "$top/bench/serve/make_sheet.py" "$work" \
  "${size%x*}" "${size#*x}"
vips tiffsave "$work/sheet.png" "$work/sheet.tif" --tile --pyramid --tile-width 512 \
  --tile-height 512 --compression deflate

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
ours_port=$(free_port)
theirs_port=$(free_port)

"$build/tools/calstool" serve "$work" --port "$ours_port" --threads "$threads" --quiet \
  >"$work/ours.log" 2>&1 &
ours=$!
pids+=("$ours")

mkdir -p "$work/lighttpd"
cat >"$work/lighttpd.conf" <<CONF
server.document-root = "$work/lighttpd"
server.port = $theirs_port
server.bind = "127.0.0.1"
server.modules = ("mod_fastcgi")
server.errorlog = "$work/lighttpd-error.log"
server.max-connections = 1024
fastcgi.server = ("/fcgi-bin/iipsrv.fcgi" => ((
  "socket" => "$work/iipsrv.socket",
  "bin-path" => "/usr/lib/iipimage-server/iipsrv.fcgi",
  "max-procs" => $threads,
  "check-local" => "disable",
  "bin-environment" => ("FILESYSTEM_PREFIX" => "$work/", "JPEG_QUALITY" => "90",
                        "MAX_IMAGE_CACHE_SIZE" => "256", "VERBOSITY" => "0", "MAX_CVT" => "16384")
)))
CONF
lighttpd -D -f "$work/lighttpd.conf" &
theirs=$!
pids+=("$theirs")

wait_for() {
  for _ in $(seq 100); do
    /usr/bin/python3 - "$1" <<'PY' && return 0
import sys, urllib.request
urllib.request.urlopen(sys.argv[1], timeout=5).read()
PY
    sleep 0.2
  done
  echo "no answer from $1" >&2
  exit 1
}
ours_base="http://127.0.0.1:$ours_port/iiif/3/sheet.ct2/"
theirs_base="http://127.0.0.1:$theirs_port/fcgi-bin/iipsrv.fcgi?IIIF=sheet.tif/"
wait_for "${ours_base}info.json"
wait_for "${theirs_base}info.json"

peak_kib() {  # the peak resident memory of a process and its children
  local total=0 pid
  for pid in "$@" $(pgrep -P "$(IFS=,; echo "$*")" 2>/dev/null || true); do
    local kib
    kib=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

run() {  # run NAME BASE LIST
  local name=$1 base=$2 list=$3
  local paths="$work/$name-$list.paths"
  local prefix="${base#http://127.0.0.1:*/}"
  sed "s|^|/$prefix|" "$work/$list.txt" >"$paths"
  # One pass to warm both servers up the same way.
  URLS="$paths" wrk -t "$threads" -c "$connections" -d 2s -s "$top/bench/serve/urls.lua" \
    "${base%%/iiif*}" >/dev/null 2>&1 || true
  URLS="$paths" wrk -t "$threads" -c "$connections" -d "${seconds}s" --latency \
    -s "$top/bench/serve/urls.lua" "http://127.0.0.1:${base#http://127.0.0.1:}" >"$work/$name-$list.wrk"
  local rate p50 p99 errors
  rate=$(awk '/Requests\/sec/ {print $2}' "$work/$name-$list.wrk")
  p50=$(awk '$1 == "50%" {print $2}' "$work/$name-$list.wrk")
  p99=$(awk '$1 == "99%" {print $2}' "$work/$name-$list.wrk")
  errors=$(awk '/Non-2xx/ {print $NF}' "$work/$name-$list.wrk")
  echo "$name $list $rate $p50 $p99 ${errors:-0}"
}

results="$work/results.txt"
for list in full top; do
  run calstool "$ours_base" "$list" >>"$results"
  run iipimage "$theirs_base" "$list" >>"$results"
done
run calstool "$ours_base" level >>"$results"
ours_kib=$(peak_kib "$ours")
theirs_kib=$(peak_kib "$theirs")

echo
echo "calstool serve vs IIPImage $(dpkg-query -W -f='${Version}' iipimage-server), sheet $size,"
echo "$threads workers each, wrk -t$threads -c$connections ${seconds}s, JPEG quality 90"
printf "%-10s %-5s %12s %10s %10s %8s\n" server tiles "requests/s" p50 p99 non-2xx
while read -r name list rate p50 p99 errors; do
  printf "%-10s %-5s %12s %10s %10s %8s\n" "$name" "$list" "$rate" "$p50" "$p99" "$errors"
done <"$results"
awk '{rate[$1 $2] = $3} END {
  printf "ratio calstool/IIPImage: full resolution %.2f, most zoomed out %.2f (%.2f on our own level)\n",
    rate["calstoolfull"] / rate["iipimagefull"], rate["calstooltop"] / rate["iipimagetop"],
    rate["calstoollevel"] / rate["iipimagetop"] }' "$results"
echo "peak memory: calstool serve $((ours_kib / 1024)) MiB, lighttpd + iipsrv $((theirs_kib / 1024)) MiB"
