#!/usr/bin/env bash
# Installs the build and test tools this project needs, when the machine lacks any of them.
set -euo pipefail

missing=()
need() { # need <package> <test command...>
    local package=$1
    shift
    "$@" >/dev/null 2>&1 || missing+=("$package")
}

need cmake command -v cmake
need ninja-build command -v ninja
need g++ command -v g++
need clang command -v clang++
need clang-tidy command -v clang-tidy
need libgtest-dev test -e /usr/lib/x86_64-linux-gnu/cmake/GTest/GTestConfig.cmake
need libgmock-dev test -e /usr/include/gmock/gmock.h
need libbenchmark-dev test -e /usr/lib/x86_64-linux-gnu/cmake/benchmark/benchmarkConfig.cmake
need libclang-rt-14-dev test -e /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
need python3 command -v python3

if ((${#missing[@]} > 0)); then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
fi
