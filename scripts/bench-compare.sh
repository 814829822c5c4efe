#!/usr/bin/env bash
# Runs the frame benchmark and compares its medians with the saved baseline
# (bench/baseline.json); names every figure that moved by more than 20 %.
#   scripts/bench-compare.sh            compare (exit 1 when something got slower)
#   scripts/bench-compare.sh --save     run and replace the baseline
# BUILD_DIR picks the build folder (default build); BENCH_REPETITIONS the runs per figure
# (default 5); BENCH_THRESHOLD the allowed change in percent (default 20).
# Times are thread CPU time, so a busy machine moves them less than wall time would; the
# x_memcpy ratios are measured against a page memcpy in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
repetitions=${BENCH_REPETITIONS:-5}
threshold=${BENCH_THRESHOLD:-20}
baseline=bench/baseline.json

cmake --build "$build" --target bench_frame >/dev/null
current=$(mktemp --suffix=.json)
trap 'rm -f "$current"' EXIT
"$build/bench/bench_frame" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$current"

if [[ "${1:-}" == "--save" ]]; then
    cp "$current" "$baseline"
    echo "baseline saved to $baseline"
    exit 0
fi
[[ -f "$baseline" ]] || { echo "no $baseline: run with --save first" >&2; exit 2; }

python3 - "$baseline" "$current" "$threshold" <<'PY'
import json, sys

def medians(path):
    figures = {}
    for run in json.load(open(path))["benchmarks"]:
        if run.get("aggregate_name") != "median" or run.get("error_occurred"):
            continue
        name = run["run_name"]
        figures[name + " time_us"] = run["real_time"]
        if "x_memcpy" in run:
            figures[name + " x_memcpy"] = run["x_memcpy"]
    return figures

old, new, limit = medians(sys.argv[1]), medians(sys.argv[2]), float(sys.argv[3])
slower = 0
print(f"{'figure':50} {'baseline':>10} {'now':>10} {'change':>8}")
for key in sorted(set(old) | set(new)):
    if key not in old or key not in new:
        print(f"{key:50} {'only in ' + ('baseline' if key in old else 'this run'):>30}")
        continue
    change = (new[key] - old[key]) / old[key] * 100.0 if old[key] else 0.0
    mark = ""
    if abs(change) > limit:
        mark = "  SLOWER" if change > 0 else "  faster"
        slower += change > 0
    print(f"{key:50} {old[key]:10.2f} {new[key]:10.2f} {change:+7.1f}%{mark}")
print(f"{slower} figure(s) slower by more than {limit:g} %" if slower
      else f"nothing slower by more than {limit:g} %")
sys.exit(1 if slower else 0)
PY
