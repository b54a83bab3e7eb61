#!/usr/bin/env bash
# Installs what building and running need, builds the program alone, and
# starts the control panel on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
bash scripts/build.sh build-run -DQUORVANE_TESTS=OFF -DQUORVANE_BENCH=OFF
exec build-run/app/quorvane
