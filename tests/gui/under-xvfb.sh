#!/bin/sh
# Runs a command against a private virtual X server with a 1280 x 800 screen (the smallest the
# window is made for): under-xvfb.sh XVFB COMMAND [ARGS...].
# Xvfb picks a free display number itself (-displayfd); local connections need no X authority
# file, so nothing beyond Xvfb is required. The server ends with the command.
set -eu
xvfb="$1"
shift
fifo_dir=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
"$xvfb" -displayfd 3 -nolisten tcp -screen 0 1280x800x24 3>"$fifo_dir/display" 2>"$fifo_dir/log" &
server=$!
if ! read -r number <"$fifo_dir/display"; then
  echo "under-xvfb.sh: Xvfb did not start" >&2
  cat "$fifo_dir/log" >&2
  exit 1
fi
# The window draws without OpenGL; left loaded, Mesa's software driver is unloaded at exit with
# memory it keeps, which LeakSanitizer then counts as a leak of an unknown module.
DISPLAY=":$number" QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none "$@"
