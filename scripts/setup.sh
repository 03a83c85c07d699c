#!/usr/bin/env bash
# Installs what the build and the tests need, and fetches the two typefaces.
# Safe to run again: it only acts on what is missing.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian packages: compiler and build tools, JUCE, the X11 test kit and the
# plug-in hosts that check the payload.
packages=(
    build-essential cmake ninja-build ccache pkg-config
    juce-modules-source juce-tools libgtest-dev zlib1g-dev
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libfreetype-dev libfontconfig1-dev libasound2-dev
    zip unzip fakeroot openssl librsvg2-bin
    xvfb xdotool imagemagick x11-utils x11-xserver-utils python3-xlib openbox
    lilv-utils liblilv-dev lv2-dev qtractor
    tesseract-ocr tesseract-ocr-eng
    strace sordi clang-format wmctrl e2fsprogs procps util-linux socat bindfs stress-ng
    debootstrap curl
    libatk1.0-dev libatk-bridge2.0-dev libglib2.0-dev at-spi2-core dbus python3-pyatspi
    orca speech-dispatcher
    python3-gi gir1.2-gtk-3.0 # a real GTK 3 window beside the installer: screen reader, text size
    x11-xkb-utils # xkbcomp: orca makes Caps Lock its key with it (laptop layout)
    python3-xlib
    clang              # builds the libFuzzer targets (scripts/fuzz.sh)
    libclang-rt-14-dev # libFuzzer and the sanitizer runtimes for them
    # XFS loop images for the power-cut test and the sync benchmark
    xfsprogs
    xsettingsd      # publishes text size and high contrast on a test display
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

# npm may come with another nodejs build than Debian's: ask for the command.
if ! command -v npm >/dev/null 2>&1; then
    missing+=(npm)
fi

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Source Sans Pro 2.020 (SIL OFL 1.1), taken from its npm package and checked
# against the package's published integrity hash. Never committed.
fonts="$here/.deps/fonts"
font_pkg="source-sans-pro@2.20.2"
font_tgz="source-sans-pro-2.20.2.tgz"
font_integrity="sha512-/HW4xC0C9KjeyE/lmZxZKYaQgdde1QTBQG3ynNpvWJKb1l93dsiBF31OlGmxJAZH2oeLeWAn9v7g7z2aDkrEUw=="

if [[ ! -f "$fonts/SourceSansPro-Regular.ttf" || ! -f "$fonts/SourceSansPro-Bold.ttf" ]]; then
    mkdir -p "$fonts"
    tmp="$(mktemp -d)"
    trap 'rm -rf "$tmp"' EXIT
    (cd "$tmp" && npm pack --silent "$font_pkg" >/dev/null)
    actual="sha512-$(openssl dgst -sha512 -binary "$tmp/$font_tgz" | base64 -w0)"
    if [[ "$actual" != "$font_integrity" ]]; then
        echo "setup: $font_tgz does not match its integrity hash" >&2
        exit 1
    fi
    tar -xzf "$tmp/$font_tgz" -C "$tmp" package/TTF/SourceSansPro-Regular.ttf package/TTF/SourceSansPro-Bold.ttf
    cp "$tmp/package/TTF/SourceSansPro-Regular.ttf" "$tmp/package/TTF/SourceSansPro-Bold.ttf" "$fonts/"
    echo "setup: fonts ready in $fonts"
fi
