#!/usr/bin/env bash
# nginx-serve.sh FOLDER PORT WORKDIR
#
# Serves the files of FOLDER over HTTP on 127.0.0.1:PORT (loopback only) with nginx, in the
# foreground, until it receives SIGTERM or SIGINT. Everything nginx writes (its config, pid
# file, error log, temporary folders and an access log that records every request's "Range"
# header) goes into WORKDIR, so no system folder is touched and no privilege is needed beyond
# binding the port.
#
# Access log lines: ADDRESS "REQUEST LINE" STATUS BODY_BYTES "RANGE HEADER or -"
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 FOLDER PORT WORKDIR" >&2
  exit 2
fi
folder=$(realpath -e -- "$1")
port=$2
workdir=$(mkdir -p -- "$3" && realpath -e -- "$3")
case $port in
  '' | *[!0-9]*) echo "PORT must be a number" >&2; exit 2 ;;
esac

mkdir -p "$workdir/tmp"
# As root, nginx would hand its workers to an unprivileged account that may not read FOLDER;
# keep them as whoever runs this script. Without root nginx ignores the line.
user_line="user $(id -un) $(id -gn);"
[ "$(id -u)" -eq 0 ] || user_line=""

cat >"$workdir/nginx.conf" <<CONF
$user_line
daemon off;
worker_processes 1;
pid "$workdir/nginx.pid";
error_log "$workdir/error.log" warn;
events { worker_connections 256; }
http {
  log_format ranged '\$remote_addr "\$request" \$status \$body_bytes_sent "\$http_range"';
  access_log "$workdir/access.log" ranged;
  client_body_temp_path "$workdir/tmp/client_body";
  proxy_temp_path "$workdir/tmp/proxy";
  fastcgi_temp_path "$workdir/tmp/fastcgi";
  uwsgi_temp_path "$workdir/tmp/uwsgi";
  scgi_temp_path "$workdir/tmp/scgi";
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 10000;
  server {
    listen 127.0.0.1:$port;
    root "$folder";
  }
}
CONF

exec nginx -p "$workdir" -c "$workdir/nginx.conf" -e "$workdir/error.log"
