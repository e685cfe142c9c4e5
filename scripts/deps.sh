#!/usr/bin/env bash
# Installs the Debian 12 packages the project builds, tests and runs with, when any is missing,
# and generates the Spanish locale the test suite runs under.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  qt6-base-dev libqt6sql6-sqlite qt6-svg-dev libqt6svg6 qt6-translations-l10n
  libsqlitecpp-dev libsqlite3-dev
  libopencv-dev libqcustomplot-dev libcli11-dev libcsv-dev liberfa-dev
  libgtest-dev libbenchmark-dev
  xvfb xauth imagemagick poppler-utils
  desktop-file-utils appstream lintian
  libxml2-utils
  locales
)
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Users run Spanish locales: the suite runs under es_ES.UTF-8, generated here when missing.
if ! locale -a 2>/dev/null | grep -qix 'es_ES\.utf-\?8'; then
  echo "Generating the es_ES.UTF-8 locale"
  if grep -q '^# *es_ES\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    $SUDO sed -i 's/^# *es_ES\.UTF-8 UTF-8/es_ES.UTF-8 UTF-8/' /etc/locale.gen
  elif ! grep -q '^es_ES\.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'es_ES.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen
fi
