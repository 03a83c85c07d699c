# shellcheck shell=bash
# Plug-in hosts run by a test, each run's verdict shown and counted.
#
# Sourcing it defines hosts_check; nothing runs. The caller keeps the count
# of misses in `failures`.
[[ -n "${OT_LIB_HOSTS:-}" ]] && return 0
OT_LIB_HOSTS=1

# A host's run must end well and print a line that matches; each miss is
# shown and counted in `failures`.
#   hosts_check <label> <extended regex the output must match> <command...>
hosts_check()
{
    local label="$1" pattern="$2"
    shift 2
    local output status
    output="$(timeout 60 "$@" 2>&1)"
    status=$?
    if ((status == 0)) && grep -Eq -- "$pattern" <<<"$output"; then
        echo "ok    $label: $(grep -E -m1 -- "$pattern" <<<"$output")"
    else
        echo "FAIL  $label (exit $status), output:"
        sed 's/^/      /' <<<"$output"
        failures=$((failures + 1))
    fi
}
