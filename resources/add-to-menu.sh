#!/bin/sh
# Adds Palvoritenda to the desktop's application menu, pointing at the folder
# this script is in (the program keeps its data there, so it stays put).
set -e
here=$(cd "$(dirname "$0")" && pwd)
menu="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$menu"
sed -e "s|^Exec=.*|Exec=\"$here/palvoritenda\"|" \
    -e "s|^Icon=.*|Icon=$here/palvoritenda.svg|" \
    "$here/palvoritenda.desktop" >"$menu/palvoritenda.desktop"
echo "Palvoritenda est dans le menu des applications ($menu/palvoritenda.desktop)."
