#!/usr/bin/env bash
# Builds the project and runs every test: a short fuzz run of the FTP engine's parsers, then every
# test as shipped, then again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh test

jobs=$(nproc)
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 700 "$XDG_RUNTIME_DIR"

# Fuzz stage: the FTP engine's command parser (with the command words, TLS ones included), path
# resolver and control-connection TLS layer, a short run each (a budget of coverage, not a wait),
# built with clang.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARIS_FUZZ=ON
cmake --build build-fuzz -j "$jobs" --target fuzz_command_parser fuzz_path_resolver fuzz_control_tls
for target in fuzz_command_parser fuzz_path_resolver fuzz_control_tls; do
    corpus=$(mktemp -d)
    dictionary=()
    if [ "$target" = fuzz_command_parser ]; then dictionary=(-dict=tests/fuzz/ftp_commands.dict); fi
    # New inputs go to the empty folder; the seeds kept in the tree start the run.
    ./build-fuzz/tests/fuzz/"$target" -max_total_time=20 -artifact_prefix=build-fuzz/ "${dictionary[@]}" "$corpus" \
        tests/fuzz/corpus/"$target" 2>&1 | tail -n 2
    rm -rf "$corpus"
done

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMARIS_SANITIZE=ON
cmake --build build-asan -j "$jobs"
# Leak reports from Qt's and fontconfig's one-time allocations are noise here; memory errors are not.
ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
