#!/usr/bin/env bash
# Keeps the library's layers apart, from the #include lines of the tree:
#   src/base      the public header and the standard library only
#   src/colour    base and colour, never halftone or api
#   src/halftone  base and halftone, never colour or api
#   src/api       on top: base, colour, halftone, api
#   tools         the library only through the public header cmht/cmht.h
# and the library itself includes no header beyond the C++ standard library.
# Prints every include that breaks a rule and fails when there is one.
#
#   check_layers.sh SOURCE_DIR
set -euo pipefail
root=${1:?usage: check_layers.sh SOURCE_DIR}
cd "$root"
status=0

# folder, then the library folders its files may include from.
rules=(
  "src/base:base"
  "src/colour:base colour"
  "src/halftone:base halftone"
  "src/api:base colour halftone api"
)
layers="base colour halftone api"

report() {  # file:line:text, what is wrong
  echo "$1: $2"
  status=1
}

for rule in "${rules[@]}"; do
  dir=${rule%%:*}
  allowed=" ${rule#*:} "
  while IFS= read -r hit; do
    included=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1/' <<<"$hit")
    top=${included%%/*}
    [ "$included" = "cmht/cmht.h" ] && continue
    if [[ "$included" != */* || " $layers " != *" $top "* ]]; then
      report "$hit" "$dir includes a header outside the library's layers"
    elif [[ "$allowed" != *" $top "* ]]; then
      report "$hit" "$dir may not include $top/"
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" || true)
  # Standard C++ headers have neither a suffix nor a folder.
  while IFS= read -r hit; do
    report "$hit" "the library uses the standard library only"
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]*[./][^>]*>' "$dir" || true)
done

# The tools see the library through its public header alone.
while IFS= read -r hit; do
  report "$hit" "tools use the library through cmht/cmht.h only"
done < <(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($(tr ' ' '|' <<<"$layers"))/" tools || true)

[ $status -eq 0 ] && echo "layers kept: base < colour, halftone < api; tools through cmht/cmht.h"
exit $status
