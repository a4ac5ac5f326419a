#!/usr/bin/env bash
# Runs every test: installs what is missing, builds the product and the tests, runs them all
# through CTest (unit, integration, browser, window), then the back-end tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh

jobs=$(nproc)
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZY_SANITIZE=ON \
  -DZY_BUILD_SHELL=OFF -DZY_BUILD_BENCH=OFF >/dev/null
cmake --build build-sanitize

status=0
ctest --test-dir build --output-on-failure -j "$jobs" --timeout 600 || status=1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -L backend --timeout 900 || status=1
exit $status
