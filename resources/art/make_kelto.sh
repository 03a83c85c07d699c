#!/bin/sh
# Renders the Kelto drawing (ot_kelto.svg) to ../ot_kelto.png: 1024x1024, 8-bit RGBA,
# transparent background, not interlaced.  Metadata and time stamps are left out so that
# rerunning the script gives the same bytes.
# Needs rsvg-convert (librsvg2-bin) and ImageMagick's convert.
set -eu
cd "$(dirname "$0")"

tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

rsvg-convert --width 1024 --height 1024 --format png --output "$tmp" ot_kelto.svg

convert "$tmp" -background none -alpha on -depth 8 -interlace none -strip \
    +set date:create +set date:modify -define png:exclude-chunks=date,time \
    PNG32:../ot_kelto.png
