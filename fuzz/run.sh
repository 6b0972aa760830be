#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz targets with clang's libFuzzer into their own build folder
# (build-fuzz, or $FUZZ_BUILD) and runs each for the given number of seconds
# (default 10) on its seed corpus in fuzz/corpus/<name>/. New inputs go to
# the build folder, never into the tree. The first finding fails the run; its
# input and log stay in <build>/findings/.
#   fuzz/run.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true
build=${FUZZ_BUILD:-build-fuzz}
jobs=${JOBS:-$(nproc)}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed, so the fuzz targets are not built (scripts/setup.sh installs it)"
  exit 0
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DTOLVANE_FUZZ=ON -DTOLVANE_WERROR=OFF -DBUILD_TESTING=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets <"$build/fuzz/targets.txt"
fi
mkdir -p "$build/findings"
failed=()
for name in "${targets[@]}"; do
  work="$build/corpus/$name"
  log="$build/findings/$name.log"
  mkdir -p "$work"
  start=$SECONDS
  if "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -max_len=4096 -timeout=20 \
      -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/findings/$name-" \
      "$work" "fuzz/corpus/$name" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz: $name: no finding in $((SECONDS - start)) s (${runs:-?} inputs)"
  else
    echo "fuzz: $name: FINDING (log and input in $build/findings/)"
    grep -m1 -A40 -E "==[0-9]+== ?ERROR|runtime error:|\.cpp:[0-9]+: expected" "$log" || tail -40 "$log"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in: ${failed[*]}"
  exit 1
fi
