# Shared by scripts/run, scripts/test and scripts/fuzz: install what is missing, then configure and build.
# Sourced, not run.

KORVATELIS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KORVATELIS_BUILD="$KORVATELIS_ROOT/build"

# Debian packages the build, the tests and the program need.
KORVATELIS_PACKAGES=(
  cmake g++ ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-charts-dev libgl-dev
  # Qt Charts' CMake package needs Qt6OpenGL, which qt6-charts-dev does not pull in.
  libqt6opengl6-dev
  # Adaptive PNG palettes for the built-in screenshot converter.
  libimagequant-dev
  # The receiver: libsndfile reads recordings, FFTW computes the spectra of the tone search.
  libsndfile1-dev libfftw3-dev
  # Live reception: sound input through Qt Multimedia. The live audio test plays into a private
  # PulseAudio server's null sink (pulseaudio) with paplay and pactl (pulseaudio-utils).
  qt6-multimedia-dev pulseaudio pulseaudio-utils
  fonts-dejavu-core fonts-liberation
)

# Only scripts/package needs these: cpack's Debian generator reads the programs' library
# dependencies with dpkg-shlibdeps (dpkg-dev), which finds the programs with `file`.
KORVATELIS_PACKAGING_PACKAGES=(file dpkg-dev)

# Only scripts/fuzz needs these: Clang and its libFuzzer runtime.
KORVATELIS_FUZZ_PACKAGES=(cmake ninja-build clang libclang-rt-14-dev)

package_missing() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" != "installed" ]
}

# Installs the packages that are not there yet; touches apt only when something is missing.
ensure_packages() {
  local missing=() package
  for package in "$@"; do
    package_missing "$package" && missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR [extra cmake arguments...]
configure_and_build() {
  local build_dir=$1
  shift
  local generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$KORVATELIS_ROOT" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  else
    cmake -S "$KORVATELIS_ROOT" -B "$build_dir" "$@" >/dev/null
  fi
  cmake --build "$build_dir" --parallel "$(nproc)"
}

# run_sanitized_tests BUILD_DIR: the whole test suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails its test. Benchmarks are left out to save time.
run_sanitized_tests() {
  local build_dir=$1
  local sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all"
  # Leak checking stays on (the default): the suite, Qt window tests included, runs leak-free but for
  # one leak inside Qt Charts itself (tests/lsan_suppressions.txt says which and why).
  local asan="strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
  local ubsan="print_stacktrace=1:halt_on_error=1"
  local lsan="suppressions=$KORVATELIS_ROOT/tests/lsan_suppressions.txt"
  # The build runs the test programs to list their tests, so it needs the same settings as ctest.
  ASAN_OPTIONS=$asan UBSAN_OPTIONS=$ubsan LSAN_OPTIONS=$lsan \
    configure_and_build "$build_dir" -DKORVATELIS_BUILD_BENCHMARKS=OFF -DCMAKE_CXX_FLAGS="$sanitize"
  (cd "$build_dir" && ASAN_OPTIONS=$asan UBSAN_OPTIONS=$ubsan LSAN_OPTIONS=$lsan ctest --output-on-failure --parallel "$(nproc)")
}
