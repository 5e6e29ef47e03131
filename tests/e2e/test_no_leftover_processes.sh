#!/usr/bin/env bash
# In a bare X session (a display, no session bus), nothing of the program's
# outlives it: the sound libraries would have libdbus launch a session bus
# daemon (dbus-launch, dbus-daemon) that stays after the exit. Every process
# started from the program carries a marker in its environment; once the
# program has ended, no process may carry it. Run as an ordinary user (the
# daemon is launched when the audio thread's priority must be asked for),
# which root gets by runuser.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
e2e_need Xvfb dbus-launch

exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -nolisten tcp -screen 0 640x480x24 >"$E2E_DIR/.xvfb.log" 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; e2e_cleanup' EXIT
read -r -t 10 -u "$displayfd" display || e2e_fail "Xvfb did not start: $(cat "$E2E_DIR/.xvfb.log")"

mark="QM_E2E_MARK=$$-$RANDOM"
E2E_ENV=("DISPLAY=:$display" SDL_AUDIODRIVER=dummy "$mark")
E2E_WRAP=(env -u DBUS_SESSION_BUS_ADDRESS -u XDG_RUNTIME_DIR)
if [ "$(id -u)" = 0 ]; then
  # (A home of its own: dbus-launch keeps the bus's address there.)
  e2e_need runuser
  chmod 755 "$E2E_DIR"
  mkdir "$E2E_DIR/home" && chown nobody "$E2E_DIR/home"
  E2E_WRAP=(runuser -u nobody -- "${E2E_WRAP[@]}" "HOME=$E2E_DIR/home")
fi

# Marked processes other than this script's own helpers.
marked() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "$mark" || continue
    echo "$pid $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)"
  done
}

e2e_start /S
e2e_wait_for "Distribution Site Application" 20
e2e_keys Escape
e2e_expect_exit 0
sleep 0.5
left=$(marked)
if [ -n "$left" ]; then
  kill $(cut -d' ' -f1 <<<"$left") 2>/dev/null
  e2e_fail "processes left after the program ended: $left"
fi
e2e_pass
