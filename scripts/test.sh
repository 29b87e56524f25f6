#!/usr/bin/env bash
# Builds everything from scratch and runs every test: first with g++ and warnings as errors, then
# with clang under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each
# fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${STAKKO_JOBS:-2}

scripts/install-deps.sh

echo "== release build (g++, warnings as errors)"
rm -rf build/test-release
CXX=g++ cmake -S . -B build/test-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTAKKO_WERROR=ON
cmake --build build/test-release -j "$jobs"
ctest --test-dir build/test-release --output-on-failure -j "$jobs"

echo "== clang-tidy"
scripts/tidy.sh build/test-release

echo "== sanitizer build (clang, AddressSanitizer + UndefinedBehaviorSanitizer)"
rm -rf build/test-asan
CXX=clang++ cmake -S . -B build/test-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTAKKO_WERROR=ON \
    -DSTAKKO_SANITIZE=ON -DSTAKKO_BENCH=OFF
cmake --build build/test-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build/test-asan --output-on-failure -j "$jobs"

if [[ -x scripts/fuzz.sh ]]; then
    echo "== fuzz targets (short runs)"
    scripts/fuzz.sh "${STAKKO_FUZZ_SECONDS:-60}"
fi
echo "== all tests passed"
