# Sourced by ./kx: ./kx coverage, the coverage of the exact images on the
# arm core, each run by its scenario (or the user's), merged with lcov, a
# summary per folder printed and an HTML report written with genhtml.

coverage_usage() {
  cat <<'USAGE'
usage: ./kx coverage [IMAGE[=SCENARIO.yaml]...]
  runs each image's exact target image on the arm core through its own
  scenario.yaml (all images, or those named; IMAGE=FILE runs FILE instead,
  and an image named with several files runs each), merges the lcov
  tracefiles per image and across images, prints lines and branches hit
  per folder and writes an HTML report:
    build/coverage/IMAGE.info, build/coverage/all.info, build/coverage/html/
USAGE
}

# The scenario of an image: its folder's scenario.yaml.
image_scenario() {  # image
  local found
  found=$(find "$root/examples" -path "*/$1/scenario.yaml" | head -n 1)
  [ -n "$found" ] || { echo "kx: $1 has no scenario.yaml; give one as $1=FILE" >&2; exit 2; }
  echo "$found"
}

# One run: the image through one scenario, its tracefile at `out`. A
# failed step still leaves the coverage of what ran.
coverage_run() {  # image scenario out
  local status=0
  "$root/build/sim/images/$1" --core arm --quiet --scenario "$2" --coverage "$3" >/dev/null 2>"$3.err" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "kx: $1 with $2 ended with status $status:" >&2
    sed 's/^/  /' "$3.err" >&2
  fi
}

# Lines and branches hit per folder of the project, from a tracefile.
coverage_summary() {  # tracefile
  awk -v root="$root/" '
    /^SF:/ { f = substr($0, 4); sub("^" root, "", f); d = f; sub("/[^/]*$", "", d); if (d == f) d = "." }
    /^LF:/ { lf[d] += substr($0, 4) } /^LH:/ { lh[d] += substr($0, 4) }
    /^BRF:/ { bf[d] += substr($0, 5) } /^BRH:/ { bh[d] += substr($0, 5) }
    function pct(h, n) { return n ? sprintf("%5.1f%%", 100 * h / n) : "    -" }
    END {
      printf "%-34s %15s %7s %15s %7s\n", "folder", "lines hit", "", "branches hit", ""
      n = 0; for (d in lf) names[++n] = d
      for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (names[j] < names[i]) { t = names[i]; names[i] = names[j]; names[j] = t }
      for (i = 1; i <= n; ++i) {
        d = names[i]; tl += lf[d]; th += lh[d]; tb += bf[d]; tbh += bh[d]
        printf "%-34s %7d / %-5d %7s %7d / %-5d %7s\n", d, lh[d], lf[d], pct(lh[d], lf[d]), bh[d], bf[d], pct(bh[d], bf[d])
      }
      printf "%-34s %7d / %-5d %7s %7d / %-5d %7s\n", "all", th, tl, pct(th, tl), tbh, tb, pct(tbh, tb)
    }' "$1"
}

cmd_coverage() {
  case "${1:-}" in
    -h|--help) coverage_usage; return 0 ;;
  esac
  need_host $target_packages
  configure sim
  local arg image scenario
  local -a images=() runs=()
  for arg in "$@"; do
    image=${arg%%=*}
    check_image sim "$image"
    if [ "$arg" = "$image" ]; then scenario=$(image_scenario "$image")
    else scenario=$(cd "$user_dir" && realpath -e -- "${arg#*=}") || die_usage "no scenario file '${arg#*=}'"
    fi
    runs+=("$image" "$scenario")
    printf '%s\n' "${images[@]}" | grep -qx -- "$image" || images+=("$image")
  done
  if [ ${#images[@]} -eq 0 ]; then
    for image in $(images sim); do
      images+=("$image")
      runs+=("$image" "$(image_scenario "$image")")
    done
  fi
  build_tree target "${images[@]}" kx_rom_image
  build_tree sim "${images[@]}"
  unlock_trees
  local out="$root/build/coverage"
  rm -rf "$out" && mkdir -p "$out"
  # The runs, a few at a time.
  local i n=0
  for ((i = 0; i < ${#runs[@]}; i += 2)); do
    coverage_run "${runs[i]}" "${runs[i + 1]}" "$out/${runs[i]}.run$((i / 2)).info" &
    if (( ++n >= jobs )); then wait -n; n=$((n - 1)); fi
  done
  wait
  local -a merge_all=() merge=()
  local f
  for image in "${images[@]}"; do
    merge=()
    for f in "$out/$image".run*.info; do [ -s "$f" ] && merge+=(-a "$f"); done
    [ ${#merge[@]} -gt 0 ] || continue
    lcov --quiet --rc lcov_branch_coverage=1 "${merge[@]}" -o "$out/$image.info"
    merge_all+=(-a "$out/$image.info")
  done
  [ ${#merge_all[@]} -gt 0 ] || { echo "kx: no run left coverage" >&2; exit 1; }
  lcov --quiet --rc lcov_branch_coverage=1 "${merge_all[@]}" -o "$out/all.info"
  coverage_summary "$out/all.info"
  genhtml --quiet --branch-coverage --prefix "$root" --title "exact images on the arm core" \
    -o "$out/html" "$out/all.info"
  echo "kx: the report is at build/coverage/html/index.html"
}
