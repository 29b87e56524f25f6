#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over both programs' sources; any finding fails.
# Usage: scripts/tidy.sh <build dir with compile_commands.json>
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test-release}
clang-tidy -p "$build" --quiet --warnings-as-errors='*' vm/src/*.cpp players/src/*.cpp
