#!/usr/bin/env bash
# Fuzzes the settings file parser for $1 seconds (default 600): a clang
# build in build-fuzz/, a corpus that grows in build-fuzz/corpus from the
# seeds in tests/fuzz/corpus. Crashing inputs land in build-fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUORVANE_GUI=OFF -DQUORVANE_BENCH=OFF >/dev/null
cmake --build "$dir" --target registry_parse_fuzz -j"$(nproc)" >/dev/null
mkdir -p "$dir/corpus"
log="$dir/fuzz.log"
status=0
"$dir/tests/fuzz/registry_parse_fuzz" -max_total_time="$seconds" -max_len=4096 \
  -dict=tests/fuzz/regedit.dict -artifact_prefix="$dir/" -print_final_stats=1 \
  "$dir/corpus" tests/fuzz/corpus >"$log" 2>&1 || status=$?
grep -E '^(Done|stat::(number_of_executed_units|new_units_added|peak_rss_mb))' "$log" || true
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log"
  exit "$status"
fi
