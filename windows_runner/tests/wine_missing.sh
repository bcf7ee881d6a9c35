#!/bin/sh
# Stands in for a Wine stage on a machine without Wine: skipped (exit 77) where Wine is optional, a
# failure under CI=true, where a missing Wine is a broken machine rather than a choice.
echo "wine is missing: $1 cannot run" >&2
if [ "$CI" = true ]; then
  exit 1
fi
exit 77
