#!/usr/bin/env bash
# Configures and builds the project into ./build (Release unless BUILD_TYPE says otherwise).
set -euo pipefail

cd "$(dirname "$0")/.."
export CCACHE_SLOPPINESS=time_macros
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" "$@"
cmake --build build --parallel "$(nproc)"
