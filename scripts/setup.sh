#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run
# again: it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libfltk1.3-dev libx11-dev libxext-dev libjpeg62-turbo-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xfonts-base x11-utils x11-xserver-utils xdotool openbox
  imagemagick chromium python3
  desktop-file-utils appstream file dpkg-dev man-db
  e2fsprogs
  libglib2.0-dev dbus-daemon
  libcurl4-openssl-dev libssl-dev libsecret-1-dev
  openssh-server openssh-client nginx vsftpd openssl nodejs
  gnome-keyring libsecret-tools dbus
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm (for the S3 store the upload tests run) comes with some builds of
# nodejs; Debian's own nodejs needs the npm package beside it.
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
