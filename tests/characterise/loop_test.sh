#!/usr/bin/env bash
# The characterisation loop on a small printer and small charts: every step
# runs, Argyll's tools read what cmht wrote without a warning, and one loop
# brings the verification chart and the ink ramps near their targets (the
# small chart and colprof's low quality keep them off the full loop's).
set -euo pipefail
root=$1 cmht=$2 work=$3
rm -rf "$work"
CMHT=$cmht bash "$root/scripts/characterise" \
  --manifest "$root/tests/characterise/data/small_printer.toml" --work "$work" \
  --patches 200 --verify 60 --steps 11 --quality l >"$work.out" 2>&1 ||
  { cat "$work.out"; exit 1; }
cat "$work.out"
if grep -n -i 'warning' "$work/loop.log"; then
  echo "an Argyll tool warned about a file of the loop (above)"; exit 1
fi
# The table cmht verify printed: "before|after PATCHES MEAN P95 MAX", then
# each ink's largest gap to its target ("cyan 0.53%").
awk '
  $1 == "before" && NF == 5 { before = $3 }
  $1 == "after" && NF == 5 { mean = $3; p95 = $4 }
  $1 == "before" && $2 == "cyan" { for (i = 3; i <= NF; i += 2) gap0[i] = $i + 0 }
  $1 == "after" && $2 == "cyan" { for (i = 3; i <= NF; i += 2) gap1[i] = $i + 0 }
  END {
    bad = !(mean <= 2.0 && p95 <= 3.0 && before > 1.5 * mean)
    for (i in gap1) if (!(gap1[i] < gap0[i] / 3)) bad = 1
    if (bad) { print "the loop did not bring the printer onto its targets"; exit 1 }
  }' "$work.out"
