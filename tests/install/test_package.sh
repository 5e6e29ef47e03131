#!/usr/bin/env bash
# The Debian package, as a user gets it: built from a copy of this tree with
# dpkg-buildpackage, lintian without an error or a warning, installed on this
# machine with apt, then qmapp started by an unprivileged user (nobody) from
# a scratch home in tmux plays the installed module and writes its answer
# file there, each manual page opens and names every option its program's
# --help lists, apt remove takes every file and directory of the package
# away again but keeps the sysop's configuration and the answers the door's
# service collected, and a purge takes those too.
# Installing needs root and apt: not run as root, the test goes on through
# sudo where sudo asks no password (as on a CI runner), and is skipped
# without either.
# test_package.sh QMAPP SOURCE_DIR BUILD_DIR
if [ "$(id -u)" != 0 ] && command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  exec sudo -n bash "$0" "$@"
fi
source "$2/tests/e2e/music_lib.sh"
source "$2/tests/e2e/door_lib.sh"
music_init "$1" "$2"
BODY="$SRC_DIR/tests/fixtures/answer_files/qm_dist_body.app"
skip() { e2e_skip "$@"; }
[ "$(id -u)" = 0 ] || skip "installing the package needs root (or sudo without a password)"
e2e_need apt-get dpkg-buildpackage dpkg-checkbuilddeps lintian man col setpriv
if ! (cd "$SRC_DIR" && dpkg-checkbuilddeps) 2>/dev/null; then
  # make test installs them all (they are among the test packages).
  [ -z "${QM_E2E_REQUIRE_TOOLS:-}" ] || e2e_fail "the build dependencies are missing: $(cd "$SRC_DIR" && dpkg-checkbuilddeps 2>&1)"
  skip "the build dependencies are missing (make deb installs them)"
fi
APT=(apt-get -y -q -o DPkg::Lock::Timeout=300)

# One package test on the machine at a time; a qmapp installed by someone
# else is left alone.
exec 9>/var/lock/qmapp-package-test.lock
flock 9
dpkg-query -W -f='${Status}' qmapp 2>/dev/null | grep -q "installed" &&
  skip "a qmapp package is installed on this machine; the test would replace and remove it"
STATE_DIRS=(/var/lib/qmapp /var/lib/private/qmapp)
for d in "${STATE_DIRS[@]}"; do
  [ ! -e "$d" ] || skip "$d is there (answers of an earlier install?); a purge would take it"
done
INSTALLED=
remove_package() {
  [ -n "$INSTALLED" ] && "${APT[@]}" purge qmapp >/dev/null 2>&1
  INSTALLED=
}
trap 'remove_package; e2e_cleanup' EXIT

# Build from a copy: the tree's own files, committed or not, without its builds.
TREE="$E2E_DIR/src/qmapp"
mkdir -p "$TREE"
if git -C "$SRC_DIR" rev-parse 2>/dev/null; then
  (cd "$SRC_DIR" && git ls-files -z --cached --others --exclude-standard |
    xargs -0 tar -cf - --ignore-failed-read 2>/dev/null) | tar -xf - -C "$TREE"
else
  tar -C "$SRC_DIR" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$TREE"
fi
jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
(cd "$TREE" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc -b) \
  >"$E2E_DIR/build.log" 2>&1 || { tail -40 "$E2E_DIR/build.log"; e2e_fail "dpkg-buildpackage failed"; }
DEB=$(echo "$E2E_DIR"/src/qmapp_*_*.deb)
[ -f "$DEB" ] || e2e_fail "no .deb: $(ls "$E2E_DIR/src")"
echo "built $(basename "$DEB")"

findings=$(lintian "$E2E_DIR"/src/qmapp_*.changes 2>&1 | grep -E '^(E|W):')
[ -z "$findings" ] || e2e_fail "lintian: $findings"
echo "lintian: no error, no warning"

"${APT[@]}" install --no-install-recommends "$DEB" >"$E2E_DIR/install.log" 2>&1 ||
  { cat "$E2E_DIR/install.log"; e2e_fail "apt-get install failed"; }
INSTALLED=1
# Its files, less the sysop's configuration (conffiles), which a remove keeps;
# its directories that no other package has (and that hold no conffile).
mapfile -t conffiles < <(dpkg-query -W -f='${Conffiles}\n' qmapp | awk 'NF { print $1 }')
mapfile -t files < <(dpkg -L qmapp | while read -r f; do [ -d "$f" ] || echo "$f"; done |
  grep -vxF -f <(printf '%s\n' "${conffiles[@]}" ""))
