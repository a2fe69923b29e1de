#!/usr/bin/env bash
# A scripted gdb session against the arm core's server, on the exact
# blinkrepeat image: break in a task function, list the tasks as threads,
# show a blocked task's stack, detach. (Stepping on the arm core is not
# reliable yet: a step from a stop may not advance.)
# usage: arm_session.sh HOST_IMAGE TARGET_ELF
set -u
image=$1 elf=$2
command -v gdb-multiarch >/dev/null || { echo "gdb-multiarch missing"; exit 1; }
log=$(mktemp) out=$(mktemp)
trap 'kill $pid 2>/dev/null; rm -f "$log" "$out"' EXIT
for attempt in 1 2 3; do
  port=$((20000 + RANDOM % 30000))
  "$image" --core arm --gdb "$port" --quiet 2>"$log" &
  pid=$!
  for _ in $(seq 50); do grep -q "gdb can attach" "$log" && break; sleep 0.1; done
  grep -q "gdb can attach" "$log" && break
  kill $pid 2>/dev/null; wait $pid 2>/dev/null
done
timeout 60 gdb-multiarch -q -batch -nx "$elf" \
  -ex "target remote :$port" \
  -ex 'break prvPeriodicTimer1Callback' -ex 'continue' \
  -ex 'info threads' \
  -ex 'delete' -ex 'break vApplicationIdleHook' -ex 'continue' \
  -ex 'info threads' -ex 'thread 2' -ex 'bt' \
  -ex 'thread 3' -ex 'delete' \
  -ex 'detach' >"$out" 2>&1
cat "$out"
fail=0
expect() { grep -qE "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
expect 'hit Breakpoint 1, .* in prvPeriodicTimer1Callback'
expect 'Thread 2 "Tmr Svc" \(running, priority 3\)'
expect 'Thread 1 "IDLE"'
expect 'in vApplicationIdleHook'
expect 'Thread 2 "Tmr Svc" \((blocked|delayed|waiting)[^)]*priority 3\)'
expect '#[0-9]+ +0x[0-9a-f]+ in \(anonymous namespace\)::prvTimerTask'
expect 'detached'
[ $fail = 0 ] && echo PASS
exit $fail
