#!/usr/bin/env bash
# Mends the Turtle that JUCE's LV2 helper writes, so that the bundle passes
# the format's own validator (lv2_validate):
#   ui.ttl        ui:noUserResize is a feature, not extension data, and
#                 opts:interface is extension data, not a feature: each is
#                 dropped from the list where it does not belong (it stays
#                 in the other);
#   dsp.ttl       the plug-in is also a doap:Project, the class that its
#                 doap:maintainer and doap:release belong to;
#   manifest.ttl  the property that the default preset's state uses
#                 (<uri:Program>) is declared, with a label.
# Running it again changes nothing. It fails when the files do not look as
# expected, so a new JUCE cannot slip past it.
#
# Usage: tidy_lv2_metadata.sh <Pellum.lv2 folder> <plug-in URI>
set -euo pipefail

if (($# != 2)); then
    echo "usage: $0 <Pellum.lv2 folder> <plug-in URI>" >&2
    exit 2
fi

bundle="$1"
uri="$2"
export LC_ALL=C

die() { echo "tidy_lv2_metadata: $*" >&2; exit 1; }

# Drops an object from one predicate's list in a Turtle file written one
# object per line ("\t\tobject ," ... "\t\tobject ;"), ending the list
# properly when it was the last.
drop_object()
{
    local file="$1" predicate="$2" object="$3"
    awk -v predicate="$predicate" -v object="$object" '
        { line[NR] = $0 }
        END {
            current = ""
            for (i = 1; i <= NR; i++) {
                if (line[i] ~ /^\t[^\t]/) { split(line[i], f, /[ \t]+/); current = f[2] }
                if (current == predicate && line[i] ~ "^\t\t" object " [,;]$") {
                    if (line[i] ~ /;$/) {
                        # It ended the list: the object before it does now.
                        for (j = keep; j > 0 && out[j] !~ /^\t\t.* ,$/; j--) {}
                        if (j == 0) { print "cannot drop the only object" > "/dev/stderr"; exit 1 }
                        sub(/ ,$/, " ;", out[j])
                    }
                    continue
                }
                out[++keep] = line[i]
            }
            for (i = 1; i <= keep; i++) print out[i]
        }' "$file" > "$file.tidy"
    mv "$file.tidy" "$file"
}

ui="$bundle/ui.ttl"
dsp="$bundle/dsp.ttl"
manifest="$bundle/manifest.ttl"
for f in "$ui" "$dsp" "$manifest"; do
    [[ -f "$f" ]] || die "no $f"
done

grep -q '^	lv2:extensionData$' "$ui" && grep -q '^	lv2:optionalFeature$' "$ui" ||
    die "$ui has no extension data or optional feature list"
drop_object "$ui" lv2:extensionData ui:noUserResize
drop_object "$ui" lv2:optionalFeature opts:interface

# The plug-in's own block runs from its URI to the first statement's end.
if ! grep -q '^	a lv2:Plugin , doap:Project ;$' "$dsp"; then
    awk -v subject="<$uri>" '
        $0 == subject { inside = 1 }
        inside && $0 == "\ta lv2:Plugin ;" { $0 = "\ta lv2:Plugin , doap:Project ;"; done = 1 }
        inside && / \.$/ { inside = 0 }
        { print }
        END { if (! done) exit 1 }' "$dsp" > "$dsp.tidy" || die "$dsp: no '<$uri>' typed lv2:Plugin"
    mv "$dsp.tidy" "$dsp"
fi

grep -qF "<$uri:Program>" "$manifest" || die "$manifest has no <$uri:Program>"
if ! grep -qF "<$uri:Program> a rdf:Property" "$manifest"; then
    {
        echo "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> ."
        cat "$manifest"
        printf '\n<%s:Program> a rdf:Property ;\n\trdfs:label "Program" ;\n\trdfs:comment "The program that a preset selects." ;\n\trdfs:range xsd:int .\n' "$uri"
    } > "$manifest.tidy"
    mv "$manifest.tidy" "$manifest"
fi
