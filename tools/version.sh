#!/bin/sh
# Prints the program's version (a.b.c) as app/version.h defines it.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
VERSION=$(awk '/^#define KELVO_VERSION_(MAJOR|MINOR|PATCH) / { printf "%s%s", sep, $3; sep = "." }' "$ROOT/app/version.h")
[ -n "$VERSION" ] || { echo "no version in app/version.h" >&2; exit 1; }
echo "$VERSION"
