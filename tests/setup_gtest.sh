#!/bin/sh
# The set-up of `make test`: when the last configure of BUILD found no
# GoogleTest, install Debian's libgtest-dev (as root, with apt-get), then
# configure and build again so that the tests exist; otherwise say what to
# install and fail.
build=$1
jobs=${2:-2}
if grep -q '^SOKO_HAVE_GTEST:INTERNAL=\(1\|ON\|TRUE\|YES\)$' "$build/CMakeCache.txt" 2>/dev/null; then
  exit 0
fi
if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "make test needs GoogleTest: install the Debian package libgtest-dev" >&2
  echo "(as root: apt-get install libgtest-dev), then run make test again." >&2
  exit 1
fi
echo "GoogleTest is missing: installing libgtest-dev"
apt-get update && apt-get install -y libgtest-dev || exit 1
cmake -S . -B "$build" && cmake --build "$build" -j "$jobs" || exit 1
if ! grep -q '^SOKO_HAVE_GTEST:INTERNAL=\(1\|ON\|TRUE\|YES\)$' "$build/CMakeCache.txt"; then
  echo "GoogleTest is still not found after installing libgtest-dev" >&2
  exit 1
fi
