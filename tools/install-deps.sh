#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked:
#   install-deps.sh run    what building and running the program needs
#   install-deps.sh test   that, and what the tests, benchmarks and fuzzing need
# Not run as root, it uses sudo, or su (which asks for root's password) where
# there is no sudo, as on a freshly installed Debian.
set -euo pipefail
run_packages=(
  build-essential cmake pkg-config
  libxmp-dev libsdl2-dev libtelnet-dev libtomlplusplus-dev
)
test_packages=(
  git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  tmux sox ansilove socat telnet
  xvfb xterm rxvt-unicode stterm dbus-x11
)
case "${1:-test}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test]" >&2
    exit 2
    ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
# (The names are this script's own: nothing from outside goes into the command.)
install="export DEBIAN_FRONTEND=noninteractive; apt-get update -qq &&
  apt-get install -y -qq --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sh -c "$install"
elif command -v sudo >/dev/null; then
  sudo sh -c "$install"
elif [ -t 0 ]; then
  # A fresh Debian has no sudo: su asks for root's password.
  echo "As root (su asks for root's password):"
  su root -c "$install"
else
  echo "Missing packages: ${missing[*]}. Install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
