#!/usr/bin/env bash
# The shared library exports the API's functions and their A_ names, nothing
# else.
set -euo pipefail
expected="CmDelete CmGetLut CmNew CmSetResource CmSetResourceEx Halftone
HalftoneDelete HalftoneNew HalftoneSetResource HalftoneSetResourceEx"
want=$(for n in $expected; do echo "$n"; echo "A_$n"; done | sort)
have=$(nm -D --defined-only "$1" | awk '$2 ~ /^[TtWi]$/ {print $3}' | sed 's/@.*//' | sort)
if [ "$want" != "$have" ]; then
  echo "exported functions differ from the API:"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi
others=$(nm -D --defined-only "$1" | awk '$2 !~ /^[TtWiA]$/ {print}')
if [ -n "$others" ]; then
  echo "unexpected exported symbols:"; echo "$others"; exit 1
fi
echo "20 exported functions"
