#!/usr/bin/env bash
# Builds everything and runs the whole test suite with CTest under a Spanish locale, the one users
# run: no number the program shows or writes may depend on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
LC_ALL=es_ES.UTF-8 ctest --test-dir build --output-on-failure -j"$(nproc)" "$@"
