#!/bin/sh
# Runs a program and writes its exit status to $ZY_STATUS_FILE, so a test can see how a
# program started by someone else (the WebDriver) ended. An ending request is passed on.
"$@" &
child=$!
trap 'kill -TERM "$child" 2>/dev/null' TERM INT
wait "$child"
status=$?
# A trapped signal ends the first wait early; the second collects the real status.
if kill -0 "$child" 2>/dev/null; then
  wait "$child"
  status=$?
fi
echo "$status" > "$ZY_STATUS_FILE"
exit "$status"
