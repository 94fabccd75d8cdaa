#!/usr/bin/env bash
# Set-up, build and test entry for the project.
#   tools/dev.sh run [ARGS...]  install missing packages, build (release), run the program;
#                               a new build/release gets the program and the synthetic set only
#   tools/dev.sh test           install missing packages, build (release), run every test
#   tools/dev.sh sanitize       build with clang under AddressSanitizer + UBSan, run every test
#   tools/dev.sh clang          build (release) with clang, run every test without the sanitizers
# sanitize and clang build only what the tests run (RQ_BUILD_EXTRAS=OFF). CI
# (.ci/run) runs test and sanitize: the sanitizer build is its clang build.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

# Every Debian package the build and the tests need.
packages=(
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config libgtest-dev
  zlib1g-dev libisal-dev libdeflate-dev libzip-dev libsdl2-dev libtcc-dev libpng-dev
  binutils-sh4-linux-gnu gcc-sh4-linux-gnu
  xvfb xdotool x11-apps x11-utils openbox ccache
  exfat-fuse exfatprogs
)

install_missing() {
  local missing=()
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  # sudo resets the environment: the setting goes through env behind it.
  local as_root=(env DEBIAN_FRONTEND=noninteractive)
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "tools/dev.sh: installing ${missing[*]} needs root or sudo" >&2
      exit 1
    fi
    as_root=(sudo "${as_root[@]}")
  fi
  echo "Installing: ${missing[*]}"
  "${as_root[@]}" apt-get update -q
  "${as_root[@]}" apt-get install -y -q "${missing[@]}"
}

build() {  # build DIR [cmake options...]
  local dir="$1"; shift
  cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_tests() {  # run_tests DIR
  ctest --test-dir "$1" --output-on-failure -j "$jobs" --timeout 600
}

cmd="${1:-}"
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    install_missing
    # A tree that has the tests keeps them and builds them too, so that its
    # tests always match the sources; a new tree gets only the program and
    # the synthetic set.
    release="$root/build/release"
    if [ -f "$release/CMakeCache.txt" ]; then
      build "$release" -DCMAKE_BUILD_TYPE=Release
    else
      build "$release" -DCMAKE_BUILD_TYPE=Release -DRQ_BUILD_TESTS=OFF -DRQ_BUILD_EXTRAS=OFF
    fi
    # The program logs to stderr; it ends at once, saying why, without a display.
    echo "Starting build/release/board/rq7k $*" >&2
    exec "$release/board/rq7k" "$@"
    ;;
  test)
    install_missing
    build "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DRQ_BUILD_TESTS=ON -DRQ_BUILD_EXTRAS=ON
    run_tests "$root/build/release"
    ;;
  sanitize)
    install_missing
    # -O1 with line tables only: a report still names file and line. (Cold on
    # 2 cores this build took about 7 minutes; GCC's at -O2 with full debug
    # information took 22.)
    sanitize_flags="-O1 -gline-tables-only -DNDEBUG"
    CC=clang CXX=clang++ build "$root/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="$sanitize_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$sanitize_flags" \
      -DRQ_SANITIZE=ON -DRQ_BUILD_TESTS=ON -DRQ_BUILD_EXTRAS=OFF
    ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
    UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1 \
      run_tests "$root/build/sanitize"
    ;;
  clang)
    install_missing
    CC=clang CXX=clang++ build "$root/build/clang" -DCMAKE_BUILD_TYPE=Release -DRQ_BUILD_TESTS=ON -DRQ_BUILD_EXTRAS=OFF
    run_tests "$root/build/clang"
    ;;
  *)
    echo "usage: tools/dev.sh run [ARGS...] | test | sanitize | clang" >&2
    exit 2
    ;;
esac
