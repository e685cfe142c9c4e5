#!/usr/bin/env bash
# Builds the program and launches it from its build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target astralda
exec build/astralda "$@"
