#!/bin/sh
# Builds the fuzz targets (clang, coverage feedback in every library they run)
# in build-fuzz and runs each for SECONDS, starting from its seed corpus in
# fuzz/NAME/corpus. New inputs go to build-fuzz/corpus/NAME, findings to
# build-fuzz/findings/NAME-*. Prints executions and coverage per target. (The
# machine may be shared: a unit is called hung only after 120 s.)
#   [PARALLEL=1] [RSS_MB=4096] scripts/fuzz.sh SECONDS [NAME...]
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

# One target: run it, then print its executions and coverage.
run() {
    n=$1
    mkdir -p "$out/corpus/$n"
    log=$out/fuzz-$n.log
    st=0
    $nice "$out/bin/fuzz-$n" -max_total_time="$seconds" -print_final_stats=1 -timeout=120 \
        -rss_limit_mb="${RSS_MB:-4096}" -artifact_prefix="$out/findings/$n-" \
        "$out/corpus/$n" "$root/fuzz/$n/corpus" >"$log" 2>&1 || st=1
    {
        echo "== fuzz-$n: $seconds s"
        [ $st = 0 ] || echo "fuzz-$n found something: see $log and $out/findings/"
        # The last status line carries the coverage; the final stats the executions.
        grep -E '^#[0-9]+' "$log" | tail -n 1 || true
        grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
    } >"$log.summary"
    cat "$log.summary"
    return $st
}

status=0
mkdir -p "$out/findings"
# PARALLEL=1 runs every target at once, at the lowest priority, so that other
# work on the machine goes first and the fuzzers take what is left.
if [ "${PARALLEL:-0}" = 1 ]; then
    nice="nice -n 19"
    pids=
    for n in $names; do
        run "$n" >/dev/null &
        pids="$pids $!"
    done
    for p in $pids; do wait "$p" || status=1; done
    for n in $names; do cat "$out/fuzz-$n.log.summary"; done
else
    nice=
    for n in $names; do run "$n" || status=1; done
fi
exit $status
