# Sourced by ./kx: its build trees, each locked while kx looks at it,
# configured and built with what each stage does shown as it goes.

# One build of a tree at a time: two ninjas on one tree write the same
# objects and archives at once (truncated archives that a later build takes
# for up to date). The lock is held from the first look at a tree until kx
# ends; ninja and its children inherit it, so a build that outlives a killed
# kx still keeps others out. Trees are always locked in the order target,
# then the others.
declare -A locked=()

lock_tree() {  # preset
  [ -n "${locked[$1]:-}" ] && return 0
  mkdir -p "build/$1"
  local fd
  exec {fd}>>"build/$1/.kx-lock"
  if ! flock -n "$fd"; then
    [ -t 2 ] && echo "kx: waiting for another build of build/$1" >&2
    flock "$fd"
  fi
  locked[$1]=$fd
}

unlock_trees() {  # before a run: the run needs no lock
  local preset fd
  for preset in "${!locked[@]}"; do
    fd=${locked[$preset]}
    exec {fd}>&-
  done
  locked=()
}

# A stage whose output goes to its log. On a terminal, what it is doing
# shows on one line of stderr as it goes (ninja's "[N/M] what" lines); a
# stage that did any work ends with a line of its own and its time, so a
# log without a terminal (CI) gets a line per stage.
staged() {  # doing done log command...
  local doing=$1 done=$2 log=$3 start=$SECONDS status=0
  shift 3
  if [ -t 2 ]; then
    printf '\rkx: %s\033[K' "$doing" >&2
    "$@" 2>&1 | tee "$log" | show_progress "$doing" || status=$?
    printf '\r\033[K' >&2
  else
    "$@" >"$log" 2>&1 || status=$?
  fi
  # A build with nothing to do, or a refresh of an unchanged tree, is silent.
  if grep -qE '^\[[1-9][0-9]*/[0-9]+\] |^-- Configuring done' "$log"; then
    echo "kx: $done in $((SECONDS - start)) s" >&2
  fi
  return "$status"
}

show_progress() {  # doing
  local cols
  cols=$(tput cols 2>/dev/null || echo 80)
  awk -v doing="$1" -v cols="$cols" '
    /^\[[0-9]+\/[0-9]+\] / {
      line = "kx: " doing " " $0
      printf "\r%s\033[K", substr(line, 1, cols - 1) > "/dev/stderr"
      fflush("/dev/stderr")
    }'
}

# Configures a tree, or lets CMake refresh it when a CMakeLists changed, so
# that the image lists are current before they are read.
declare -A configured=()

configure() {  # preset
  [ -n "${configured[$1]:-}" ] && return 0
  local dir="build/$1" log="build/configure-$1.log"
  lock_tree "$1"
  if [ ! -f "$dir/build.ninja" ]; then
    staged "configuring build/$1" "configured build/$1" "$log" cmake --preset "$1" || { cat "$log" >&2; exit 1; }
  else
    staged "configuring build/$1" "configured build/$1" "$log" cmake --build "$dir" --target build.ninja ||
      { cat "$log" >&2; exit 1; }
  fi
  configured[$1]=1
}

build_tree() {  # preset [targets...]
  local preset=$1; shift
  configure "$preset"
  local log="build/build-$preset.log"
  if ! staged "building build/$preset" "built build/$preset" "$log" \
    cmake --build "build/$preset" -j "$jobs" ${1:+--target "$@"}; then
    grep -E -- "error|Error|FAILED|undefined" "$log" | head -40 >&2 || true
    echo "kx: build of $preset failed; the full log is $log" >&2
    exit 1
  fi
}
