#!/usr/bin/env bash
# Installs what is missing, builds, and runs the most complete program on the sample photos.
set -euo pipefail
cd "$(dirname "$0")"
tools/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
echo "No end-to-end program exists yet; the build and its libraries are in build/."
