#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tessaly needs.
# Safe to run again: when everything is present it changes nothing.
set -euo pipefail

# Each line says who needs its packages.
packages=(
  # the build (CMake with Ninja, pkg-config for SDL2), the icon drawing and the Python tests
  build-essential cmake ninja-build pkg-config python3
  # the fuzzers (clang's libFuzzer) and the source format
  clang libclang-rt-14-dev clang-format
  # Qt 6 (its CMake package needs OpenGL) and Qt's own Japanese texts
  qt6-base-dev qt6-base-dev-tools libgl-dev qt6-translations-l10n
  # the interface's translations: the Qt6LinguistTools CMake package (qt6-tools-dev) and the
  # lupdate and lrelease it runs (qt6-l10n-tools)
  qt6-tools-dev qt6-l10n-tools
  # sound, command-line parsing, JSON, formatting, PNG, zlib (QNT pictures)
  libsdl2-dev libcli11-dev nlohmann-json3-dev libfmt-dev libpng-dev zlib1g-dev
  # libdeflate: the PNG files written (reading stays libpng's); a third of zlib's time at its size
  libdeflate-dev
  # giflib: the animation's GIF files
  libgif-dev
  # the tests: GoogleTest, stb_image as the outside picture reader, OpenSSL's hashes, ffmpeg and
  # ffprobe for AVI, BMP, PNG and SVG, the list font, and the desktop's tools for the installed
  # files (the MIME database also types the file list)
  libgtest-dev libgmock-dev libstb-dev libssl-dev ffmpeg fonts-ipafont-gothic
  desktop-file-utils libxml2-utils shared-mime-info man-db
  # the benchmarks (GNU time for archive_speed.py's memory figures)
  libbenchmark-dev time
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
