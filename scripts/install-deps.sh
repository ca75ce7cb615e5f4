#!/usr/bin/env bash
# Installs the Debian packages Tavrisk needs to build, run and test, when missing.
set -euo pipefail
packages=(build-essential cmake ninja-build qt6-base-dev libqt6sql6-sqlite qt6-image-formats-plugins
          libssl-dev libsqlite3-dev sqlite3 fonts-noto-cjk xvfb xauth poppler-utils libgl-dev
          libqt6svg6 libx11-dev libxlsxwriter-dev libfontconfig-dev pkg-config python3-openpyxl qt6-translations-l10n
          postgresql-15 postgresql-client-15 libqt6sql6-psql libpq-dev qt6-charts-dev libqt6opengl6-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
