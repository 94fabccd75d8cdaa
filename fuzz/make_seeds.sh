#!/usr/bin/env bash
# Writes the seed corpora (fuzz/corpus/NAME/) from the test fixtures: the
# states of busy devices, Layer II streams, the SH test programs, small ROM
# sets. Needs a build with the tests (default build/release):
#   fuzz/make_seeds.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
cmake --build "$build" --target fuzz_make_seeds sh_test_programs >/dev/null
"$build/fuzz/fuzz_make_seeds" "$root/fuzz/corpus" "$root/tests/sound/fixtures" "$build/tests/sh3/sh"
