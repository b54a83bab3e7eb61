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
  libpipewire-0.3-dev libjson-glib-dev libpng-dev libxxhash-dev
  libcurl4-openssl-dev libssl-dev libsecret-1-dev
  xfonts-base libgtk2.0-0
  libxrandr-dev libxdamage-dev libxfixes-dev libx11-xcb-dev libxcb1-dev libxcb-res0-dev libxcb-randr0-dev
  libxcb-damage0-dev libxcb-shm0-dev libxcb-xfixes0-dev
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
  kwin-wayland xdg-desktop-portal-kde qtwayland5 libkpipewire5 libtaskmanager6abi1
  qml-module-org-kde-kirigami2 qml-module-qtquick-controls2 qml-module-qtquick-layouts
  qml-module-qtquick-window2 qml-module-qtquick-templates2 qml-module-qtgraphicaleffects
  qml-module-qtqml-models2 qml-module-org-kde-pipewire
  openssh-server openssh-client nginx libnginx-mod-http-dav-ext vsftpd openssl nodejs
  default-jre-headless
  gnome-keyring libsecret-tools
  xserver-xorg-core xserver-xorg-video-dummy prometheus libjpeg-turbo-progs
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
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ ${#missing[@]} -gt 0 ]; then
  # Another apt may be running (an update, another install): wait for its lock.
  lock=(-o DPkg::Lock::Timeout=300)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get "${lock[@]}" update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${lock[@]}" --no-install-recommends \
    "${missing[@]}"
fi
[ "$what" = run ] && exit 0

# The KDE portal's sharing dialog needs some QML folders, a plugin and the
# Breeze look-and-feel of plasma-workspace, whose installation would pull
# in about 200 packages: the KWin session test takes them unpacked from here.
kde_dialog=/var/cache/quorvane/kde-dialog
wanted_version=$(apt-cache policy plasma-workspace | awk '/Candidate:/ {print $2}')
# A machine whose package lists were never fetched knows no candidate.
if [ -z "$wanted_version" ] || [ "$wanted_version" = "(none)" ]; then
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=300 update -qq
  wanted_version=$(apt-cache policy plasma-workspace | awk '/Candidate:/ {print $2}')
fi
if [ "$(cat "$kde_dialog/version" 2>/dev/null)" != "$wanted_version" ]; then
  echo "Unpacking the KDE sharing dialog's files into $kde_dialog"
  unpacked=$(mktemp -d)
  chmod 0755 "$unpacked"
  (cd "$unpacked" && apt-get download -qq plasma-workspace plasma-workspace-data)
  for deb in "$unpacked"/*.deb; do dpkg-deb -x "$deb" "$unpacked/root"; done
  qt=$unpacked/root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/qt5
  new=$unpacked/kde-dialog
  mkdir -p "$new/qml/org/kde/plasma/workspace" "$new/plugins/kpackage/packagestructure" \
    "$new/share/plasma/look-and-feel"
  cp -r "$qt/qml/org/kde/taskmanager" "$new/qml/org/kde/"
  cp -r "$qt/qml/org/kde/plasma/lookandfeel" "$new/qml/org/kde/plasma/"
  cp -r "$qt/qml/org/kde/plasma/workspace/dialogs" "$new/qml/org/kde/plasma/workspace/"
  cp "$qt/plugins/kpackage/packagestructure/plasma_lookandfeel.so" "$new/plugins/kpackage/packagestructure/"
  cp -r "$unpacked/root/usr/share/plasma/look-and-feel/org.kde.breeze.desktop" "$new/share/plasma/look-and-feel/"
  echo "$wanted_version" >"$new/version"
  chmod -R a+rX "$new"
  "${sudo[@]}" mkdir -p "$(dirname "$kde_dialog")"
  "${sudo[@]}" rm -rf "$kde_dialog"
  "${sudo[@]}" cp -r "$new" "$kde_dialog"
  rm -rf "$unpacked"
fi
