#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the product and the tests, runs them all
# through CTest (unit, integration, browser, window), then the back-end tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, after a short fuzzing run of the unpacker.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh

jobs=$(nproc)
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZY_SANITIZE=ON \
  -DZY_BUILD_SHELL=OFF -DZY_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize

# The libFuzzer targets need clang and a build of their own.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DZY_FUZZ=ON -DZY_SANITIZE=ON -DZY_BUILD_SHELL=OFF \
  -DZY_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target unpack_fuzzer

status=0
# A short, bounded fuzzing run; a crash fails the test command and leaves its input in
# build-fuzz/ (README: "Fuzzing" for a longer campaign).
mkdir -p build-fuzz/unpack-corpus
build-fuzz/tests/unpack/unpack_fuzzer -max_total_time=60 -max_len=32768 -timeout=10 \
  -rss_limit_mb=2048 -artifact_prefix=build-fuzz/ \
  build-fuzz/unpack-corpus tests/unpack/fuzz/corpus || status=1
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L backend --timeout 900 || status=1
exit $status
