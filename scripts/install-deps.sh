#!/usr/bin/env bash
# Installs every Debian package the engine builds, runs and tests with.
# Safe to re-run: apt skips what is present, and a held package lock is
# waited for instead of failing the run.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache mold
  liblua5.1-0-dev libtolua++5.1-dev
  libsdl1.2-dev libglew-dev libgl1-mesa-dev libglu1-mesa-dev libgl1-mesa-dri
  libsqlite3-dev libpng-dev zlib1g-dev libvorbisidec-dev libenet-dev libxml2-dev libx11-dev
  xvfb xauth curl
  libgtest-dev libgmock-dev libbenchmark-dev libbullet-dev
  libsdl-mixer1.2-dev libvorbis-dev libxmp-dev lua5.1 love
  libxml2-utils assimp-utils libassimp-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
APT_OPTS=(-o DPkg::Lock::Timeout=600 -y -q)
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get "${APT_OPTS[@]}" update
$SUDO apt-get "${APT_OPTS[@]}" install --no-install-recommends "${missing[@]}"
