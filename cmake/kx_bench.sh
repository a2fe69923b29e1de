# Sourced by ./kx: ./kx bench, the benchmarks (sizes, kernel instruction
# counts, the virtual board's pace on both cores), a "name: value unit" line each.

# The wall time of a command, in nanoseconds (its output dropped).
wall_ns() {
  local start
  start=$(date +%s%N)
  "$@" >/dev/null
  echo $(($(date +%s%N) - start))
}

cmd_bench() {
  case "${1:-}" in
    -h|--help) echo "usage: ./kx bench   run the benchmarks; prints \"name: value unit\" lines"; return 0 ;;
    ?*) die_usage "bench takes no arguments" ;;
  esac
  need_host $target_packages $emulator_packages
  build_tree target
  configure sim
  local sim_images target_images
  sim_images=$(images sim)
  target_images=$(images target)
  build_tree sim $sim_images
  local image
  # Virtual seconds per wall second: a 10 s run gives the pace; then three
  # runs of about half a wall second each (10 s at least), so that neither
  # the image's start-up nor a moment of a busy machine makes the figure,
  # which is their median.
  local line speed secs
  for image in $sim_images; do
    speed=$("build/sim/images/$image" --quiet --for 10s --speed | awk '{print $2}')
    secs=$(( ${speed:-0} / 2 > 10 ? ${speed:-0} / 2 : 10 ))
    for _ in 1 2 3; do
      "build/sim/images/$image" --quiet --for "${secs}s" --speed
    done | sort -t' ' -k2 -n | sed -n 2p
  done
  # The same with the kernel view on (its Trace Event file written to
  # /dev/null): what recording the kernel costs.
  for image in $sim_images; do
    speed=$("build/sim/images/$image" --quiet --for 10s --speed --kernel-trace /dev/null | awk '{print $2}')
    secs=$(( ${speed:-0} / 2 > 10 ? ${speed:-0} / 2 : 10 ))
    for _ in 1 2 3; do
      "build/sim/images/$image" --quiet --for "${secs}s" --speed --kernel-trace /dev/null
    done | sort -t' ' -k2 -n | sed -n 2p
  done
  # With the board's page open and read, as fast as it goes, its kernel
  # panel fed: what the page costs a run (tests/web/page_bench.sh).
  for image in pressflag mailbag pacedsample; do
    speed=$("build/sim/images/$image" --quiet --for 10s --speed | awk '{print $2}')
    tests/web/page_bench.sh "build/sim/images/$image" $(( ${speed:-0} / 2 > 10 ? ${speed:-0} / 2 : 10 ))
  done
  tests/web/page_bench.sh build/sim/images/pressflag 60 --core arm
  # The arm core on the exact images: 10 s of virtual time each, and 60 s
  # for an image fast enough that its start-up (translating the code the
  # first time) would weigh on the figure.
  for image in $sim_images; do
    line=$("build/sim/images/$image" --core arm --quiet --for 10s --speed) || {
      echo "kx: $image failed on the arm core" >&2
      continue
    }
    speed=$(echo "$line" | awk '{print $2}')
    if [ "${speed:-0}" -ge 100 ]; then
      line=$("build/sim/images/$image" --core arm --quiet --for 60s --speed)
    fi
    echo "$line"
  done
  # The same with the kernel view on: the probes of the exact image, the
  # recorder and its Trace Event file (written to /dev/null).
  for image in $sim_images; do
    line=$("build/sim/images/$image" --core arm --quiet --for 10s --speed --kernel-trace /dev/null) || {
      echo "kx: $image failed on the arm core with the kernel view" >&2
      continue
    }
    speed=$(echo "$line" | awk '{print $2}')
    if [ "${speed:-0}" -ge 100 ]; then
      line=$("build/sim/images/$image" --core arm --quiet --for 60s --speed --kernel-trace /dev/null)
    fi
    echo "$line"
  done
  # Start-up: a run of 1 ms of blinkrepeat on each core, the median of 21
  # (the host core loads neither the engine nor the page's server).
  local core t0
  for core in host arm; do
    for _ in $(seq 21); do
      t0=${EPOCHREALTIME//[^0-9]/}
      "build/sim/images/blinkrepeat" --core "$core" --quiet --for 1ms
      echo $((${EPOCHREALTIME//[^0-9]/} - t0))
    done | sort -n | sed -n 11p | awk -v core="$core" '{ printf "sim.startup.%s: %.1f ms\n", core, $1 / 1000 }'
  done
  # What counting coverage costs on the arm core, on the two busiest
  # images: the ratio of the wall times of a run with and without it (the
  # report's writing included).
  local plain counted
  for image in pacedsample mailbag; do
    plain=$(wall_ns "build/sim/images/$image" --core arm --quiet --for 10s)
    counted=$(wall_ns "build/sim/images/$image" --core arm --quiet --for 10s --coverage /dev/null)
    awk -v name="$image" -v a="$plain" -v b="$counted" \
      'BEGIN { if (a > 0) printf "sim.%s.arm.coverage.cost: %.2f times\n", name, b / a }'
  done
  for image in $target_images; do
    arm-none-eabi-size "build/target/$image.elf" | awk -v name="$image" \
      'NR == 2 { printf "size.%s.flash: %d bytes\nsize.%s.ram: %d bytes\n", name, $1 + $2, name, $2 + $3 + 4096 }'
  done
  local elf
  for elf in build/target/tests/kernel/cortex-m4f/bench_*.elf; do
    [ -f "$elf" ] || continue
    timeout 120 qemu-system-arm -M mps2-an386 -nographic -monitor none -serial none \
      -semihosting-config enable=on,target=native -icount shift=0 -kernel "$elf" 2>&1 |
      grep -E -- '^[A-Za-z0-9_.-]+: ' || echo "kx: benchmark $elf failed" >&2
  done
}
