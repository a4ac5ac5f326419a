#!/usr/bin/env bash
# Installs everything the project needs on a fresh Debian machine, then builds.
# Safe to run again: packages already present are skipped quickly.
set -euo pipefail
cd "$(dirname "$0")/.."

debian_packages=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  libcurl4-openssl-dev libzstd-dev libbrotli-dev nlohmann-json3-dev libfmt-dev libcli11-dev
  libcpp-httplib-dev libgtest-dev libgmock-dev
  libwebkit2gtk-4.1-dev webkit2gtk-driver xvfb xcompmgr xauth x11-utils imagemagick xdotool
  nginx zstd tar libarchive-tools sox lame python3
  chromium
)
# The machine image may bring its own Node.js and npm; Debian's are the fallback.
command -v npm >/dev/null 2>&1 || debian_packages+=(nodejs npm)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f tests/browser/package.json ] && [ ! -d tests/browser/node_modules ]; then
  (cd tests/browser && npm ci --no-audit --no-fund)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
