# Sourced by the scripts in this folder: moves to the project root and gives the steps they share.

cd "$(dirname "${BASH_SOURCE[0]}")/.."

# build_preset PRESET [TARGET...]: configures PRESET quietly and builds it (only TARGETs, when given).
build_preset() {
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null
  if (($#)); then
    cmake --build --preset "$preset" --target "$@"
  else
    cmake --build --preset "$preset"
  fi
}

# parallel_jobs: how many jobs a step may run at once: CMAKE_BUILD_PARALLEL_LEVEL when it is set (a machine shared
# with other work), else every core. cmake --build reads the same variable itself.
parallel_jobs() {
  echo "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
}

# wren_version: the product version, as project() of the top CMakeLists.txt sets it.
wren_version() {
  sed -n 's/^project(Wren VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

# Every build takes its time stamps (Qt's resource compiler, the packages, the Windows archive) from the last
# commit, so that two builds of one commit give the same bytes.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi
