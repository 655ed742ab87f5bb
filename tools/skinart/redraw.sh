#!/usr/bin/env bash
# Redraws the committed skin images and icons of data/UI with skinart (the release build's copy).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build build --target skinart >/dev/null
build/bin/skinart data/UI
