#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the benchmarks need.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build pkg-config ccache git ca-certificates \
    juce-modules-source libgtest-dev libbenchmark-dev \
    libflac-dev libvorbis-dev libogg-dev libcurl4-openssl-dev libjack-jackd2-dev libmpg123-dev \
    xvfb xauth xdotool fonts-dejavu-core \
    jackd2 jalv lilv-utils python3 \
    clang-14 libclang-rt-14-dev
