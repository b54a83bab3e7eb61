#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the logic tests,
# the tests against real X servers (started by the tests themselves), the
# end-to-end and page tests, the package, a short fuzzing run, then the
# logic and X server tests again under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh test

# The tests never touch the user's own settings or files.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

bash scripts/build.sh build
(cd build && ctest --output-on-failure -j"$(nproc)")

# Installs the package into the system and removes it again: root or sudo only.
bash tests/package/package_test.sh build

# A short run of the settings file parser's fuzzer (clang's libFuzzer);
# bench/fuzz_registry.sh runs it longer.
bash bench/fuzz_registry.sh 25

# The capture tests too: they read frames in place, where a wrong size
# or stride reads past the image.
bash scripts/build.sh build-sanitize -DQUORVANE_SANITIZE=ON -DQUORVANE_GUI=OFF -DQUORVANE_BENCH=OFF \
  -DQUORVANE_X11_TESTS=ON
(cd build-sanitize && ctest --output-on-failure -j"$(nproc)" -L 'unit|x11')
