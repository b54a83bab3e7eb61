#!/usr/bin/env bash
# Installs the Debian packages that are missing. Safe to run again.
#   setup.sh run    what building and running the program needs
#   setup.sh test   that and what the tests need (the default)
set -euo pipefail
what=${1:-test}

# Building and running the program.
run_packages=(
  build-essential cmake pkg-config dpkg-dev
  libfltk1.3-dev libx11-dev libxext-dev libxss-dev libxres-dev libjpeg62-turbo-dev libglib2.0-dev
  libpipewire-0.3-dev libjson-glib-dev libpng-dev
  libcurl4-openssl-dev libssl-dev libsecret-1-dev
  xfonts-base libgtk2.0-0
)

# The tests, on top of the above.
packages=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xfonts-base x11-utils x11-xserver-utils x11-apps xdotool openbox
  imagemagick chromium python3
  desktop-file-utils appstream file man-db lintian
  e2fsprogs
  dbus dbus-daemon libglib2.0-bin xdg-desktop-portal xdg-desktop-portal-gtk
  libwayland-dev
  sway swaybg xwayland xdg-desktop-portal-wlr
  pipewire pipewire-bin wireplumber dbus-bin grim weston
  gnome-shell xdg-desktop-portal-gnome python3-pyatspi gir1.2-atspi-2.0 at-spi2-core python3-gi
  gstreamer1.0-tools gstreamer1.0-pipewire gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  openssh-server openssh-client nginx libnginx-mod-http-dav-ext vsftpd openssl nodejs
  default-jre-headless
  gnome-keyring libsecret-tools
)

case "$what" in
  run) wanted=("${run_packages[@]}") ;;
  test) wanted=("${run_packages[@]}" "${packages[@]}") ;;
  *) echo "usage: $0 [run|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm (for the S3 store the upload tests run, and the page tests' browser
# driver and HTML checker) comes with some builds of
# nodejs; Debian's own nodejs needs the npm package beside it.
[ "$what" = run ] || command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
# Another apt may be running (an update, another install): wait for its lock.
lock=(-o DPkg::Lock::Timeout=300)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get "${lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${lock[@]}" --no-install-recommends \
  "${missing[@]}"
