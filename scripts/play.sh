#!/usr/bin/env bash
# Builds both programs and plays the automatic player against itself on a shipped map.
# Usage: scripts/play.sh [map] [extra stakko_vm options...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
mkdir -p build
log=build/play-build.log
{
    cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTAKKO_TESTS=OFF -DSTAKKO_BENCH=OFF &&
        cmake --build build/play -j "${STAKKO_JOBS:-2}" --target stakko_vm stakko_players
} >"$log" 2>&1 || { cat "$log"; exit 1; }
map=${1:-maps/medium.map}
shift || true
exec build/play/vm/stakko_vm -f "$map" -p1 build/play/players/stakko_players \
    -p2 build/play/players/stakko_players "$@"
