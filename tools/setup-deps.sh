#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the tools need.
# Idempotent and quiet when everything is present. The package list lives here and nowhere else.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential
  ccache
  clang
  clang-format
  lld
  # llvm-symbolizer, so that the sanitizers' reports name the functions and lines (clang alone lacks it)
  llvm
  cmake
  libclang-rt-14-dev
  ninja-build
  pkg-config
  # test and benchmark frameworks
  libbenchmark-dev
  libgtest-dev
  # libraries the product links
  libcairo2-dev
  libpango1.0-dev
  fonts-liberation2
  # the UI's own face, DejaVu Sans (without it "sans-serif" is Liberation Mono on a minimal Debian)
  fonts-dejavu-core
  libegl-dev
  libegl-mesa0
  libgl1-mesa-dri
  libgles-dev
  libglib2.0-dev
  libpng-dev
  libpugixml-dev
  libsdl2-dev
  libwebkit2gtk-4.1-dev
  libsqlite3-dev
  libtiff-dev
  zlib1g-dev
  # test oracles, fixture makers and benchmark peers (never linked into the product)
  imagemagick
  libdlib-dev
  libgtk-4-dev
  libimage-exiftool-perl
  libjpeg-turbo-progs
  libopencv-dev
  libsixel-examples
  libtiff-tools
  libturbojpeg0-dev
  libvips-tools
  libyuv-dev
  # the locale sources and localedef, for the tests that write dates as a locale writes them
  locales
  opencv-data
  python3-opencv
  # the tools' script tests: the trainers' and makers' python (numpy, Pillow) and the teachers' node
  python3-numpy
  python3-pil
  nodejs
  # the X server the tests that open real windows run under, and the tools that drive them as a user
  xvfb
  xdotool
  x11-utils
  # the window managers the display tests also run under, as a desktop runs the program
  openbox
  metacity
  # the file and folder choosers, and opening folders and web addresses
  zenity
  xdg-utils
  # the style and install checks
  file
  git
  # the X shape extension behind the windows' rounded corners
  libx11-dev
  libxext-dev
  # the install check: the desktop entry's validator and the man page renderer
  desktop-file-utils
  man-db
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO="sudo"; else
    echo "These packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
