#!/usr/bin/env bash
# Reads the program's controls through the real accessibility bus, as a screen
# reader does: a virtual display, a session bus, the AT-SPI registry, the
# program on a demo data folder, and scripts/atspi-names.py asking the bus.
#   scripts/atspi-names.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(dirname "$(realpath "$0")")
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
"$build/bin/palvoritenda-demo" "$data" --offers 20 --accounts 3 --purchases 10 >/dev/null

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  launcher=$!
  sleep 1
  "$0/bin/palvoritenda" --dossier "$1" &
  program=$!
  status=0
  # pyatspi comes as a Debian package, for the system Python.
  /usr/bin/python3 "$2/atspi-names.py" || status=$?
  kill "$program" "$launcher" 2>/dev/null || true
  wait 2>/dev/null || true
  exit $status
' "$build" "$data" "$here"
