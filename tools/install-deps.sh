#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the game and the tests need.
# Only packages that are missing are installed, so a second run is quick.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev lld python3
  # engine libraries
  libglfw3-dev libgl-dev libgl1-mesa-dri libopenal-dev libfreetype-dev libharfbuzz-dev
  libicu-dev libpng-dev zlib1g-dev
  # the game's fonts, copied into the assets at build time with their licences
  fonts-liberation2 fonts-roboto-slab
  # tests, benchmarks and their outside oracles
  libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev libglm-dev libtinyobjloader-dev
  sox xvfb xauth xdotool x11-utils x11-apps imagemagick libharfbuzz-bin unicode-data
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing missing packages: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
