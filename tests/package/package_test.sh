#!/usr/bin/env bash
# Builds the Debian package from a built tree (default build/), installs it,
# checks what a desktop needs of it, starts the installed program under an
# X server of its own and sees its window, then removes the package.
# It installs into the system, so it runs only as root or with sudo that
# needs no password; it never touches a quorvane that was installed before.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! sudo -n true 2>/dev/null; then
    echo "package test skipped: needs root or sudo without a password"
    exit 0
  fi
  sudo=(sudo -n)
fi
if dpkg-query -W -f='${Status}' quorvane 2>/dev/null | grep -q 'install ok installed'; then
  echo "package test skipped: quorvane is installed already; leaving it alone"
  exit 0
fi

scratch=$(mktemp -d)
installed=0 program=0 xvfb=0
cleanup() {
  [ "$program" -gt 0 ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ "$xvfb" -gt 0 ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  if [ "$installed" -eq 1 ]; then
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get remove -y -qq -o DPkg::Lock::Timeout=300 quorvane >/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "package test FAILED: $*" >&2; exit 1; }
step() { echo "package test: $*"; }

step "building the package"
rm -f "$build"/package/quorvane_*.deb
(cd "$build" && cpack -G DEB -B "$build/package" >/dev/null)
deb=$(ls "$build"/package/quorvane_*.deb)
dpkg-deb -f "$deb" Package Version Depends Recommends Installed-Size
echo "Package-Size: $(stat -c %s "$deb") bytes"
version=$(sed -n 's/^project(quorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
dpkg-deb -f "$deb" Recommends | grep -qw libgtk2.0-0 || fail "libgtk2.0-0 is not recommended"

step "lintian"
# Errors and warnings fail; the informational tags left are listed.
lintian_tags=$(lintian --display-level '>=info' "$deb" 2>&1 | grep -v '^running with root' || true)
echo "$lintian_tags"
if grep -E '^[EW]: ' <<<"$lintian_tags"; then fail "lintian reports errors or warnings"; fi

step "installing $(basename "$deb")"
installed=1
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" >/dev/null
[ "$(command -v quorvane)" = /usr/bin/quorvane ] || fail "quorvane is not /usr/bin/quorvane"
[ "$(quorvane --version)" = "quorvane $version" ] || fail "quorvane --version does not say $version"
grep -q '^License: Expat$' /usr/share/doc/quorvane/copyright || fail "the copyright file names no MIT (Expat) licence"
grep -q '<project_license>MIT</project_license>' /usr/share/metainfo/example.quorvane.Quorvane.metainfo.xml ||
  fail "metainfo names no project licence"

step "desktop entry, metainfo, icons, manual page"
desktop-file-validate /usr/share/applications/example.quorvane.Quorvane.desktop || fail "desktop entry"
appstreamcli validate --no-net /usr/share/metainfo/example.quorvane.Quorvane.metainfo.xml >/dev/null ||
  fail "metainfo"
for size in 16 32 48 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png
  file "$icon" | grep -q "PNG image data, $size x $size," || fail "icon $icon"
done
grep -q '<svg' /usr/share/icons/hicolor/scalable/apps/quorvane.svg || fail "scalable icon"
# The desktop's icons are rendered from the window icon's design: still the same?
for size in 16 32; do
  cmp -s <(/usr/bin/convert /usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png rgba:-) \
         <(/usr/bin/convert res/icons/icon_129_${size}.png rgba:-) ||
    fail "the ${size} px icon differs from the window icon: run packaging/make_desktop_icons.py"
done
page=$(MANWIDTH=80 man -P cat -l /usr/share/man/man1/quorvane.1.gz 2>&1)
for heading in NAME SYNOPSIS OPTIONS FILES HKEY_USERS.reg; do
  grep -q "$heading" <<<"$page" || fail "manual page lacks $heading"
done
[ "$(man -w quorvane)" = /usr/share/man/man1/quorvane.1.gz ] || fail "man does not find quorvane(1)"
# One version everywhere: the project's, in the manual page and the metainfo.
grep -q "Quorvane $version" <<<"$page" || fail "manual page does not say version $version"
grep -q "<release version=\"$version\"" /usr/share/metainfo/example.quorvane.Quorvane.metainfo.xml ||
  fail "metainfo has no release $version"
zcat /usr/share/doc/quorvane/changelog.gz | head -n1 | grep -qF "quorvane ($version)" ||
  fail "changelog does not start with $version"

step "starting the installed program"
mkdir -p "$scratch/home" "$scratch/config"
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$scratch/display" 2>/dev/null &
xvfb=$!
# Generous waits: a loaded machine is slow, and a passing run never waits them out.
for _ in $(seq 600); do [ -s "$scratch/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$scratch/display")"
[ "$display" != ":" ] || fail "Xvfb did not start"
(cd "$scratch/home" && exec env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
  DISPLAY="$display" /usr/bin/quorvane) >"$scratch/program.log" 2>&1 &
program=$!
window=
for _ in $(seq 600); do
  window=$(DISPLAY="$display" xdotool search --class quorvane 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { cat "$scratch/program.log" >&2; fail "no quorvane window appeared"; }
kill -0 "$program" 2>/dev/null || fail "the program ended"
echo "window $window: $(DISPLAY="$display" xdotool getwindowname "$window")"
kill "$program" && wait "$program" 2>/dev/null || true
program=0

step "removing the package"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get remove -y -qq -o DPkg::Lock::Timeout=300 quorvane >/dev/null
installed=0
[ ! -e /usr/bin/quorvane ] || fail "/usr/bin/quorvane is still there"
[ ! -e /usr/share/applications/example.quorvane.Quorvane.desktop ] || fail "the desktop entry is still there"
step "passed"
