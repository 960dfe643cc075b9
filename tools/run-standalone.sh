#!/usr/bin/env bash
# Installs the packages, builds Release, installs the plug-ins for this user and
# starts the standalone application.
set -euo pipefail

cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh -DKLAVORIN_BUILD_TESTS=OFF -DKLAVORIN_BUILD_BENCH=OFF

artefacts=build/KlavorinV2_artefacts/Release
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Klavorin V2.vst3" "$HOME/.lv2/Klavorin V2.lv2"
cp -r "$artefacts/VST3/Klavorin V2.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Klavorin V2.lv2" "$HOME/.lv2/"

exec "$artefacts/Standalone/Klavorin V2"
