#!/bin/sh
# korvante-screens as a person first tries it: its help with and without a display, a wrong
# option, and a run without a display. Each answers at once with the status and text below and
# leaves nothing behind, neither in TMPDIR nor in the folder it runs in.
# usage: screens-help.sh PROGRAM
set -u
program="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/korvante-screens-help-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT

# case: display (none or offscreen), arguments, status, the output that starts with the usage
# (out or err; "-" for none)
failed=0
while read -r display arguments status usage; do
  rm -rf "$work/tmp" "$work/run"
  mkdir "$work/tmp" "$work/run"
  if [ "$display" = none ]; then
    set -- env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
  else
    set -- env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen
  fi
  # shellcheck disable=SC2086  # the arguments are words of the table
  (cd "$work/run" && TMPDIR="$work/tmp" timeout 60 "$@" "$program" $arguments \
    </dev/null >"$work/out" 2>"$work/err")
  got=$?
  what="korvante-screens $arguments ($display display)"
  if [ "$got" != "$status" ]; then
    echo "$what: exit status $got, not $status" >&2
    failed=1
  fi
  if [ "$usage" != - ] && ! head -n 1 "$work/$usage" | grep -q '^usage: korvante-screens FOLDER$'; then
    echo "$what: no usage on standard $usage" >&2
    failed=1
  fi
  if [ "$usage" = out ] && [ -s "$work/err" ]; then
    echo "$what: wrote to standard error" >&2
    failed=1
  fi
  if [ "$usage" = - ] && ! grep -q '^korvante-screens: no display' "$work/err"; then
    echo "$what: did not say that there is no display" >&2
    failed=1
  fi
  left=$(cd "$work" && find tmp run -mindepth 1)
  if [ -n "$left" ]; then
    echo "$what: left behind:" $left >&2
    failed=1
  fi
  if [ "$failed" != 0 ]; then
    echo "standard output:" >&2
    cat "$work/out" >&2
    echo "standard error:" >&2
    cat "$work/err" >&2
    exit 1
  fi
done <<EOF
none --help 0 out
none -h 0 out
offscreen --help 0 out
offscreen -h 0 out
none --nonsense 2 err
none pictures 2 -
EOF
