#!/usr/bin/env bash
# The board's speed with its page open: the run serves the page, a reader
# takes the whole event stream (kernel panel included), and the page asks
# for full speed. Prints "sim.IMAGE[.arm].web.speed: N virtual-s/wall-s",
# as the run's own --speed line.
#
#   tests/web/page_bench.sh IMAGE_BINARY SECONDS [RUN OPTIONS...]
set -euo pipefail
binary=$1 secs=$2
shift 2

errors=$(mktemp)
out=$(mktemp)
trap 'rm -f "$errors" "$out"' EXIT
"$binary" --web 0 --quiet --for "${secs}s" --speed "$@" >"$out" 2>"$errors" &
run=$!

port=
for _ in $(seq 200); do
  port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$errors")
  [ -n "$port" ] && break
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "page_bench: $binary served no page: $(cat "$errors")" >&2
  kill "$run" 2>/dev/null || true
  exit 1
fi

# A page that reads everything, as a browser does.
exec {events}<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /events HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n\r\n' "$port" >&"$events"
cat <&"$events" >/dev/null &
reader=$!

body='{"action":"speed","speed":"max"}'
exec {control}<>"/dev/tcp/127.0.0.1/$port"
printf 'POST /control HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nContent-Type: application/json\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s' \
  "$port" "${#body}" "$body" >&"$control"
exec {control}>&-

wait "$run" || true
kill "$reader" 2>/dev/null || true
sed -E "s/(\\.kview)?\\.speed:/.web.speed:/" "$out"