mapfile -t own_dirs < <(dpkg -L qmapp | while read -r f; do
  [ -d "$f" ] && [ "$(dpkg-query -S "$f" 2>/dev/null | sed 's/: .*//')" = qmapp ] &&
    ! printf '%s\n' "${conffiles[@]}" | grep -q "^$f/" && echo "$f"
done)
[ ${#own_dirs[@]} -gt 0 ] || e2e_fail "the package has no directory of its own"
for tool in qmapp qmdoor qmanswers qmkit; do
  [ "$(command -v $tool)" = "/usr/bin/$tool" ] || e2e_fail "$tool is not on the path"
  page=$(man -w $tool 2>/dev/null)
  [ "$page" = "/usr/share/man/man1/$tool.1.gz" ] || e2e_fail "man $tool finds: ${page:-nothing}"
  warnings=$(man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || e2e_fail "man -l $page: $warnings"
  man -l "$page" 2>/dev/null | grep -q "^NAME" || e2e_fail "man -l $page shows no page"
  [ $tool = qmapp ] && continue # its switches are on its usage screen (install.man_pages)
  shown=$(MANWIDTH=80 man $tool 2>/dev/null | col -b)
  for option in $(/usr/bin/$tool --help | grep -oE '(^|[ ,[])--?[a-z][a-z0-9-]*' | tr -d ' ,[' | sort -u); do
    grep -qE -- "(^|[ ,[])$option([ ,=]|$)" <<<"$shown" || e2e_fail "man $tool does not show $option, which --help lists"
  done
done
qmkit check /usr/share/qmapp/kits/night-owls >"$E2E_DIR/kit.out" 2>&1 ||
  e2e_fail "the installed example kit: $(cat "$E2E_DIR/kit.out")"
echo "on the path, each manual page opens, the example kit checks"

# qmapp run by a user from a home of its own, with nothing of the tree
# around it: the scratch directory is nobody's, and so is the program.
QMAPP=/usr/bin/qmapp
chown nobody:nogroup "$E2E_DIR" || e2e_fail "could not give the scratch home to nobody"
E2E_ENV+=("HOME=$E2E_DIR" USER=nobody LOGNAME=nobody)
E2E_WRAP=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
[ ! -e "$E2E_DIR/QM_MUSIC.DAT" ] || e2e_fail "the scratch home already has a module"
run_to_menu_with_music "the installed qmapp"
e2e_screen | grep -qF "ERROR" && e2e_fail "the installed qmapp reported an error"
e2e_fill_dist_form
e2e_keys Escape
e2e_expect_exit 0 15
door_check_dist "$E2E_DIR/QM_DIST.APP"
[ "$(stat -c %U "$E2E_DIR/QM_DIST.APP")" = nobody ] || e2e_fail "QM_DIST.APP was not written by the user"
echo "qmapp from a user's home directory: music, and QM_DIST.APP written there"

# What the service would have collected, where systemd keeps it.
ANSWER="/var/lib/private/qmapp/answers/anonymous-20270101T000000.000000Z-1/QM_DIST.APP"
mkdir -p "$(dirname "$ANSWER")" && cp "$E2E_DIR/QM_DIST.APP" "$ANSWER" && ln -s private/qmapp /var/lib/qmapp ||
  e2e_fail "could not make a state directory"
"${APT[@]}" remove qmapp >"$E2E_DIR/remove.log" 2>&1 || { cat "$E2E_DIR/remove.log"; e2e_fail "apt-get remove failed"; }
left=()
for f in "${files[@]}" "${own_dirs[@]}"; do [ -e "$f" ] && left+=("$f"); done
[ ${#left[@]} = 0 ] || e2e_fail "apt remove left: ${left[*]}"
[ -f "$ANSWER" ] || e2e_fail "apt remove took the collected answers"
for f in "${conffiles[@]}"; do [ -f "$f" ] || e2e_fail "apt remove took the configuration $f"; done
echo "removed: none of its ${#files[@]} files and ${#own_dirs[@]} directories left, the configuration (${conffiles[*]}) and the answers kept"
"${APT[@]}" purge qmapp >>"$E2E_DIR/remove.log" 2>&1 || { cat "$E2E_DIR/remove.log"; e2e_fail "apt-get purge failed"; }
INSTALLED=
for d in "${STATE_DIRS[@]}" "${conffiles[@]}"; do
  [ ! -e "$d" ] && [ ! -L "$d" ] || e2e_fail "apt purge left $d"
done
echo "purged: the answers gone too"
e2e_pass
