#!/usr/bin/env bash
# A scripted gdb session against the arm core's server, on the exact
# blinkrepeat image: break in a task function, list the tasks as threads,
# show a blocked task's stack, step by instruction (into and out of
# exception handlers too) and by line, break by software and hardware
# breakpoint, read and write registers (a floating-point one too) and
# memory, check that time stands still while stopped, detach.
# usage: arm_session.sh HOST_IMAGE TARGET_ELF
set -u
image=$1 elf=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
command -v gdb-multiarch >/dev/null || { echo "gdb-multiarch missing"; exit 1; }
dir=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill $pid 2>/dev/null; rm -rf "$dir"' EXIT
# A free port, told by the runner: nothing else can take it meanwhile.
"$image" --core arm --gdb-port-file "$dir/port" --quiet 2>"$dir/log" &
pid=$!
port=
for _ in $(seq 100); do
  IFS= read -r port 2>/dev/null <"$dir/port" && break
  port=
  sleep 0.1
done
[ -n "$port" ] || { cat "$dir/log"; echo "MISSING: the runner's port"; exit 1; }
grep -q "target remote :$port" "$dir/log" || { cat "$dir/log"; echo "MISSING: the port on stderr"; exit 1; }
# The source line the selected frame stands on.
line() { echo "python print('LINE$1', gdb.selected_frame().find_sal().line)"; }
# SysTick's current value: it moves with virtual time only.
cvr='printf "CVR %x\n", *(unsigned *)0xE000E018'
timeout 120 gdb-multiarch -q -batch -nx "$elf" \
  -ex "target remote :$port" \
  -ex 'break prvPeriodicTimer1Callback' -ex 'continue' \
  -ex 'info threads' \
  -ex "$(line 0)" -ex 'next' -ex "$(line 1)" -ex 'bt 1' \
  -ex 'step' -ex 'bt 1' -ex 'finish' \
  -ex 'printf "PC0 %x\n", $pc' -ex 'stepi' -ex 'printf "PC1 %x\n", $pc' \
  -ex "source $here/step_check.py" \
  -ex "$cvr" -ex 'shell sleep 0.5' -ex "$cvr" \
  -ex 'delete' -ex 'hbreak vApplicationIdleHook' -ex 'continue' \
  -ex 'info threads' -ex 'thread 2' -ex 'bt' \
  -ex 'thread 3' -ex 'delete' \
  -ex 'set $r4 = 0x1234abcd' -ex 'set $d1 = 2.5' -ex 'set $s0 = -0.75' \
  -ex 'maintenance flush register-cache' \
  -ex 'printf "R4 %x\n", $r4' -ex 'printf "D1 %f\n", $d1' -ex 'printf "S0 %f\n", $s0' \
  -ex 'set {unsigned}($sp - 64) = 0xfeedc0de' -ex 'set {unsigned char}($sp - 60) = 0x5a' \
  -ex 'maintenance flush dcache' \
  -ex 'printf "MEM %x %x\n", *(unsigned *)($sp - 64), *(unsigned char *)($sp - 60)' \
  -ex 'detach' >"$dir/out" 2>&1
cat "$dir/out"
out=$dir/out
fail=0
expect() { grep -qE "$1" "$out" || { echo "MISSING: $1"; fail=1; }; }
expect 'hit Breakpoint 1(\.[0-9]+)?, prvPeriodicTimer1Callback .*timer_task.cpp:'
expect 'Thread 2 "Tmr Svc" \(running, priority 3\)'
expect 'Thread 3 "IDLE"'
# gdb's thread numbers and the target's ids are the same: main was 1 at
# reset, then the task the first stop named, then the other.
ids=$(sed -nE 's/^[* ] +([0-9]+) +Thread ([0-9]+) .*/\1 \2/p' "$out")
[ -n "$ids" ] || { echo "MISSING: no thread lines"; fail=1; }
[ -z "$(awk '$1 != $2' <<<"$ids")" ] || { echo "MISSING: gdb's numbers are the target's ids: $ids"; fail=1; }
# next: the next line of the same function.
line0=$(sed -n 's/^LINE0 //p' "$out") line1=$(sed -n 's/^LINE1 //p' "$out")
{ [ -n "$line0" ] && [ -n "$line1" ] && [ "$line1" -gt "$line0" ]; } ||
  { echo "MISSING: next went from line $line0 to a later line (got $line1)"; fail=1; }
expect '^#0 +prvPeriodicTimer1Callback .*timer_task.cpp:'
# step: into the function the line calls.
expect '^#0 +LEDWrite .*\.cpp:[0-9]+'
pc0=$(sed -n 's/^PC0 //p' "$out") pc1=$(sed -n 's/^PC1 //p' "$out")
{ [ -n "$pc0" ] && [ -n "$pc1" ] && [ "$pc0" != "$pc1" ]; } || { echo "MISSING: stepi moved the pc ($pc0 to $pc1)"; fail=1; }
expect '^STEPS OK [0-9]+: [1-9][0-9]* into handlers, [1-9][0-9]* out of them'
grep -q 'BAD STEP' "$out" && fail=1
cvrs=$(sed -n 's/^CVR //p' "$out" | sort -u | wc -l)
[ "$(grep -c '^CVR ' "$out")" = 2 ] && [ "$cvrs" = 1 ] || { echo "MISSING: SysTick stood still while stopped"; fail=1; }
expect '^Hardware assisted breakpoint 2 at'
expect 'hit Breakpoint 2, vApplicationIdleHook'
expect 'Thread 2 "Tmr Svc" \((blocked|delayed|waiting)[^)]*priority 3\)'
expect '#[0-9]+ +0x[0-9a-f]+ in \(anonymous namespace\)::prvTimerTask'
# A task's backtrace ends cleanly below its entry function, where a task
# that returns would go, and nowhere else.
expect '#[0-9]+ +0x[0-9a-f]+ in kx_task_return \(\)'
for junk in 'vPortFree' '0x00000000 in \?\?' 'Backtrace stopped'; do
  grep -qE "$junk" "$out" && { echo "MISSING: a backtrace without '$junk'"; fail=1; }
done
expect '^R4 1234abcd$'
expect '^D1 2\.5'
expect '^S0 -0\.75'
expect '^MEM feedc0de 5a$'
expect 'detached'
[ $fail = 0 ] && echo PASS
exit $fail
