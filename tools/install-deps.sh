#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked:
#   install-deps.sh run    what building and running the program needs
#   install-deps.sh test   that, and what the tests, benchmarks and fuzzing need
#   install-deps.sh deb    what building the Debian package needs (its
#                          Build-Depends, through apt-get build-dep)
# Uses sudo when not run as root.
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
  scdoc mandoc man-db
  debhelper dpkg-dev lintian strace
)
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
case "${1:-test}" in
  deb)
    cd "$(dirname "$0")/.."
    command -v dpkg-checkbuilddeps >/dev/null && dpkg-checkbuilddeps 2>/dev/null && exit 0
    echo "Installing the package's build dependencies"
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends dpkg-dev
    exec "${sudo[@]}" apt-get build-dep -y -qq ./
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
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
