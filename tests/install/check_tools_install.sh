#!/usr/bin/env bash
# Installs the build into a fresh prefix, without root, and checks that the
# installed cmht and CUPS filter find the sample store installed with them
# and that the filter sits in CUPS's filter folder under the prefix.
set -euo pipefail
build=$1 prefix=$2 filter_dir=$3
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
store=$prefix/share/cmht/sample
fail() { echo "FAIL: $*" >&2; exit 1; }

[[ -x $prefix/bin/cmht ]] || fail "no $prefix/bin/cmht"
[[ -f $store/0 && -f $store/printer.json ]] || fail "no sample store in $store"
filter=$prefix/$filter_dir/rastertocmht
[[ -x $filter ]] || fail "no filter at $filter"

# Run from elsewhere with no store named: the installed store is used.
cd "$prefix"
unset CMHT_STORE
"$prefix/bin/cmht" resources check "$store" >/dev/null
"$prefix/bin/cmht" print --chart --width-dots 64 -o "$prefix/out" >/dev/null 2>"$prefix/print.log" ||
  { cat "$prefix/print.log" >&2; fail "installed cmht print failed"; }
grep -q "\"store\": \"$store\"" "$prefix/out/chart.json" ||
  fail "installed cmht did not use $store: $(grep '"store"' "$prefix/out/chart.json")"

# The filter names its store in its first INFO line; an empty stream has
# no pages and fails after it.
"$filter" 1 user title 1 "" </dev/null 2>"$prefix/filter.log" >/dev/null || true
grep -q "store $store\$" "$prefix/filter.log" ||
  { cat "$prefix/filter.log" >&2; fail "installed filter did not use $store"; }
echo "installed tools use $store"
