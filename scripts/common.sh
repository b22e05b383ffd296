# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
# Sourced, not run.

KORVATELIS_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KORVATELIS_BUILD="$KORVATELIS_ROOT/build"

# Debian packages the build, the tests and the program need.
KORVATELIS_PACKAGES=(
  cmake g++ ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-charts-dev libgl-dev
  fonts-dejavu-core fonts-liberation
)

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
