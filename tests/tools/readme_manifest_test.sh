#!/usr/bin/env bash
# The manifest example of the README builds, and every entry of the store it
# makes negotiates to the end.
set -euo pipefail
cmht=$1 readme=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
awk '/^## Resources: the `cmht` tool and its manifest/ {on=1}
     on && /^```toml$/ {inside=1; next} inside && /^```$/ {exit} inside {print}' \
  "$readme" >"$work/example.toml"
[ -s "$work/example.toml" ] || { echo "no manifest example in $readme"; exit 1; }
"$cmht" resources build "$work/example.toml" -o "$work/store"
"$cmht" resources check "$work/store"
# It prints without naming a resolution: cmht print takes the directory's
# first entry that fits.
"$cmht" print --chart --store "$work/store" --width-dots 256 -j 1 -o "$work/print" >/dev/null
[ -s "$work/print/chart.plane0" ] || { echo "the README's store printed no chart"; exit 1; }
