#!/usr/bin/env bash
# The installer against a local demo server: a small client archive served by nginx on
# loopback, and an installer built with that address as its download address.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/setup.sh

port=${ZY_DEMO_PORT:-18080}
demo=${ZY_DEMO_DIR:-$root/build-demo/demo}
url="http://127.0.0.1:$port/cliente.tar.zst"
install_to="$demo/Juegos/Zy Valtoria - Revadaru 3.7 Cliente Full"

mkdir -p "$demo/served" "$demo/nginx"
if [ ! -f "$demo/served/cliente.tar.zst" ]; then
  tools/make-client-archive --output "$demo/served/cliente.tar.zst" --files 400 --total-size 64M
fi

cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZY_BUILD_TESTS=OFF \
  -DZY_BUILD_BENCH=OFF -DZY_DOWNLOAD_URL="$url" -DZY_SIZE_PROBE_URL="$url" \
  -DZY_DEFAULT_PATH="$install_to" >/dev/null
cmake --build build-demo

tools/nginx-serve.sh "$demo/served" "$port" "$demo/nginx" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT

echo "Demo archive served at $url; the installer proposes $install_to"
if [ -n "${DISPLAY:-}" ]; then
  build-demo/app/zy-installer
else
  echo "No display: starting the development server; open the address below in a browser."
  build-demo/app/zy-devserver --download-url "$url" --size-url "$url" \
    --default-path "$install_to" --pick-folder "$demo/Juegos/Otra carpeta"
fi
