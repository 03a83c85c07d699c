#!/bin/sh
# release_pic_libs.sh PREFIX (run inside the release's Debian 11 root)
#
# Debian 11 ships libz.a, libpng16.a, libjpeg.a and libfreetype.a without
# position-independent code, so they cannot go into a plug-in (a shared
# object) nor into a PIE. This builds the same versions, from the Debian
# sources of the installed -dev packages, with -fPIC, into PREFIX/lib; the
# headers stay the installed ones (same versions). Made once: PREFIX/.complete.
set -eu

prefix="$1"
[ -f "$prefix/.complete" ] && exit 0

work="$prefix/src"
rm -rf "$work" "$prefix/lib"
mkdir -p "$work/lists/partial" "$prefix/lib"
cd "$work"

# The sources, from the archive the root's apt uses, at the installed versions.
sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >sources.list
apt="-o Dir::Etc::SourceList=$work/sources.list -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists=$work/lists"
# shellcheck disable=SC2086
apt-get -qq $apt update
versions=""
for p in zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype6-dev; do
    versions="$versions $(dpkg-query -W -f='${source:Package}=${source:Version}' "$p")"
done
# shellcheck disable=SC2086
apt-get -qq $apt source $versions >/dev/null

cflags="-O2 -fPIC -fvisibility=hidden"

# zlib and libpng: plain C, compiled as they stand.
(cd zlib-*/ && gcc $cflags -c adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c \
    infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c && ar rcs "$prefix/lib/libz.a" ./*.o)
(cd libpng1.6-*/ && cp scripts/pnglibconf.h.prebuilt pnglibconf.h \
    && gcc $cflags -I. -c png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c \
        pngset.c pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c \
    && ar rcs "$prefix/lib/libpng16.a" ./*.o)

# libjpeg-turbo and FreeType through their CMake builds.
(cd libjpeg-turbo-*/ && mkdir -p pic && cd pic \
    && cmake .. -G Ninja -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
        -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_C_FLAGS="-fvisibility=hidden" >/dev/null \
    && ninja jpeg-static >/dev/null && cp libjpeg.a "$prefix/lib/libjpeg.a")
(cd freetype-*/ && mkdir -p pic && cd pic \
    && cmake .. -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
        -DCMAKE_C_FLAGS="-fvisibility=hidden" \
        -DFT_WITH_ZLIB=ON -DFT_WITH_PNG=ON -DFT_WITH_BROTLI=ON -DFT_WITH_BZIP2=OFF -DFT_WITH_HARFBUZZ=OFF \
        -DCMAKE_DISABLE_FIND_PACKAGE_BZip2=TRUE -DCMAKE_DISABLE_FIND_PACKAGE_HarfBuzz=TRUE -Wno-dev >/dev/null \
    && ninja freetype >/dev/null && cp libfreetype.a "$prefix/lib/libfreetype.a")

cd /
rm -rf "$work"
echo "$versions" >"$prefix/.complete"
