#!/bin/sh
# Builds the fuzz targets (clang, coverage feedback in every library they run)
# in build-fuzz and runs each for SECONDS, starting from its seed corpus in
# fuzz/NAME/corpus. New inputs go to build-fuzz/corpus/NAME, findings to
# build-fuzz/findings/NAME-*. Prints executions and coverage per target. (The
# machine may be shared: a unit is called hung only after 120 s.)
#   scripts/fuzz.sh SECONDS [NAME...]
set -eu
seconds=${1:?usage: scripts/fuzz.sh SECONDS [NAME...]}
shift
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
names=${*:-$(cd "$root/fuzz" && for d in */; do [ -f "$d/CMakeLists.txt" ] && printf '%s ' "${d%/}"; done)}

CC=clang CXX=clang++ cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPALVORITENDA_FUZZ=ON >/dev/null
targets=
for n in $names; do targets="$targets fuzz-$n"; done
cmake --build "$out" -j"${JOBS:-2}" --target $targets

status=0
mkdir -p "$out/findings"
for n in $names; do
    mkdir -p "$out/corpus/$n"
    log=$out/fuzz-$n.log
    echo "== fuzz-$n: $seconds s"
    if ! "$out/bin/fuzz-$n" -max_total_time="$seconds" -print_final_stats=1 -timeout=120 \
        -rss_limit_mb=4096 -artifact_prefix="$out/findings/$n-" \
        "$out/corpus/$n" "$root/fuzz/$n/corpus" >"$log" 2>&1; then
        echo "fuzz-$n found something: see $log and $out/findings/"
        status=1
    fi
    # The last status line carries the coverage; the final stats the executions.
    grep -E '^#[0-9]+' "$log" | tail -n 1 || true
    grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
done
exit $status
