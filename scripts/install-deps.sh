#!/usr/bin/env bash
# Installs every Debian package the build, the program, the tests and the
# publishing scripts need (openssl for the update key and signatures, strip of
# binutils for the published program).
# Non-interactive, waits at most 10 minutes for the package manager's lock.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config python3 binutils
  qt6-base-dev qt6-webengine-dev libqt6webenginewidgets6 qt6-webengine-dev-tools libqt6test6
  libgl-dev libgl1-mesa-dri fonts-dejavu-core fonts-freefont-ttf xvfb xauth
  libpcre2-dev libcurl4-openssl-dev libxlsxwriter-dev zlib1g-dev libssl-dev libxkbcommon-dev
  python3-aiosmtpd curl unzip xdg-utils openssl
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -q
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
