#!/usr/bin/env bash
# Installs the build into a fresh prefix, then compiles and runs a C99
# program against it through pkg-config.
set -euo pipefail
build=$1 prefix=$2 source=$3
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
pcdir=$(dirname "$(find "$prefix" -name cmht.pc | head -n 1)")
export PKG_CONFIG_PATH=$pcdir
# The .pc file names the configured prefix; point it at this one.
flags=$(pkg-config --define-variable=prefix="$prefix" --cflags --libs cmht)
libdir=$(pkg-config --define-variable=prefix="$prefix" --variable=libdir cmht)
"${CC:-cc}" -std=c99 -Wall -Wextra -Wpedantic -Werror "$source" $flags \
  -o "$prefix/consumer"
LD_LIBRARY_PATH=$libdir "$prefix/consumer"

# The same program through find_package(cmht).
cmake -S "$(dirname "$source")/cmake_consumer" -B "$prefix/cmake-build" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_COMPILER="${CC:-cc}" >/dev/null
cmake --build "$prefix/cmake-build" >/dev/null
LD_LIBRARY_PATH=$libdir "$prefix/cmake-build/consumer"
