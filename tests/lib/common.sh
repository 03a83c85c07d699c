# shellcheck shell=bash
# What every shell test shares: failing, skipping, waiting for a condition,
# and the undo list.
#
# Sourcing it defines fail, skip and common_until, and an empty `undo` list;
# nothing runs. What a test changes outside its own files (mounts, immutable
# flags, held keys, stopped processes) goes on `undo` as a command; gui.sh
# and engine.sh run the list in reverse order however the test ends
# (common_run_undo, their EXIT trap).
[[ -n "${OT_LIB_COMMON:-}" ]] && return 0
OT_LIB_COMMON=1

fail() { echo "FAIL: $*" >&2; exit 1; }

# A test that cannot run here says why and reports itself skipped.
skip() { echo "SKIP: $*"; exit 77; }

# Runs a command every 50 ms until it succeeds, for at most the given whole
# number of seconds. Usage: common_until 5 test -f "$file"
common_until()
{
    local tries=$(($1 * 20))
    shift
    until "$@"; do
        tries=$((tries - 1))
        ((tries > 0)) || return 1
        sleep 0.05
    done
}

undo=()

# The undo list, last entry first; keeps the exit status of the test.
common_run_undo()
{
    local status=$? i
    for ((i = ${#undo[@]} - 1; i >= 0; i--)); do
        eval "${undo[i]}" >/dev/null 2>&1 || true
    done
    return "$status"
}
