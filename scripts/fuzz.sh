#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) and runs
# all of them at once, each for a bounded time, starting from its seed corpus in fuzz/corpus/
# (new inputs go to a scratch folder; the repository is left as it is). Saved inputs that once
# failed, in fuzz/regressions/<target>/, run first.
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

# Saved inputs that once failed run first; then every target fuzzes at the same time.
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    if [[ -d fuzz/regressions/$name ]] && compgen -G "fuzz/regressions/$name/*" >/dev/null; then
        "$build/fuzz/$target" fuzz/regressions/"$name"/* >"$work/$name.regressions.log" 2>&1 ||
            { cat "$work/$name.regressions.log"; echo "regression input fails: $target"; exit 1; }
    fi
done

declare -A pids
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    mkdir -p "$work/$name"
    echo "fuzzing $target for ${seconds}s"
    "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 -timeout=60 -rss_limit_mb=4096 \
        -artifact_prefix="$work/$name-" -print_final_stats=1 "$work/$name" "fuzz/corpus/$name" \
        >"$work/$name.log" 2>&1 &
    pids[$target]=$!
done

failed=0
for target in "${targets[@]}"; do
    name=${target#fuzz_}
    if wait "${pids[$target]}"; then
        echo "$target: $(grep -E '^stat::number_of_executed_units' "$work/$name.log" | awk '{print $2}') runs, no failure"
    else
        tail -50 "$work/$name.log"
        mkdir -p fuzz/findings
        cp "$work/$name"-* fuzz/findings/ 2>/dev/null || true
        echo "fuzz target $target failed; its inputs are copied to fuzz/findings/"
        failed=1
    fi
done
exit "$failed"
