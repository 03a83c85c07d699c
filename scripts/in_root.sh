#!/usr/bin/env bash
# in_root.sh [-b HOST_DIR[:ROOT_DIR]]... ROOT COMMAND [ARG...]
#
# Runs COMMAND chrooted in ROOT with /proc, /dev, /sys and the host's
# /tmp/.X11-unix mounted, plus each -b folder bound at ROOT_DIR (default: the
# same path). The mounts live in a private mount namespace, so they vanish
# when the command ends, whatever way it ends, and never show on the host or
# in another caller's view of the same root. DISPLAY, HOME and XAUTHORITY
# pass through; the exit status is the command's.
set -euo pipefail

binds=()
while (($#)) && [[ "$1" == -b ]]; do
    (($# >= 2)) || { echo "in_root: -b needs a folder" >&2; exit 2; }
    binds+=("$2")
    shift 2
done
(($# >= 2)) || { echo "usage: in_root.sh [-b HOST[:GUEST]]... ROOT COMMAND [ARG...]" >&2; exit 2; }
root="$(cd "$1" && pwd -P)"
shift
[[ -x "$root/bin/sh" ]] || { echo "in_root: $root is not a root" >&2; exit 2; }

if [[ "${OT_IN_ROOT_NS:-}" != 1 ]]; then
    # Re-enter in a new mount namespace whose mounts do not propagate back.
    again=()
    for b in "${binds[@]}"; do again+=(-b "$b"); done
    exec env OT_IN_ROOT_NS=1 unshare --mount --propagation private -- "$0" "${again[@]}" "$root" "$@"
fi

mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"
mount --rbind /sys "$root/sys" 2>/dev/null && mount --make-rslave "$root/sys" || true
mkdir -p "$root/tmp/.X11-unix"
if [[ -d /tmp/.X11-unix ]]; then
    mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
fi
for b in "${binds[@]}"; do
    host="${b%%:*}"
    guest="${b#*:}"
    [[ "$b" == *:* ]] || guest="$host"
    [[ -d "$host" ]] || { echo "in_root: no folder $host" >&2; exit 2; }
    mkdir -p "$root$guest"
    mount --bind "$host" "$root$guest"
done

exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME="${HOME:-/root}" TERM="${TERM:-dumb}" LANG=C.UTF-8 \
    ${DISPLAY:+DISPLAY="$DISPLAY"} ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} \
    ${OT_ROOT_ENV:-} \
    chroot "$root" "$@"
