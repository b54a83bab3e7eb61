#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the logic tests,
# the tests against real X servers (started by the tests themselves), the
# end-to-end and page tests, the package, a short fuzzing run, then the
# logic and X server tests again under the sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each step says how long it took, so a slow one shows in a CI log.
step_started=$SECONDS
step() {
  echo "== $1 took $((SECONDS - step_started)) s"
  step_started=$SECONDS
}

# A test that hangs ends there instead of using up the run; the tests that
# need longer set a TIMEOUT of their own.
ctest_options=(--output-on-failure --timeout 900 -j"$(nproc)")

bash scripts/setup.sh test
step "installing packages"

# The tests never touch the user's own settings or files.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config"
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

bash scripts/build.sh build
step "build"
(cd build && ctest "${ctest_options[@]}")
step "tests"

# The package is built as the README's install steps build it (no tests, no
# benchmarks, so nothing the test packages bring), then installed into the
# system and removed again: root or sudo only.
bash scripts/build.sh build-run -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF
bash tests/package/package_test.sh build-run
step "package test"

# A short run of the settings file parser's fuzzer (clang's libFuzzer);
# bench/fuzz_registry.sh runs it longer.
bash bench/fuzz_registry.sh 25
step "fuzzing"

# The capture tests too: they read frames in place, where a wrong size
# or stride reads past the image.
bash scripts/build.sh build-sanitize -DQUORVANE_SANITIZE=ON -DQUORVANE_GUI=OFF -DQUORVANE_BENCH=OFF \
  -DQUORVANE_X11_TESTS=ON
step "sanitizer build"
# Last, so that ctest's summary closes the run.
(cd build-sanitize && ctest "${ctest_options[@]}" -L 'unit|x11')
