# shellcheck shell=bash
# strace as a test's tool: there, and able to trace and inject here.
#
# Sourcing it defines strace_require; nothing runs.
[[ -n "${OT_LIB_STRACE:-}" ]] && return 0
OT_LIB_STRACE=1
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# strace must be there, and must trace and inject here: a missing or broken
# one makes the test a skip, never a pass.
strace_require()
{
    command -v strace >/dev/null || skip "strace is not installed"
    local probe injected="" said
    probe="$(mktemp /tmp/ot-strace-probe.XXXXXX)"
    strace -qq -o "$probe" -e trace=openat -e inject=openat:error=ENOENT:when=1 /bin/true >/dev/null 2>&1
    grep -q '(INJECTED)' "$probe" 2>/dev/null && injected=1
    said="$(head -c 300 "$probe" 2>/dev/null)"
    rm -f "$probe"
    [[ -n "$injected" ]] || skip "strace cannot trace and inject here: $said"
}
