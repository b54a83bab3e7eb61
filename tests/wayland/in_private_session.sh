#!/usr/bin/env bash
# Runs a Wayland session test as an unprivileged user in private mount,
# network and process namespaces: sway refuses root, dbus-daemon wants a
# passwd entry, XWayland takes the first free X display, which must not
# meet the other tests' X servers, and whatever the session leaves behind
# (a crash, a service the bus started) ends with the namespace. The test
# program starts the session itself.
# Usage: in_private_session.sh TEST-PROGRAM SHIM-LIBRARY QUORVANE [arguments]
set -euo pipefail
program=$1 shim=$2 quorvane=$3
shift 3

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: the Wayland session test needs root to make its namespaces and user" >&2
  exit 77
fi
# The session's own programs are named by the test (QUORVANE_SESSION_TOOLS).
for tool in ${QUORVANE_SESSION_TOOLS:-} pipewire wireplumber dbus-daemon unshare setpriv; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup.sh" >&2; exit 1; }
done

if ! unshare --mount --net --pid --fork true 2>/dev/null; then
  echo "skipped: no private namespaces here (a container without CAP_SYS_ADMIN?)" >&2
  exit 77
fi

uid=64123
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/test-program"
cp "$shim" "$work/screencopy_shim.so"
cp "$quorvane" "$work/quorvane"
# The helpers that play a person's part (answering a dialog, typing keys).
mkdir "$work/tools"
cp "$(dirname "$0")"/*.py "$work/tools/"
# A passwd and group file of our own, seen only inside the mount namespace.
cp /etc/passwd "$work/passwd"
cp /etc/group "$work/group"
echo "qvsession:x:$uid:$uid:session test:/tmp/home:/bin/sh" >>"$work/passwd"
echo "qvsession:x:$uid:" >>"$work/group"
# kwin_wayland carries a file capability (cap_sys_resource) that a
# container's bounding set may lack, and then it cannot be run at all: a
# plain copy, without it, stands in for it inside the namespace.
[ -x /usr/bin/kwin_wayland ] && cp /usr/bin/kwin_wayland "$work/kwin_wayland"
chmod -R a+rX "$work"
# Pictures of failed checks land beside the test program.
artifacts=$(cd "$(dirname "$program")" && pwd)/wayland-artifacts
mkdir -p "$artifacts"
chmod 0777 "$artifacts"

unshare --mount --net --pid --fork --mount-proc --propagation private -- bash -euc '
  work=$1 uid=$2 artifacts=$3
  shift 3
  mount --bind "$work/passwd" /etc/passwd
  mount --bind "$work/group" /etc/group
  [ -e "$work/kwin_wayland" ] && mount --bind "$work/kwin_wayland" /usr/bin/kwin_wayland
  mkdir -p /run/qvsession /run/dbus
  mount -t tmpfs -o mode=0755 tmpfs /run/qvsession
  # A system bus folder of our own: empty, or holding a bus the session
  # starts (GNOME Shell wants one with nothing on it).
  mount -t tmpfs -o mode=0755,uid=$uid tmpfs /run/dbus
  cp -r "$work/test-program" "$work/screencopy_shim.so" "$work/quorvane" "$work/tools" /run/qvsession/
  mount -t tmpfs -o mode=1777 tmpfs /tmp
  # Made by root at login on a desktop; mutter will not make them itself.
  mkdir -m 1777 /tmp/.X11-unix /tmp/.ICE-unix
  setpriv --reuid "$uid" --regid "$uid" --clear-groups -- env -i PATH=/usr/bin:/bin \
    QUORVANE_SCREENCOPY_SHIM=/run/qvsession/screencopy_shim.so QUORVANE_TEST_ARTIFACTS="$artifacts" \
    QUORVANE_PROGRAM=/run/qvsession/quorvane \
    /run/qvsession/test-program "$@"
' session "$work" "$uid" "$artifacts" "$@"
