#!/usr/bin/env bash
# Installs what is missing, builds, and starts Palvoritenda. The data lives
# beside the executable (build/app/), as for an installed copy.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/deps.sh"
"$here/scripts/build.sh"
exec "$here/build/bin/palvoritenda" "$@"
