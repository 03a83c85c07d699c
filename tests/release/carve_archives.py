#!/usr/bin/env python3
"""carve_archives.py INSTALLER OUTDIR

Writes the plug-in archives that INSTALLER carries, byte for byte, as
OUTDIR/vst3.zip, clap.zip and lv2.zip: each zip is found by its end record,
cut out whole and named by the bundle it holds. Exits 1 unless all three
are found, once each."""

import io
import os
import struct
import sys
import zipfile

EXTENSIONS = {".vst3": "vst3.zip", ".clap": "clap.zip", ".lv2": "lv2.zip"}


def main():
    installer, outdir = sys.argv[1], sys.argv[2]
    data = open(installer, "rb").read()
    found = {}
    at = data.find(b"PK\x05\x06")
    while at >= 0:
        if at + 22 <= len(data):
            size, offset, comment = struct.unpack_from("<IIH", data, at + 12)
            start = at - size - offset
            if start >= 0 and data[start:start + 4] == b"PK\x03\x04":
                blob = data[start:at + 22 + comment]
                try:
                    with zipfile.ZipFile(io.BytesIO(blob)) as z:
                        tops = {n.split("/")[0] for n in z.namelist()}
                        if z.testzip() is None and len(tops) == 1:
                            top = tops.pop()
                            name = EXTENSIONS.get(os.path.splitext(top)[1])
                            if name is not None:
                                if name in found:
                                    sys.exit(f"carve: two archives hold a {top}")
                                found[name] = blob
                except zipfile.BadZipFile:
                    pass
        at = data.find(b"PK\x05\x06", at + 4)
    missing = sorted(set(EXTENSIONS.values()) - set(found))
    if missing:
        sys.exit(f"carve: {installer} carries no {', '.join(missing)}")
    for name, blob in found.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(blob)
    print(f"carve: {len(found)} archives from {installer}")


main()
