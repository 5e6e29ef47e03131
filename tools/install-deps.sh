#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked:
#   install-deps.sh run    what building and running the program needs
#   install-deps.sh test   that, and what the tests, benchmarks and fuzzing need
#   install-deps.sh deb    what building the Debian package needs (its
#                          Build-Depends, through apt-get build-dep)
# Not run as root, it uses sudo, or su (which asks for root's password) where
# there is no sudo, as on a freshly installed Debian.
set -euo pipefail
run_packages=(
  build-essential cmake pkg-config
  libxmp-dev libsdl2-dev libtelnet-dev libtomlplusplus-dev
)
test_packages=(
  git
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  clang libclang-rt-14-dev
  tmux sox ansilove socat telnet
  xvfb xterm xfonts-base rxvt-unicode stterm dbus-x11
  scdoc mandoc man-db
  debhelper dpkg-dev lintian strace systemd
)

# as_root COMMAND HINT: runs the shell command as root, or says HINT when it
# cannot. (The commands are this script's own: nothing from outside goes
# into them.)
as_root() {
  local command="export DEBIAN_FRONTEND=noninteractive; $1"
  if [ "$(id -u)" -eq 0 ]; then
    sh -c "$command"
  elif command -v sudo >/dev/null; then
    sudo sh -c "$command"
  elif [ -t 0 ]; then
    # A fresh Debian has no sudo: su asks for root's password.
    echo "As root (su asks for root's password):"
    su root -c "$command"
  else
    echo "$2" >&2
    exit 1
  fi
}

case "${1:-test}" in
  deb)
    cd "$(dirname "$0")/.."
    command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps 2>/dev/null && exit 0
    echo "Installing the package's build dependencies"
    as_root "apt-get update -qq && apt-get install -y -qq --no-install-recommends dpkg-dev &&
      apt-get build-dep -y -qq ./" \
      "Missing build dependencies. Install them as root: apt-get build-dep ./ (in $PWD)"
    exit 0
    ;;
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test|deb]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
as_root "apt-get update -qq && apt-get install -y -qq --no-install-recommends ${missing[*]}" \
  "Missing packages: ${missing[*]}. Install them as root: apt-get install ${missing[*]}"
