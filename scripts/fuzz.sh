#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# each for a bounded time, starting from its seed corpus in fuzz/corpus/ (copied, so the
# repository is left as it is). Saved crash inputs in fuzz/regressions/<target>/ run first.
# Usage: scripts/fuzz.sh [seconds per target] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true

build=build/fuzz
CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTAKKO_FUZZ=ON \
    -DSTAKKO_WERROR=ON -DSTAKKO_TESTS=OFF -DSTAKKO_BENCH=OFF >/dev/null
cmake --build "$build" -j "${STAKKO_JOBS:-2}"

targets=("$@")
if ((${#targets[@]} == 0)); then
    for binary in "$build"/fuzz/fuzz_*; do
        [[ -x $binary ]] && targets+=("$(basename "$binary")")
    done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    binary=$build/fuzz/$target
    if [[ -d fuzz/regressions/$name ]] && compgen -G "fuzz/regressions/$name/*" >/dev/null; then
        "$binary" fuzz/regressions/"$name"/* >"$work/$name.regressions.log" 2>&1 ||
            { cat "$work/$name.regressions.log"; echo "regression input fails: $target"; exit 1; }
    fi
    mkdir -p "$work/$name"
    echo "fuzzing $target for ${seconds}s"
    if ! "$binary" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$work/" -print_final_stats=1 "$work/$name" "fuzz/corpus/$name" \
        >"$work/$name.log" 2>&1; then
        tail -50 "$work/$name.log"
        mkdir -p fuzz/findings
        cp "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* fuzz/findings/ 2>/dev/null || true
        echo "fuzz target $target failed; inputs copied to fuzz/findings/"
        exit 1
    fi
    grep -E "^stat::number_of_executed_units|^Done" "$work/$name.log" || true
done
