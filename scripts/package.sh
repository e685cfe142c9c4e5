#!/usr/bin/env bash
# Builds the Debian package from the build folder (after scripts/test.sh or a build) and checks it
# with lintian: any error fails. The package is build/astralda_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
(cd build && cpack -G DEB)
deb=$(ls build/astralda_*.deb)
echo "Checking ${deb} with lintian"
lintian --fail-on error "${deb}"
