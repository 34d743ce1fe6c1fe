#!/usr/bin/env bash
# The README's C example is examples/driver.c, line for line.
set -euo pipefail
readme=$1 example=$2
shown=$(awk '/^<!-- examples\/driver.c -->$/ {on=1; next} on && /^```c$/ {inside=1; next}
             inside && /^```$/ {exit} inside {print}' "$readme")
if [ "$shown" != "$(cat "$example")" ]; then
  echo "README.md's driver example differs from examples/driver.c"
  diff <(echo "$shown") "$example" || true
  exit 1
fi
