#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing.
# Runs as root, or through sudo when it is available.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev libqt6svg6
  libsqlite3-dev sqlite3 zlib1g-dev libcurl4-openssl-dev libzint-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libdbd-xbase-perl libdbi-perl
  lintian appstream gdal-bin dpkg-dev file man-db util-linux
  poppler-utils python3-aiosmtpd python3 xvfb xauth
  fonts-dejavu-core fonts-liberation clang-format qt6-translations-l10n zbar-tools desktop-file-utils
  libreoffice-calc-nogui
  libdeflate-dev pigz zstd
  at-spi2-core python3-pyatspi dbus
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Missing packages: ${missing[*]} (run as root or install sudo)" >&2; exit 1; }
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if ! "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
  "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
