#!/bin/sh
# Fuzzes the CSV reader and the small-body answer reader with libFuzzer under AddressSanitizer
# and UndefinedBehaviorSanitizer (clang). Kept out of the normal build and test run.
#   tests/fuzz/run.sh [runs per target, default 500000]
# Builds into build-fuzz/ (or $FUZZ_BUILD_DIR); a crash leaves its input there as crash-*.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
runs=${1:-500000}
mkdir -p "$out/corpus_csv" "$out/corpus_sbdb"
flags="-std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
flags="$flags -fno-omit-frame-pointer -I$root/src"
# shellcheck disable=SC2046
clang++ $flags "$root/tests/fuzz/fuzz_csv.cpp" "$root/src/io/csv.cpp" -o "$out/fuzz_csv"
# shellcheck disable=SC2046
clang++ $flags $(pkg-config --cflags Qt6Core) "$root/tests/fuzz/fuzz_sbdb.cpp" \
    "$root/src/catalogue/sbdb.cpp" $(pkg-config --libs Qt6Core) -o "$out/fuzz_sbdb"
cd "$out"
./fuzz_csv -runs="$runs" -seed=1 -max_len=4096 -dict="$root/tests/fuzz/csv.dict" \
    corpus_csv "$root/tests/fuzz/seeds_csv"
./fuzz_sbdb -runs="$runs" -seed=1 -max_len=8192 -dict="$root/tests/fuzz/sbdb.dict" \
    corpus_sbdb "$root/tests/fuzz/seeds_sbdb"
