# Sourced by ./kx: the arm core's engine, at 2.1 or later.
#
# Debian 12 ships the engine at 2.0.1, on which every store takes the slow
# path. Where the machine's release is older, kx takes the engine's two
# packages from the next release through a source pinned so that nothing
# else comes from it, and keeps the rest of the system as it is. The 2.0.1
# engine still works, slower, where kx may not install.
engine_min=2.1
engine_suite=trixie
engine_packages="libunicorn-dev libunicorn2t64"

engine_version() {
  dpkg-query -W -f='${Version}' libunicorn-dev 2>/dev/null || true
}

# The mirror the machine already uses for its own release.
engine_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  apt-cache policy 2>/dev/null |
    awk -v suite="$codename/main" '$3 == suite && $2 ~ /^https?:/ { print $2; exit }'
}

pin_engine_source() {
  local mirror
  mirror=$(engine_mirror)
  if [ -z "$mirror" ]; then  # a machine whose package lists were never read
    apt-get update -qq >&2
    mirror=$(engine_mirror)
  fi
  [ -n "$mirror" ] || { echo "kx: no package mirror found for the engine's source" >&2; exit 1; }
  cat >/etc/apt/sources.list.d/kx-engine.sources <<EOF
# The arm core's engine from Debian's next release (kx); nothing else.
Types: deb
URIs: $mirror
Suites: $engine_suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  cat >/etc/apt/preferences.d/kx-engine <<EOF
Package: *
Pin: release n=$engine_suite
Pin-Priority: -10

Package: $engine_packages
Pin: release n=$engine_suite
Pin-Priority: 990
EOF
}

need_engine() {
  local version
  version=$(engine_version)
  if [ -n "$version" ] && dpkg --compare-versions "$version" ge "$engine_min"; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    if [ -n "$version" ]; then
      [ -t 2 ] && echo "kx: the engine is $version; the arm core runs faster on $engine_min" >&2
      return 0
    fi
    echo "kx: missing packages; install them with:" >&2
    echo "  sudo apt-get install libunicorn-dev" >&2
    exit 1
  fi
  local start=$SECONDS
  echo "kx: installing the engine $engine_min from $engine_suite" >&2
  pin_engine_source
  apt-get update -qq >&2
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $engine_packages >&2
  echo "kx: installed the engine $(engine_version) in $((SECONDS - start)) s" >&2
}
