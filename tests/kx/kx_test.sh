#!/usr/bin/env bash
# Tests of the ./kx front-end: kx_test.sh CASE SOURCE_DIR BINARY_DIR
#
# Most cases run the repository's kx script on a copy of project/, a tiny
# project of the same shape (presets, image lists, images, tests), so that
# they build in a second and never touch the real build trees. Package
# look-ups go to a stand-in dpkg-query that reports what a case says is
# missing, and kx runs as a user, so it never installs anything. The last
# cases check the real host tree.
set -euo pipefail

case_name=$1
source_dir=$2
binary_dir=$3
here_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

work=$(mktemp -d -t kx-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
mini=$work/project  # the copy kx works on
here=$work/user     # where the user stands
mkdir -p "$here"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# ---- the copy and the stand-ins ---------------------------------------------

setup() {
  mkdir -p "$mini/cmake" "$mini/parts" "$work/bin"
  cp -r "$here_dir/project/." "$mini/"
  cp "$source_dir/kx" "$mini/kx"
  cp "$source_dir/cmake/kx_image_list.cmake" "$source_dir/cmake/kx_trees.sh" "$source_dir/cmake/kx_coverage.sh" "$source_dir/cmake/kx_bench.sh" "$source_dir/cmake/kx_engine.sh" "$mini/cmake/"
  # Many objects of some size in one archive, each including one header:
  # touching it rebuilds them all, as touching a kernel header does.
  echo "#define PART_PAD 65536" >"$mini/parts/part.h"
  local i sum="int part_sum(void) { return 0"
  for i in $(seq 40); do
    printf '#include "part.h"\nstatic const unsigned char pad[PART_PAD] = {%d};\nint part_%d(void) { return pad[0]; }\n' \
      "$i" "$i" >"$mini/parts/part_$i.c"
    echo "int part_$i(void);" >>"$mini/parts/sum.c"
    sum+=" + part_$i()"
  done
  echo "$sum; }" >>"$mini/parts/sum.c"

  cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
# dpkg-query -W -f=... PACKAGE: installed unless KX_TEST_MISSING names it;
# versions are the engine's, KX_TEST_ENGINE or 2.1.
for p in $KX_TEST_MISSING; do [ "$p" = "$3" ] && exit 1; done
case "$2" in
  *Version*) printf '%s' "${KX_TEST_ENGINE:-2.1.1-2}" ;;
  *) printf 'install ok installed' ;;
esac
EOF
  # kx asks only "id -u": a user, not root, so it never installs.
  printf '#!/bin/sh\necho 1000\n' >"$work/bin/id"
  # gdb --args PROGRAM ARGS...: notes where and how it was started, then
  # runs the program as gdb's "run" would.
  cat >"$work/bin/gdb" <<EOF
#!/bin/sh
{ pwd; printf '%s\n' "\$@"; } >"$work/gdb.log"
[ "\$1" = "--args" ] || exit 99
shift
exec "\$@"
EOF
  # gdb-multiarch ELF -ex ... : notes where and how it was started and
  # whether the board it attaches to is there, then quits with status 3.
  cat >"$work/bin/gdb-multiarch" <<EOF
#!/bin/sh
{ pwd; printf '%s\n' "\$@"; kill -0 "\$(head -n 1 "$work/board.log")" && echo "board alive"; } >"$work/gdb.log"
exit 3
EOF
  export KX_FIXTURE_BOARD=$work/board.log
  chmod +x "$work/bin/"*
  export PATH="$work/bin:$PATH"
  export KX_TEST_MISSING=""
}

