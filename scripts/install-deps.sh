#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the fuzzers need, when any is missing.
# Usage: scripts/install-deps.sh [--update] [--demo]
#   --update  runs apt-get update first in any case
#   --demo    only what the libraries and the examples need (no test frameworks, no clang)
set -euo pipefail

UPDATE=0
DEMO=0
for arg in "$@"; do
  case "$arg" in
    --update) UPDATE=1 ;;
    --demo) DEMO=1 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

# The libraries and the examples.
PACKAGES=(
  build-essential g++ cmake ninja-build make pkg-config
  libsqlite3-dev libpq-dev
)
# Tests, benchmarks, the second compiler and the fuzzers.
if [ "$DEMO" -eq 0 ]; then
  PACKAGES+=(
    libgtest-dev libgmock-dev libbenchmark-dev
    sqlite3
    postgresql
    clang libclang-rt-14-dev clang-format
    libcli11-dev
    libcairo2-dev libpango1.0-dev fonts-dejavu-core fonts-liberation
  )
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ "$UPDATE" -eq 1 ] || [ ${#missing[@]} -gt 0 ] || exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null 2>&1; then
  SUDO=(sudo)
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them as root: apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update
"${SUDO[@]}" apt-get install -y --no-install-recommends "${PACKAGES[@]}"
