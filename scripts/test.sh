#!/usr/bin/env bash
# Builds and runs every test: the unit, GUI and host tests in the plain build, the same tests
# under AddressSanitizer with UndefinedBehaviorSanitizer and under ThreadSanitizer, and each
# fuzz target for a bounded time. Set VYN_TEST_CONFIGS to run a subset, for example "main".
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
configs="${VYN_TEST_CONFIGS:-main asan tsan fuzz}"
fuzz_seconds="${VYN_FUZZ_SECONDS:-60}"
fuzz_large_seconds="${VYN_FUZZ_LARGE_SECONDS:-20}"
jobs="$(nproc)"

export CCACHE_BASEDIR="$root"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

# GUI tests need a display with a window manager (JUCE 7 fails with an X error when a window
# goes on the desktop of a bare X server); without a display, run under a virtual X server with
# openbox.
with_display() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run -a -s "-screen 0 1280x1024x24" bash -c 'openbox >/dev/null 2>&1 & wm=$!; "$@"; rc=$?; kill $wm 2>/dev/null; exit $rc' with-display "$@"
    fi
}

configure_and_build() {
    local dir="$1"; shift
    cmake -S "$root" -B "$root/build/$dir" -G Ninja "$@"
    cmake --build "$root/build/$dir" --parallel "$jobs"
}

run_ctest() {
    with_display ctest --test-dir "$root/build/$1" --output-on-failure --parallel "$jobs" --no-tests=error
}

# Line tables are all a sanitizer report needs for its stacks (function, file and line, inlined
# frames included), and they build and link much faster than full debug information.
sanitizer_flags=(
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only"
)

timings=()
finish_config() {
    timings+=("$1 ${SECONDS}s")
    SECONDS=0
}
trap 'echo "time per configuration: ${timings[*]:-none}"' EXIT

for config in $configs; do
    echo "=== $config ==="
    SECONDS=0
    case "$config" in
        main)
            configure_and_build test -DCMAKE_BUILD_TYPE=Release -DVYN_BUILD_TESTS=ON
            run_ctest test
            ;;
        asan)
            # The fuzz targets share this build, so JUCE is compiled once for both.
            configure_and_build asan "${sanitizer_flags[@]}" -DVYN_SANITIZE=address,undefined -DVYN_FUZZ=ON
            ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
            UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
                run_ctest asan
            ;;
        tsan)
            configure_and_build tsan "${sanitizer_flags[@]}" -DVYN_SANITIZE=thread
            TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
                run_ctest tsan
            ;;
        fuzz)
            configure_and_build asan "${sanitizer_flags[@]}" -DVYN_SANITIZE=address,undefined -DVYN_FUZZ=ON
            for target in "$root"/build/asan/tests/fuzz/fuzz_*; do
                [ -x "$target" ] || continue
                name="$(basename "$target")"
                corpus="$root/build/asan/fuzz-corpus/$name"
                mkdir -p "$corpus"
                seeds="$root/tests/fuzz/seeds/${name#fuzz_}"
                # A target's own libFuzzer flags (such as -max_len, which otherwise follows the
                # largest input and slows every run down), one per line.
                options=()
                [ -f "$root/tests/fuzz/$name.options" ] && mapfile -t options < <(grep -v '^#' "$root/tests/fuzz/$name.options")
                echo "--- $name for ${fuzz_seconds}s"
                ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1" \
                    "$target" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
                    -print_final_stats=1 "${options[@]}" "$corpus" $( [ -d "$seeds" ] && echo "$seeds" )

                # Seeds larger than the routine runs take get a shorter run of their own, with
                # inputs as large as they are, in a corpus of their own.
                if [ -d "${seeds}_large" ]; then
                    large_corpus="$corpus-large"
                    mkdir -p "$large_corpus"
                    echo "--- $name on its large seeds for ${fuzz_large_seconds}s"
                    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1" \
                        "$target" -max_total_time="$fuzz_large_seconds" -timeout=10 -rss_limit_mb=2048 \
                        -print_final_stats=1 "$large_corpus" "${seeds}_large"
                fi
            done
            ;;
        *)
            echo "unknown test configuration: $config" >&2
            exit 2
            ;;
    esac
    finish_config "$config"
done