# run WORDS...: kx with these words from the user's directory; sets status,
# out and err.
run() {
  set +e
  (cd "$here" && "$mini/kx" "$@") >"$work/out" 2>"$work/err"
  status=$?
  set -e
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

expect_status() {  # status words...
  local want=$1; shift
  [ "$status" -eq "$want" ] || fail "kx $*: exit $status, expected $want; stdout: $out; stderr: $err"
}

# ---- the cases ----------------------------------------------------------------

# Any number of runs in parallel after a header all objects include was
# touched: one build at a time, and every run succeeds.
ParallelRunsAllSucceed() {
  setup
  run sim blink --for 10ms --quiet
  expect_status 0 sim blink
  touch "$mini/parts/part.h"
  local i pids=() failed=""
  for i in $(seq 8); do
    (cd "$here" && "$mini/kx" sim blink --for 10ms --quiet) >"$work/run$i.log" 2>&1 &
    pids+=($!)
  done
  for i in $(seq 8); do
    wait "${pids[$((i - 1))]}" || failed+=" $i: $(cat "$work/run$i.log")"
  done
  [ -z "$failed" ] || fail "parallel runs failed:$failed"
  run sim blink --for 10ms
  expect_status 0 sim blink
  grep -q "parts $((40 * 41 / 2))" <<<"$out" || fail "the image after the parallel runs: $out"
}

# A build interrupted half-way leaves nothing broken: the runs after it
# rebuild what it did not finish and succeed.
InterruptedBuildLeavesNothingBroken() {
  setup
  run sim blink --for 10ms --quiet
  expect_status 0 sim blink
  touch "$mini/parts/part.h"
  rm -f "$mini/build/build-sim.log"
  # Its own session, so that the interrupt reaches kx, cmake and ninja as
  # Ctrl-C would.
  (cd "$here" && exec setsid "$mini/kx" sim blink --for 10ms --quiet) >/dev/null 2>&1 &
  local pid=$! n
  for n in $(seq 500); do
    grep -qs "Building C object" "$mini/build/build-sim.log" && break
    sleep 0.01
  done
  kill -INT -- "-$pid" 2>/dev/null || true
  wait "$pid" || true
  local i pids=() failed=""
  for i in $(seq 4); do
    (cd "$here" && "$mini/kx" sim blink --for 10ms) >"$work/run$i.log" 2>&1 &
    pids+=($!)
  done
  for i in $(seq 4); do
    wait "${pids[$((i - 1))]}" || failed+=" $i: $(cat "$work/run$i.log")"
    grep -q "parts $((40 * 41 / 2))" "$work/run$i.log" || failed+=" $i: $(cat "$work/run$i.log")"
  done
  [ -z "$failed" ] || fail "runs after the interrupted build failed:$failed"
}

# The virtual board needs the host packages and the host tree only.
SimNeedsOnlyTheHostBuild() {
  setup
  KX_TEST_MISSING="gcc-arm-none-eabi libnewlib-arm-none-eabi libstdc++-arm-none-eabi-newlib qemu-system-arm gdb"
  run sim blink --for 10ms
  expect_status 0 sim blink, without the cross tools
  grep -q "^ran " <<<"$out" || fail "the image did not run: $out"
  [ ! -e "$mini/build/target" ] || fail "kx sim made the target tree"
  KX_TEST_MISSING="googletest"
  run sim blink --for 10ms
  expect_status 1 sim blink, without googletest
  grep -qx "  sudo apt-get install googletest" <<<"$err" || fail "the install line: $err"
  # An older engine still runs, slower; none at all is an install line.
  export KX_TEST_ENGINE="2.0.1.post1-1+b1"; KX_TEST_MISSING=""
  run sim blink --for 10ms
  expect_status 0 sim blink, on the 2.0.1 engine
  KX_TEST_MISSING="libunicorn-dev" KX_TEST_ENGINE=""
  run sim blink --for 10ms
  expect_status 1 sim blink, without the engine
  grep -qx "  sudo apt-get install libunicorn-dev" <<<"$err" || fail "the engine's install line: $err"
}

# Help, listings and refusals: the words given and what kx must answer.
# Test firmware (selftest, without a description) is no image for people.
HelpListsAndRefusals() {
  setup
  local cases=(
    # words             | status | in stdout           | in stderr
    "sim                | 0      | blinks a lamp       | "
    "sim --help         | 0      | blinks a lamp       | "
    "sim -h             | 0      | usage: ./kx sim     | "
    "sim selftest       | 2      |                     | unknown image 'selftest'"
    "sim nosuch         | 2      |                     | unknown image 'nosuch'"
    "sim --for 10ms     | 2      |                     | is an option"
    "build --help       | 0      | usage: ./kx build   | "
    "build selftest     | 2      |                     | unknown image 'selftest'"
    "build --frob       | 2      |                     | is an option"
    "test --help        | 0      | usage: ./kx test    | "
    "test --frob        | 2      |                     | unknown option '--frob'"
    "debug --help       | 0      | usage: ./kx debug   | "
    "debug selftest     | 2      |                     | unknown image 'selftest'"
    "debug blink --core qemu | 2 |                     | --core 'qemu': arm or host"
    "debug blink --gdb 1234  | 2 |                     | serves gdb on a port of its own"
    "bench --help       | 0      | usage: ./kx bench   | "
    "bench blink        | 2      |                     | no arguments"
    "coverage --help    | 0      | usage: ./kx coverage | "
    "coverage nosuch    | 2      |                     | unknown image 'nosuch'"
  )
  local line words want stdout_has stderr_has
  for line in "${cases[@]}"; do
    IFS='|' read -r words want stdout_has stderr_has <<<"$line"
    read -ra words <<<"$words"
    want=${want// /}
    stdout_has=$(sed 's/^ *//; s/ *$//' <<<"$stdout_has")
    stderr_has=$(sed 's/^ *//; s/ *$//' <<<"$stderr_has")
    run "${words[@]}"
    expect_status "$want" "${words[@]}"
    [ -z "$stdout_has" ] || grep -qF -- "$stdout_has" <<<"$out" || fail "kx ${words[*]}: no '$stdout_has' in: $out"
    [ -z "$stderr_has" ] || grep -qF -- "$stderr_has" <<<"$err" || fail "kx ${words[*]}: no '$stderr_has' in: $err"
    if grep -qiE -- "grep|CMake Error" <<<"$out$err"; then fail "kx ${words[*]}: $out$err"; fi
    if grep -q -- "selftest" <<<"$out"; then fail "kx ${words[*]} lists test firmware: $out"; fi
    if grep -q -- "^ran " <<<"$out"; then fail "kx ${words[*]} ran an image: $out"; fi
  done
  # Each image on a line of its own, with its board and its description.
  run sim
  grep -qE -- "^ +blink +board-a +blinks a lamp$" <<<"$out" || fail "the list: $out"
}

# Relative output paths are the user's, absolute ones stay as they are.
OutputsLandWhereTheUserStands() {
  setup
  run sim blink --for 10ms --vcd out.vcd --trace run.jsonl --console "$work/console.txt"
  expect_status 0 sim blink
  [ -f "$here/out.vcd" ] && [ -f "$here/run.jsonl" ] || fail "outputs not in the user's directory: $(ls "$here")"
  [ ! -e "$mini/out.vcd" ] || fail "an output landed in the project's root"
  [ -f "$work/console.txt" ] || fail "the absolute path was not written"
}

# ./kx test PATTERN runs the matching tests; the output names failures in
# full and counts the passes.
TestFilterAndShortOutput() {
  setup
  run test beta
  expect_status 0 test beta
  grep -q "tests passed, 0 tests failed out of 1$" <<<"$out" || fail "kx test beta: $out"
  if grep -q "alpha" <<<"$out"; then fail "kx test beta ran alpha: $out"; fi
  run test beta 'alpha\.p'
  expect_status 0 test beta 'alpha\.p'
  grep -q "tests passed, 0 tests failed out of 2$" <<<"$out" || fail "kx test with two patterns: $out"

  run test
  [ "$status" -ne 0 ] || fail "kx test passed with a failing test: $out"
  grep -q "alpha.fails" <<<"$out" || fail "the failure is not named: $out"
  grep -q "the reason it failed" <<<"$out" || fail "the failure's output is missing: $out"
  grep -q "1 tests failed out of 3$" <<<"$out" || fail "no count: $out"
  if grep -qE "alpha.passes|beta.passes" <<<"$out"; then fail "passes shown one by one: $out"; fi

  run test nosuchtest
  [ "$status" -ne 0 ] || fail "kx test with a pattern that matches nothing passed: $out"
}

# ./kx debug starts the debug tree's image under gdb, from the user's
# directory, with the runner's options.
DebugRunsTheDebugBuildUnderGdb() {
  setup
  run debug blink --core host --for 10ms --vcd d.vcd
  expect_status 0 debug blink
  local want
  want=$(printf '%s\n' "$here" --args "$mini/build/debug/images/blink" --for 10ms --vcd d.vcd)
  [ "$(cat "$work/gdb.log")" = "$want" ] || fail "gdb started as: $(cat "$work/gdb.log")"
  [ -f "$here/d.vcd" ] || fail "the image under gdb did not write d.vcd where the user stands"
}

# ./kx debug on the arm core: the board serves gdb on the port it wrote to
# the file kx gave it, gdb-multiarch attaches to that port with the target
# image and the arguments after --, and the board ends when gdb quits.
DebugOnTheArmCoreAttachesGdbMultiarchToTheBoardsPort() {
  setup
  run debug blink --for 10ms -- -batch -ex 'info threads'
  expect_status 3 debug blink
  local want
  want=$(printf '%s\n' "$here" -q "$mini/build/target/blink.elf" -ex "target remote 127.0.0.1:4242" -batch \
    -ex 'info threads' "board alive")
  [ "$(cat "$work/gdb.log")" = "$want" ] || fail "gdb-multiarch started as: $(cat "$work/gdb.log")"
  local pid
  pid=$(head -n 1 "$work/board.log")
  if kill -0 "$pid" 2>/dev/null; then fail "the board $pid outlived gdb"; fi
  sed -n '2,3p;6,7p' "$work/board.log" | tr '\n' ' ' | grep -qx -- "--core arm --for 10ms " ||
    fail "the board started as: $(tail -n +2 "$work/board.log")"
  [ -f "$mini/build/target/images/blink" ] || fail "the target image was not built"

  # A board that cannot serve: its status, and no gdb.
  rm -f "$work/gdb.log"
  run debug blink --no-such-option
  expect_status 2 debug blink --no-such-option
  grep -q "ended before it served gdb" <<<"$err" || fail "no reason given: $err"
  [ ! -e "$work/gdb.log" ] || fail "gdb-multiarch started without a board"
}

# A build says what it is doing: without a terminal (CI) a line per stage
# with its time, and nothing for a stage with nothing to do; on a terminal
# also ninja's progress, on one line redrawn in place.
BuildsShowTheirStagesAndProgress() {
  setup
  run sim blink --for 10ms --quiet
  expect_status 0 sim blink
  grep -qE '^kx: configured build/sim in [0-9]+ s$' <<<"$err" || fail "no configure line: $err"
  grep -qE '^kx: built build/sim in [0-9]+ s$' <<<"$err" || fail "no build line: $err"
  if grep -q $'\r' <<<"$err"; then fail "progress drawn without a terminal: $err"; fi
  run sim blink --for 10ms --quiet
  expect_status 0 sim blink
  [ -z "$err" ] || fail "a build with nothing to do spoke: $err"

  touch "$mini/parts/part.h"
  local screen
  screen=$(cd "$here" && script -qec "$mini/kx sim blink --for 10ms --quiet" /dev/null) ||
    fail "kx sim on a terminal failed: $screen"
  grep -qE $'\rkx: building build/sim \\[[0-9]+/[0-9]+\\] ' <<<"$screen" || fail "no progress on the terminal: $screen"
  grep -qE '^kx: built build/sim in [0-9]+ s' <<<"$(tr '\r' '\n' <<<"$screen" | sed 's/\x1b\[K//g')" ||
    fail "no build line: $screen"
}

# The real host tree lists exactly the folders of examples/, each with its
# board and a description.
ImageListIsTheExamples() {
  local list=$binary_dir/examples.txt
  [ -f "$list" ] || fail "no $list"
  local expected actual
  expected=$(cd "$source_dir/examples" && for f in */*/CMakeLists.txt; do
    f=${f%/CMakeLists.txt}
    echo "${f#*/} ${f%%/*}"
  done | sort)
  actual=$(awk -F '\t' 'NF == 3 && $3 != "" { print $1, $2 }' "$list" | sort)
  [ "$expected" = "$actual" ] || fail "examples.txt: $(cat "$list"); expected: $expected"
  [ "$(wc -l <"$list")" -eq "$(wc -l <<<"$expected")" ] || fail "malformed lines in $list"
}

# Editors find the host tree's compilation database at the source root, and
# git ignores the link.
CompileCommandsAtTheRoot() {
  local link=$source_dir/compile_commands.json
  [ -L "$link" ] || fail "$link is not a link"
  [ "$(readlink -f "$link")" = "$(readlink -f "$binary_dir/compile_commands.json")" ] ||
    fail "$link points to $(readlink -f "$link")"
  grep -q '"file": ".*sim/runner/runner_main.cpp"' "$link" || fail "$link lacks the runner's sources"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" check-ignore -q compile_commands.json || fail "git does not ignore compile_commands.json"
  fi
}

# Every shell block of the README runs as pasted: each command gets the
# words it shows (a stand-in for each program notes them), and no
# placeholder is taken for a redirection or a missing file.
ReadmeShellBlocksRunAsPasted() {
  local dir=$work/readme block=0
  mkdir -p "$dir/bin"
  local prog
  for prog in kx openocd sigrok-cli lcov; do
    printf '#!/bin/sh\nprintf "%%s|" "$(basename "$0")" "$@" >>"%s"; echo >>"%s"\n' "$dir/calls" "$dir/calls" \
      >"$dir/bin/$prog"
    chmod +x "$dir/bin/$prog"
  done
  ln -s bin/kx "$dir/kx"
  awk -v dir="$dir" '/^```sh$/ { n++; f = 1; next } /^```$/ { f = 0 } f { print > (dir "/block" n ".sh") }' \
    "$source_dir/README.md"
  for block in "$dir"/block*.sh; do
    local out
    out=$(cd "$dir" && PATH="$dir/bin:/usr/bin:/bin" bash -eu "$block" 2>&1) ||
      fail "$(basename "$block") of the README does not run as pasted: $out"
    [ -z "$out" ] || fail "$(basename "$block") of the README says: $out"
  done
  [ "$block" != "" ] || fail "no shell blocks in the README"
  grep -qx 'openocd|-f|interface/cmsis-dap.cfg|-c|transport select swd|-f|target/PART.cfg|-c|program build/target/blinkrepeat.elf verify reset exit|' \
    "$dir/calls" || fail "openocd got: $(grep openocd "$dir/calls")"
}

"$case_name"
