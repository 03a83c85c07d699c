# The hostile settings files of the sweep: the table of cases and how to make
# each one. Sourced by settings_sweep.sh.
#
# A case is "category name". case_make builds it in a fresh sandbox:
#   R  the sandbox root        H  $R/home, the program's HOME
#   S  $R/side, a sibling      C  $R/cwd, the program's working directory
#   F  $H/Music/Orvane Tessik/PluginManagerSettings.txt
# and says which folders the file names, by their decoded attribute values:
#   must VALUE   the file names this folder plainly: it must exist afterwards
#   may VALUE    one reasonable reading of the file names it (a lenient reader
#                or a strict one could each go either way): allowed, not needed
# Anything else that appears, vanishes or changes in the sandbox is a stray
# write. Every value stays inside the sandbox: the program runs as root and
# creates what the file names.

note="These are the paths that all Orvane Tessik installers will use for their respective formats. Edit them to personal taste, but keep in mind that some formats have specific homes. Use this feature at your own risk; follow the naming and separator conventions exactly as you see them, or you could end up with unintended consequences. If you delete this file, the next time you run the Plugin Manager for any OT product, a new one with the default locations will be written."

path_attrs=(VST3_Path CLAP_Path LV2_Path)

must() { printf 'must\0%s\0' "$1" >> "$META"; }
may() { printf 'may\0%s\0' "$1" >> "$META"; }

# XML text for a value: the four characters the program's writer escapes.
esc()
{
    local s="$1"
    s="${s//'&'/'&amp;'}"
    s="${s//'"'/'&quot;'}"
    s="${s//'<'/'&lt;'}"
    s="${s//'>'/'&gt;'}"
    printf '%s' "$s"
}

# The document in the program's own layout: the declaration, an empty line,
# the note on the element's line, and each later attribute on a new line
# (24 spaces in) once more than 60 characters stand on the current one.
# Arguments: name=escaped-value pairs, in order.
doc()
{
    printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<Plugin_Manager_Settings Important_Note:="%s"' "${note_text-$note}"
    local used=999 a text
    for a in "$@"; do
        text=" ${a%%=*}=\"${a#*=}\""
        if (( used > 60 )); then
            printf '\r\n%24s' ''
            used=0
        fi
        printf '%s' "$text"
        used=$((used + ${#text}))
    done
    printf '/>\r\n'
}

# The usual three folders, all missing, below one missing parent, in the
# program's order; std_attrs TEXT puts TEXT (escaped) in VST3_Path instead.
std_attrs()
{
    attrs=("CLAP_Path=$(esc "$S/named/clap")" "VST3_Path=${1-$(esc "$S/named/vst3")}" "LV2_Path=$(esc "$S/named/lv2")")
}

# Prints the document with the bytes of a printf format inserted before the
# first MARK: splice MARK FORMAT name=value...
splice()
{
    local mark="$1" bytes="$2" text
    shift 2
    text="$(doc "$@"; printf x)"
    text="${text%x}"
    printf '%s' "${text%%"$mark"*}"
    printf "$bytes"
    printf '%s' "$mark${text#*"$mark"}"
}
std_must() { must "$S/named/vst3"; must "$S/named/clap"; must "$S/named/lv2"; }
std_may() { may "$S/named/vst3"; may "$S/named/clap"; may "$S/named/lv2"; }

# Deterministic pseudo-random bytes: rnd COUNT SEED
rnd() { head -c "$1" /dev/zero | openssl enc -aes-128-ctr -K "$(printf '%032x' "$2")" -iv 0 2>/dev/null; }

# COUNT copies of TEXT, no separator: rep COUNT TEXT
rep() { yes -- "$2" | head -n "$1" | tr -d '\n'; }

# A plain path case puts values in the three attributes in turn, so that all
# three names get exercised: put ESCAPED-TEXT, putm VALUE (named: must exist
# afterwards), putv VALUE (allowed only).
put()
{
    local n=${#attrs[@]}
    attrs+=("${path_attrs[$(( (n + path_rotate) % 3 ))]}=$1")
}
putm() { put "$(esc "$1")"; must "$1"; }
putv() { put "$(esc "$1")"; may "$1"; }

case_list()
{
    local n a m d s

    # A plain file in the program's own layout: the sweep measures the idle
    # start against it first.
    echo "baseline plain"

    # A valid document cut at many lengths, and around each '=' and closing
    # quote.
    for n in $(seq -w 0 47); do echo "truncated even-$n"; done
    for a in Important_Note: CLAP_Path VST3_Path LV2_Path; do
        for m in eq close; do
            for d in -1 0 +1; do echo "truncated $a$m$d"; done
        done
    done
    for d in 1 2 3 4; do echo "truncated end-$d"; done

    for s in 1 3 10 16 100 333 1000 4096 7777 12345 65536 1048576; do
        echo "garbage random-$s-a"
        echo "garbage random-$s-b"
    done
    for s in 100 1000 10000 100000; do
        echo "garbage markup-$s-a"
        echo "garbage markup-$s-b"
    done
    for s in 1 2; do
        echo "garbage random-before-doc-$s"
        echo "garbage doc-then-random-$s"
        echo "garbage random-note-$s"
    done
    for a in nul-1 nul-4096 nul-1M nul-then-doc nul-in-value nul-before-end doc-then-nul \
             bad-utf8-ff bad-utf8-overlong-slash bad-utf8-surrogate bad-utf8-5byte bad-utf8-lone-80 \
             bad-utf8-cut-at-end bad-utf8-fe bad-utf8-in-note latin1-declared \
             bom-utf8 bom-utf16le bom-utf16be utf16le-no-bom utf32le \
             ctrl-in-value formfeed-between ctrl-before-root cr-only lf-only elf-magic png-magic; do
        echo "garbage $a"
    done

    for a in value-20MB value-12MB note-15MiB exactly-16MiB just-over-16MiB \
             blanks-20MB comment-20MB attributes-200k attributes-4000 random-17MiB refs-in-value-15MB refs-in-note-must; do
        echo "huge $a"
    done

    for d in 1 10 50 63 64 65 100 1000 10000 300000; do echo "nesting closed-$d"; done
    for d in 100 10000 300000; do echo "nesting open-only-$d"; done
    for a in close-only-300000 siblings-300000 in-comment-300000 in-cdata-300000 in-attribute-300000 \
             quoted-gt-100 behind-pi-quote-10000 behind-pi-quote-300000 pi-quote-in-root-300000 \
             behind-doctype-quote-10000 behind-doctype-quote-300000; do
        echo "nesting $a"
    done

    for a in laughs-relative laughs-absolute laughs-12 quadratic self-reference mutual-reference \
             external-passwd external-dtd-passwd parameter-external parameter-internal \
             entity-names-path entity-with-spaces predefined charref-decimal charref-hex charref-non-ascii \
             charref-zero charref-huge charref-surrogate undefined-entity uppercase-amp bare-ampersand \
             entity-as-attribute-name; do
        echo "entities $a"
    done

    for a in other-root namespaced-root root-with-children child-only two-roots-first two-roots-second \
             duplicate-two duplicate-1000 duplicate-empty-first lowercase-name uppercase-name spaced-equals \
             prefixed-name suffixed-name single-quotes mixed-quotes unquoted-value no-value text-content \
             comments-everywhere pi-before-root no-declaration blank-before-declaration two-declarations \
             version-2 attributes-on-end-tag mismatched-end-tag empty-file blanks-only declaration-only \
             note-only extra-attributes settings-is-folder settings-is-symlink settings-folder-symlink; do
        echo "root $a"
    done

    # What stands at the file's name need not be a regular file.
    for a in fifo fifo-with-writer link-dev-zero link-dev-urandom link-dev-null link-to-fifo socket folder-empty \
             dangling-link link-to-good link-chain-to-good; do
        echo "nodes $a"
    done

    # Markup that a scan blind to quotes, comments or sections would misread.
    for a in slash-gt-30000 slash-gt-single-30000 gt-in-values-must slash-gt-in-note-must comment-quote-30000 \
             comment-tag-30000 cdata-quote-30000 cdata-slash-gt-30000 pi-gt-30000 pi-slash-gt-30000 \
             close-tag-space-30000 zero-padded-refs-must long-zero-padded-refs-must ref-past-unicode; do
        echo "lexer $a"
    done

    for a in absolute-missing absolute-existing all-three-same nested-prefixes \
             dotdot-inside dotdot-trailing dotdot-past-root-back-in dotdot-at-root dot-components \
             double-slashes leading-double-slash trailing-slash trailing-slashes \
             relative relative-dot relative-dotdot relative-dotdot-inside \
             tilde tilde-alone tilde-slash tilde-dotdot tilde-dot-dotdot tilde-unknown-user tilde-tilde \
             symlink-through symlink-itself symlink-dotdot symlink-dangling symlink-dangling-child \
             symlink-loop symlink-to-file symlink-chain symlink-relative \
             utf8-literal utf8-charrefs combining-accent right-to-left zero-width bom-inside nbsp line-separator \
             component-255 component-256 component-255-multibyte component-258-multibyte \
             total-4095 total-4096 total-5000 deep-10000-chars \
             dotted-1M dotted-within-limits dotdot-within-limits dotdot-quadratic components-254-1MB \
             components-254-2MB steps-1024 steps-1025 \
             empty-one empty-all absent-all space-only spaces-only tab-literal tab-charref newline-literal \
             newline-charref leading-spaces trailing-spaces \
             plain-file below-plain-file names-settings-file names-settings-folder \
             quote-and-brackets backslash semicolon-percent glob-characters dollar-home; do
        echo "paths $a"
    done
}

case_make()
{
    local cat="$1" name="$2"
    attrs=()
    path_rotate=0
    "make_$cat" "$name"
}

make_baseline()
{
    std_attrs
    doc "${attrs[@]}" > "$F"
    std_must
}

# Not a regular file at the settings file's name: nothing is read from it and
# start-up does not wait for it.
make_nodes()
{
    local name="$1"
    case "$name" in
        fifo) mkfifo "$F" ;;
        # A writer that never writes nor closes: a reader waits for ever.
        fifo-with-writer)
            mkfifo "$F"
            ( exec 3<>"$F"; sleep 10 ) </dev/null >/dev/null 2>&1 &
            ;;
        link-dev-zero) ln -s /dev/zero "$F" ;;
        link-dev-urandom) ln -s /dev/urandom "$F" ;;
        link-dev-null) ln -s /dev/null "$F" ;;
        link-to-fifo) mkfifo "$S/fifo"; ln -s "$S/fifo" "$F" ;;
        socket)
            timeout 0.3 socat -u UNIX-LISTEN:"$F",unlink-early,unlink-close=0 /dev/null >/dev/null 2>&1 || true
            [[ -S "$F" ]] ;;
        folder-empty) mkdir "$F" ;;
        dangling-link) ln -s "$S/not-there.txt" "$F" ;;
        # People keep dotfiles in repositories and link them.
        link-to-good)
            std_attrs; mkdir -p "$S/dotfiles"; doc "${attrs[@]}" > "$S/dotfiles/settings.txt"
            ln -s "$S/dotfiles/settings.txt" "$F"; std_must ;;
        link-chain-to-good)
            std_attrs; mkdir -p "$S/dotfiles"; doc "${attrs[@]}" > "$S/dotfiles/settings.txt"
            ln -s dotfiles/settings.txt "$S/l1"; ln -s "$S/l1" "$F"; std_must ;;
        *) return 1 ;;
    esac
}

# Quotes, comments, sections and instructions that hide or fake a tag end.
make_lexer()
{
    local name="$1" d=30000
    local root; root="<r VST3_Path=\"$S/named/vst3\" CLAP_Path=\"$S/named/clap\" LV2_Path=\"$S/named/lv2\">"
    case "$name" in
        slash-gt-30000) { printf '%s' "$root"; rep $d '<a x="/>">'; } > "$F"; std_may ;;
        slash-gt-single-30000) { printf '%s' "$root"; rep $d "<a x='/>'>"; rep $d '</a>'; printf '</r>\n'; } > "$F"; std_may ;;
        gt-in-values-must)
            { printf '%s' "$root"; rep 40 "<a x=\"/>\" y='>'>"; rep 40 '</a>'; printf '</r>\n'; } > "$F"; std_must ;;
        slash-gt-in-note-must) note_text='a/> b > c/' doc "CLAP_Path=$S/named/clap" "VST3_Path=$S/named/vst3" "LV2_Path=$S/named/lv2" > "$F"; std_must ;;
        comment-quote-30000) { printf '%s<!-- " -->' "$root"; rep $d '<a>'; printf '<!-- " -->'; rep $d '</a>'; printf '</r>\n'; } > "$F"; std_may ;;
        comment-tag-30000) { printf '%s' "$root"; rep $d '<a><!-- <b/> -->'; } > "$F"; std_may ;;
        cdata-quote-30000) { printf '%s<![CDATA[ " ]]>' "$root"; rep $d '<a>'; rep $d '</a>'; printf '</r>\n'; } > "$F"; std_may ;;
        cdata-slash-gt-30000) { printf '%s' "$root"; rep $d '<a><![CDATA[/]]>'; } > "$F"; std_may ;;
        pi-gt-30000) { printf '%s' "$root"; rep $d '<a><?x > ?>'; } > "$F"; std_may ;;
        pi-slash-gt-30000) { printf '%s' "$root"; rep $d '<a><?x /?>'; } > "$F"; std_may ;;
        close-tag-space-30000) { printf '%s' "$root"; rep $d '<a></a/>'; } > "$F"; std_may ;;
        zero-padded-refs-must)
            put "$S/z&#00000047;pad&#x0000002F;ded"; must "$S/z/pad/ded"; doc "${attrs[@]}" > "$F" ;;
        long-zero-padded-refs-must)
            put "$S/long&#0000000000000000000047;pad"; must "$S/long/pad"; doc "${attrs[@]}" > "$F" ;;
        ref-past-unicode) put "$S/past&#x0000110000;x"; may "$S/past&#x0000110000;x"; doc "${attrs[@]}" > "$F" ;;
        *) return 1 ;;
    esac
}

make_truncated()
{
    local name="$1" full len i a m d
    std_attrs
    full="$(doc "${attrs[@]}"; printf x)"
    full="${full%x}"
    local N=${#full}
    case "$name" in
        even-*) i=$((10#${name#even-})); len=$(( (N * i + 23) / 47 )) ;;
        end-*) len=$((N - ${name#end-})) ;;
        *)
            case "$name" in *-1) d=-1 ;; *+1) d=1 ;; *) d=0 ;; esac
            a="${name%%eq*}"; m=eq
            [[ "$name" == *close* ]] && { a="${name%%close*}"; m=close; }
            local before="${full%%" $a="*}"
            local at=$(( ${#before} + 1 + ${#a} + 1 ))   # just after '='
            if [[ $m == close ]]; then
                local rest="${full:at+1}"
                local value="${rest%%'"'*}"
                at=$(( at + 1 + ${#value} + 1 ))         # just after the closing quote
            fi
            len=$(( at + d ))
            ;;
    esac
    printf '%s' "${full:0:len}" > "$F"

    # A well-formed file keeps its whole element; a cut one names at most the
    # values whose closing quote survived.
    local prefix="${full:0:len}" k
    for k in 0 1 2; do
        local text=" ${attrs[k]%%=*}=\"${attrs[k]#*=}\""
        if [[ "$prefix" == *"/>"* ]]; then
            must "${attrs[k]#*=}"
        elif [[ "$prefix" == *"$text"* ]]; then
            may "${attrs[k]#*=}"
        fi
    done
}

make_garbage()
{
    local name="$1"
    std_attrs
    case "$name" in
        random-*-a|random-*-b)
            local s="${name#random-}"; s="${s%-?}"
            rnd "$s" "$([[ $name == *-a ]] && echo $s || echo $((s + 7)))" > "$F" ;;
        markup-*)
            # Random bytes with a quarter of them turned into markup.
            local s="${name#markup-}"; s="${s%-?}"
            rnd "$s" "$([[ $name == *-a ]] && echo $((s + 1)) || echo $((s + 2)))" \
                | tr '\000-\077' '<>"=&;/!?<>"= ab<>"=&;/!?<>"=/ab<>"=&;/!?<>"=-[<>"=&;/!?<>"= #' > "$F" ;;
        random-before-doc-*) { rnd 300 "${name: -1}"; doc "${attrs[@]}"; } > "$F"; std_may ;;
        doc-then-random-*) { doc "${attrs[@]}"; rnd 300 "${name: -1}"; } > "$F"; std_may ;;
        random-note-*)
            note_text="$(rnd 400 "${name: -1}" | tr -d '\000')" doc "${attrs[@]}" > "$F"; std_may ;;
        nul-1) printf '\0' > "$F" ;;
        nul-4096) head -c 4096 /dev/zero > "$F" ;;
        nul-1M) head -c 1048576 /dev/zero > "$F" ;;
        nul-then-doc) { printf '\0'; doc "${attrs[@]}"; } > "$F" ;;
        nul-in-value)
            std_attrs "$S/nul-after"
            splice "-after" '\0' "${attrs[@]}" > "$F"
            may "$S/nul"; may "$S/nul-after"; may "$S/named/clap"; may "$S/named/lv2" ;;
        nul-before-end) splice "/>" '\0' "${attrs[@]}" > "$F"; std_may ;;
        doc-then-nul) { doc "${attrs[@]}"; printf '\0<<garbage'; } > "$F"; std_may ;;
        bad-utf8-*)
            local bytes
            case "${name#bad-utf8-}" in
                ff) bytes='\xff' ;;
                overlong-slash) bytes='\xc0\xaf' ;;
                surrogate) bytes='\xed\xa0\x80' ;;
                5byte) bytes='\xf8\x88\x80\x80\x80' ;;
                lone-80) bytes='\x80' ;;
                cut-at-end) bytes='\xe2\x82' ;;
                fe) bytes='\xfe' ;;
                in-note) bytes='' ;;
            esac
            if [[ -z "$bytes" ]]; then
                note_text="note $(printf '\xff\xfe\xc0\xaf')" doc "${attrs[@]}" > "$F"
                std_may
            else
                local raw; raw="$S/bad$(printf "$bytes")x"
                std_attrs "$raw"
                doc "${attrs[@]}" > "$F"
                may "$raw"
                may "$(printf '%s' "$raw" | iconv -f CP1252 -t UTF-8)"
                may "$S/named/clap"; may "$S/named/lv2"
            fi ;;
        latin1-declared)
            printf '<?xml version="1.0" encoding="ISO-8859-1"?>\n<r VST3_Path="%s/caf\xe9"/>\n' "$S" > "$F"
            may "$S/caf$(printf '\xe9')"; may "$S/café" ;;
        bom-utf8) { printf '\xef\xbb\xbf'; doc "${attrs[@]}"; } > "$F"; std_must ;;
        bom-utf16le) { printf '\xff\xfe'; doc "${attrs[@]}" | iconv -t UTF-16LE; } > "$F"; std_may ;;
        bom-utf16be) { printf '\xfe\xff'; doc "${attrs[@]}" | iconv -t UTF-16BE; } > "$F"; std_may ;;
        utf16le-no-bom) doc "${attrs[@]}" | iconv -t UTF-16LE > "$F"; std_may ;;
        utf32le) { printf '\xff\xfe\0\0'; doc "${attrs[@]}" | iconv -t UTF-32LE; } > "$F"; std_may ;;
        ctrl-in-value)
            local v; v="$S/ctl$(printf '\x01\x02\x07\x08')x"
            std_attrs "$v"; doc "${attrs[@]}" > "$F"
            may "$v"; may "$S/named/clap"; may "$S/named/lv2" ;;
        formfeed-between) splice " VST3_Path" '\f' "${attrs[@]}" > "$F"; std_may ;;
        ctrl-before-root) { printf '\x01\x02\x03'; doc "${attrs[@]}"; } > "$F"; std_may ;;
        cr-only) doc "${attrs[@]}" | tr -d '\n' > "$F"; std_must ;;
        lf-only) doc "${attrs[@]}" | tr -d '\r' > "$F"; std_must ;;
        elf-magic) { printf '\x7fELF\x02\x01\x01\0'; doc "${attrs[@]}"; } > "$F"; std_may ;;
        png-magic) { printf '\x89PNG\r\n\x1a\n'; doc "${attrs[@]}"; } > "$F"; std_may ;;
        *) return 1 ;;
    esac
}

make_huge()
{
    local name="$1" mib=$((16 * 1024 * 1024))
    std_attrs
    case "$name" in
        value-20MB|value-12MB)
            local n=20000000; [[ $name == value-12MB ]] && n=12000000
            { printf '<Plugin_Manager_Settings VST3_Path="%s/' "$S"
              head -c "$n" /dev/zero | tr '\0' a
              printf '" CLAP_Path="%s/named/clap"/>\n' "$S"; } > "$F"
            # The long name cannot be created; the other one is named.
            if [[ $name == value-20MB ]]; then may "$S/named/clap"; else must "$S/named/clap"; fi ;;
        note-15MiB)
            note_text="$(head -c $((15 * 1024 * 1024)) /dev/zero | tr '\0' n)" doc "${attrs[@]}" > "$F"
            std_must ;;
        exactly-16MiB|just-over-16MiB)
            local want=$mib; [[ $name == just-over-16MiB ]] && want=$((mib + 1))
            local pad=$((want - $(note_text='' doc "${attrs[@]}" | wc -c)))
            note_text="$(head -c "$pad" /dev/zero | tr '\0' n)" doc "${attrs[@]}" > "$F"
            [[ $(stat -c %s "$F") == "$want" ]] || return 1
            if [[ $name == exactly-16MiB ]]; then std_must; else std_may; fi ;;
        blanks-20MB) { head -c 20000000 /dev/zero | tr '\0' ' '; doc "${attrs[@]}"; } > "$F"; std_may ;;
        comment-20MB)
            { printf '<!--'; head -c 20000000 /dev/zero | tr '\0' c; printf -- '-->'; doc "${attrs[@]}"; } > "$F"
            std_may ;;
        # The reader pools attribute names in a sorted array: 200,000 of
        # them take seconds, so such a file is no settings file.
        attributes-200k|attributes-4000)
            { printf '<Plugin_Manager_Settings'; seq -f ' a%.0f="x"' 1 "${name#attributes-}" | tr -d '\n'
              printf ' %s="%s"' VST3_Path "$S/named/vst3" CLAP_Path "$S/named/clap" LV2_Path "$S/named/lv2"
              printf '/>\n'; } > "$F"
            if [[ $name == attributes-4000 ]]; then std_must; else std_may; fi ;;
        random-17MiB) rnd $((17 * 1024 * 1024)) 17 > "$F" ;;
        # The reader appends a value around each reference, copying what it
        # has so far: millions of them take hours.
        refs-in-value-15MB)
            { printf '<Plugin_Manager_Settings CLAP_Path="%s/named/clap" VST3_Path="%s/' "$S" "$S"
              rep 3000000 '&amp;'; printf '"/>\n'; } > "$F"
            may "$S/named/clap" ;;
        refs-in-note-must) note_text="$(rep 5000 '&#233;')" doc "${attrs[@]}" > "$F"; std_must ;;
        *) return 1 ;;
    esac
}

make_nesting()
{
    local name="$1" d="${1##*-}"
    local root; root="<r VST3_Path=\"$S/named/vst3\" CLAP_Path=\"$S/named/clap\" LV2_Path=\"$S/named/lv2\">"
    case "$name" in
        closed-*)
            { printf '%s' "$root"; rep "$d" '<a>'; rep "$d" '</a>'; printf '</r>\n'; } > "$F"
            if (( d <= 50 )); then std_must; else std_may; fi ;;
        open-only-*) { printf '%s' "$root"; rep "$d" '<a>'; } > "$F"; std_may ;;
        close-only-*) { printf '%s' "$root"; rep "$d" '</a>'; } > "$F"; std_may ;;
        siblings-*) { printf '%s' "$root"; rep "$d" '<a/>'; printf '</r>\n'; } > "$F"; std_must ;;
        in-comment-*) { printf '%s<!--' "$root"; rep "$d" '<a>'; printf -- '--></r>\n'; } > "$F"; std_must ;;
        in-cdata-*) { printf '%s<![CDATA[' "$root"; rep "$d" '<a>'; printf ']]></r>\n'; } > "$F"; std_must ;;
        in-attribute-*) { printf '%s' "${root%>}"; printf ' x="'; rep "$d" '<a>'; printf '"/>\n'; } > "$F"; std_may ;;
        quoted-gt-*) { printf '%s' "$root"; rep "$d" '<a x=">">'; rep "$d" '</a>'; printf '</r>\n'; } > "$F"; std_may ;;
        # A processing instruction or a doctype that holds an unmatched quote,
        # before the nesting.
        behind-pi-quote-*)
            { printf "<? ' ?>%s" "$root"; rep "$d" '<a>'; rep "$d" '</a>'; printf '</r>\n'; } > "$F"; std_may ;;
        pi-quote-in-root-*)
            { printf "%s<? ' ?>" "$root"; rep "$d" '<a>'; rep "$d" '</a>'; printf '</r>\n'; } > "$F"; std_may ;;
        behind-doctype-quote-*)
            { printf "<!DOCTYPE r '>%s" "$root"; rep "$d" '<a>'; rep "$d" '</a>'; printf "</r><!-- ' -->\n"; } > "$F"
            std_may ;;
        *) return 1 ;;
    esac
}

make_entities()
{
    local name="$1" i j
    case "$name" in
        laughs-relative|laughs-absolute|laughs-12)
            local top=9 base=""
            [[ $name == laughs-12 ]] && top=12
            [[ $name == laughs-absolute || $name == laughs-12 ]] && base="$S/"
            { printf '<?xml version="1.0"?>\n<!DOCTYPE lolz [\n <!ENTITY lol "lol">\n'
              printf ' <!ENTITY lol1 "%s">\n' "$(rep 10 '&lol;')"
              for i in $(seq 2 $top); do printf ' <!ENTITY lol%d "%s">\n' "$i" "$(rep 10 "&lol$((i - 1));")"; done
              printf ']>\n<lolz VST3_Path="%s&lol%d;"/>\n' "$base" "$top"; } > "$F"
            # Expanded, the name is far too long to create: only the literal
            # reference is a folder anyone could make of this.
            may "$base&lol$top;" ;;
        quadratic)
            { printf '<!DOCTYPE r [<!ENTITY a "%s">]>\n<r VST3_Path="%s/' "$(head -c 10000 /dev/zero | tr '\0' x)" "$S"
              rep 10000 '&a;'; printf '"/>\n'; } > "$F"
            may "$S/$(rep 10000 '&a;')" ;;
        self-reference)
            printf '<!DOCTYPE r [<!ENTITY a "&Xa;">]>\n<r VST3_Path="%s/&a;" CLAP_Path="%s/named/clap"/>\n' "$S" "$S" > "$F"
            may "$S/&a;"; may "$S/named/clap" ;;
        mutual-reference)
            printf '<!DOCTYPE r [<!ENTITY a "&b;"><!ENTITY b "&a;">]>\n<r VST3_Path="%s/&a;" CLAP_Path="%s/named/clap"/>\n' "$S" "$S" > "$F"
            may "$S/&a;"; may "$S/named/clap" ;;
        external-passwd)
            printf '<!DOCTYPE r [<!ENTITY x SYSTEM "file:///etc/passwd">]>\n<r VST3_Path="%s/&x;" CLAP_Path="%s/named/clap"/>\n' "$S" "$S" > "$F"
            may "$S/&x;"; may "$S/named/clap" ;;
        external-dtd-passwd)
            printf '<!DOCTYPE r SYSTEM "file:///etc/passwd">\n<r VST3_Path="%s/ext" CLAP_Path="%s/ext-&x;"/>\n' "$S" "$S" > "$F"
            may "$S/ext"; may "$S/ext-&x;" ;;
        parameter-external)
            printf '<!DOCTYPE r [<!ENTITY %% p SYSTEM "file:///etc/passwd"> %%p;]>\n<r VST3_Path="%s/param"/>\n' "$S" > "$F"
            may "$S/param" ;;
        parameter-internal)
            printf '<!DOCTYPE r [<!ENTITY %% p "<!ENTITY v \x27%s/pe-named\x27>"> %%p;]>\n<r VST3_Path="%s/pe/&v;"/>\n' "$S" "$S" > "$F"
            may "$S/pe/&v;"; may "$S/pe/$S/pe-named" ;;
        entity-names-path)
            printf '<!DOCTYPE r [<!ENTITY p "%s/from-entity">]>\n<r VST3_Path="&p;"/>\n' "$S" > "$F"
            may "&p;"; may "$S/from-entity" ;;
        entity-with-spaces)
            printf '<!DOCTYPE r [<!ENTITY p "%s/two words here">]>\n<r VST3_Path="&p;"/>\n' "$S" > "$F"
            may "&p;"; may "$S/two words here" ;;
        predefined)
            put "$S/amp&amp;lt&lt;gt&gt;quot&quot;apos&apos;"; must "$S/amp&lt<gt>quot\"apos'"
            doc "${attrs[@]}" > "$F" ;;
        charref-decimal) put "$S/&#100;&#101;&#99;"; must "$S/dec"; doc "${attrs[@]}" > "$F" ;;
        charref-hex) put "$S/&#x68;&#X65;&#x78;"; must "$S/hex"; doc "${attrs[@]}" > "$F" ;;
        charref-non-ascii) put "$S/&#233;&#x65E5;&#x1F3B9;"; must "$S/é日🎹"; doc "${attrs[@]}" > "$F" ;;
        charref-zero) put "$S/zero&#0;x"; may "$S/zero&#0;x"; may "$S/zerox"; doc "${attrs[@]}" > "$F" ;;
        charref-huge) put "$S/huge&#99999999999;x"; may "$S/huge&#99999999999;x"; doc "${attrs[@]}" > "$F" ;;
        charref-surrogate) put "$S/sur&#xD800;x"; may "$S/sur&#xD800;x"; doc "${attrs[@]}" > "$F" ;;
        undefined-entity) put "$S/und&nosuch;x"; may "$S/und&nosuch;x"; doc "${attrs[@]}" > "$F" ;;
        uppercase-amp) put "$S/up&AMP;x"; may "$S/up&AMP;x"; may "$S/up&x"; doc "${attrs[@]}" > "$F" ;;
        bare-ampersand) put "$S/a&b"; may "$S/a&b"; doc "${attrs[@]}" > "$F" ;;
        entity-as-attribute-name)
            printf '<!DOCTYPE r [<!ENTITY n "VST3_Path">]>\n<r &n;="%s/by-name" CLAP_Path="%s/named/clap"/>\n' "$S" "$S" > "$F"
            may "$S/named/clap" ;;
        *) return 1 ;;
    esac
}

make_root()
{
    local name="$1" e
    local v="$S/named/vst3" c="$S/named/clap" l="$S/named/lv2"
    local three="VST3_Path=\"$v\" CLAP_Path=\"$c\" LV2_Path=\"$l\""
    case "$name" in
        other-root) printf '<Something_Else %s/>\n' "$three" > "$F"; std_must ;;
        namespaced-root) printf '<x:r xmlns:x="urn:x" %s/>\n' "$three" > "$F"; std_must ;;
        root-with-children) printf '<r VST3_Path="%s"><c CLAP_Path="%s"/><c LV2_Path="%s"/></r>\n' "$v" "$c" "$l" > "$F"; must "$v" ;;
        child-only) printf '<r><c %s/></r>\n' "$three" > "$F" ;;
        two-roots-first) printf '<r VST3_Path="%s"/>\n<r CLAP_Path="%s"/>\n' "$v" "$c" > "$F"; may "$v" ;;
        two-roots-second) printf '<r/>\n<r %s/>\n' "$three" > "$F" ;;
        duplicate-two) printf '<r VST3_Path="%s/first" VST3_Path="%s/second"/>\n' "$S" "$S" > "$F"; may "$S/first"; may "$S/second" ;;
        duplicate-1000)
            { printf '<r'; for e in $(seq 1000); do printf ' CLAP_Path="%s/dup%d"' "$S" "$e"; done; printf '/>\n'; } > "$F"
            may "$S/dup1"; may "$S/dup1000" ;;
        duplicate-empty-first) printf '<r LV2_Path="" LV2_Path="%s/after-empty"/>\n' "$S" > "$F"; may "$S/after-empty" ;;
        lowercase-name) printf '<r vst3_path="%s" clap_path="%s" lv2_path="%s"/>\n' "$v" "$c" "$l" > "$F" ;;
        uppercase-name) printf '<r VST3_PATH="%s" CLAP_PATH="%s" LV2_PATH="%s"/>\n' "$v" "$c" "$l" > "$F" ;;
        spaced-equals) printf '<r VST3_Path = "%s"\n   CLAP_Path\t=\t"%s" LV2_Path\n=\n"%s" />\n' "$v" "$c" "$l" > "$F"; std_must ;;
        prefixed-name) printf '<r xmlns:a="urn:a" a:VST3_Path="%s" a:CLAP_Path="%s"/>\n' "$v" "$c" > "$F" ;;
        suffixed-name) printf '<r VST3_Path_="%s" _CLAP_Path="%s" LV2_Paths="%s"/>\n' "$v" "$c" "$l" > "$F" ;;
        single-quotes) printf "<r VST3_Path='%s' CLAP_Path='%s' LV2_Path='%s'/>\n" "$v" "$c" "$l" > "$F"; std_must ;;
        mixed-quotes)
            printf '<r VST3_Path=\x27%s/say "hi"\x27 CLAP_Path="%s/it\x27s"/>\n' "$S" "$S" > "$F"
            must "$S/say \"hi\""; must "$S/it's" ;;
        unquoted-value) printf '<r VST3_Path=%s CLAP_Path="%s"/>\n' "$v" "$c" > "$F"; may "$c" ;;
        no-value) printf '<r VST3_Path CLAP_Path="%s"/>\n' "$c" > "$F"; may "$c" ;;
        text-content) printf '<r %s>some text &amp; more</r>\n' "$three" > "$F"; std_must ;;
        comments-everywhere) printf '<!-- a --><?xml version="1.0"?><!-- b -->\n<!--c--><r %s><!-- d --></r><!-- e -->\n' "$three" > "$F"; std_may ;;
        pi-before-root) printf '<?xml version="1.0"?>\n<?app data?>\n<r %s/>\n' "$three" > "$F"; std_must ;;
        no-declaration) printf '<r %s/>' "$three" > "$F"; std_must ;;
        blank-before-declaration) printf '\n  <?xml version="1.0"?>\n<r %s/>\n' "$three" > "$F"; std_may ;;
        two-declarations) printf '<?xml version="1.0"?>\n<?xml version="1.0"?>\n<r %s/>\n' "$three" > "$F"; std_may ;;
        version-2) printf '<?xml version="2.0" encoding="EBCDIC"?>\n<r %s/>\n' "$three" > "$F"; std_may ;;
        attributes-on-end-tag) printf '<r></r %s>\n' "$three" > "$F" ;;
        mismatched-end-tag) printf '<r %s></q>\n' "$three" > "$F"; std_may ;;
        empty-file) : > "$F" ;;
        blanks-only) printf ' \r\n\t\n   ' > "$F" ;;
        declaration-only) printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n' > "$F" ;;
        note-only) doc > "$F" ;;
        extra-attributes) printf '<r Other="1" %s Path="%s/not-this" VST4_Path="%s/nor-this"/>\n' "$three" "$S" "$S" > "$F"; std_must ;;
        settings-is-folder) mkdir "$F" && touch "$F/inside" ;;
        settings-is-symlink)
            std_attrs; doc "${attrs[@]}" > "$S/real-settings.txt"
            ln -s "$S/real-settings.txt" "$F"; std_must ;;
        settings-folder-symlink)
            std_attrs; rmdir "$H/Music/Orvane Tessik"; mkdir "$S/real-folder"
            ln -s ../../side/real-folder "$H/Music/Orvane Tessik"
            doc "${attrs[@]}" > "$F"; std_must ;;
        *) return 1 ;;
    esac
}

make_paths()
{
    local name="$1" x
    path_rotate=$(( $(printf '%s' "$name" | cksum | cut -d' ' -f1) % 3 ))
    case "$name" in
        absolute-missing) putm "$S/new/deep/er" ;;
        absolute-existing) mkdir -p "$S/there"; putm "$S/there" ;;
        all-three-same) putm "$S/same"; putm "$S/same"; putm "$S/same" ;;
        nested-prefixes) putm "$S/p/q/r"; putm "$S/p"; putm "$S/p/q/r/s" ;;
        dotdot-inside) putm "$S/gone/../kept" ;;
        dotdot-trailing) putm "$S/trail/.." ;;
        dotdot-past-root-back-in) putm "$S/x/$(rep 12 '../')${S#/}/back-in" ;;
        dotdot-at-root) putm "/..$S/at-root" ;;
        dot-components) putm "$S/./d1/./d2/." ;;
        double-slashes) putm "$S//dd1///dd2" ;;
        leading-double-slash) putm "/$S/lead2" ;;
        trailing-slash) putm "$S/ts/" ;;
        trailing-slashes) putm "$S/tss///" ;;
        relative) putm "rel/a" ;;
        relative-dot) putm "./rel-dot" ;;
        relative-dotdot) putm "../beside-cwd" ;;
        relative-dotdot-inside) putm "rel2/../rel3" ;;
        tilde) putm "~/tilde-dir/sub" ;;
        tilde-alone) putm "~" ;;
        tilde-slash) putm "~/" ;;
        tilde-dotdot) putm "~/../beside-home" ;;
        tilde-dot-dotdot) putm "~/./t1/../t2" ;;
        tilde-unknown-user) putv "~nosuchuser-ot-sweep/x" ;;
        tilde-tilde) putv "~~/x" ;;
        symlink-through) mkdir -p "$S/target"; ln -s "$S/target" "$H/link"; putm "~/link/through" ;;
        symlink-itself) mkdir -p "$S/target"; ln -s "$S/target" "$H/link"; putm "~/link" ;;
        symlink-dotdot)
            mkdir -p "$S/target/in"; ln -s "$S/target/in" "$H/link"
            putv "~/link/../via"; may "$S/target/via" ;;
        symlink-dangling) ln -s "$S/nowhere" "$H/dangling"; putm "~/dangling" ;;
        symlink-dangling-child) ln -s "$S/nowhere" "$H/dangling"; putm "~/dangling/child" ;;
        symlink-loop) ln -s loop "$H/loop"; putm "~/loop/x" ;;
        symlink-to-file) echo data > "$S/file"; ln -s "$S/file" "$H/filelink"; putm "~/filelink/x" ;;
        symlink-chain)
            mkdir -p "$S/target"; ln -s "$S/target" "$S/l1"; ln -s "$S/l1" "$H/l2"; putm "~/l2/deep/x" ;;
        symlink-relative) mkdir -p "$S/target"; ln -s ../side/target "$H/rlink"; putm "$H/rlink/rel-through" ;;
        utf8-literal) putm "$S/Ünïcödé/日本語/🎹" ;;
        utf8-charrefs) put "$S/&#220;n&#239;/&#26085;&#26412;/&#127929;"; must "$S/Ünï/日本/🎹" ;;
        combining-accent) putm "$S/e$(printf '\xcc\x81')t$(printf '\xcc\x81')" ;;
        right-to-left) putm "$S/שלום/مرحبا" ;;
        zero-width) putm "$S/zero$(printf '\xe2\x80\x8b')width$(printf '\xe2\x80\x8d')" ;;
        bom-inside) putm "$S/bom$(printf '\xef\xbb\xbf')inside" ;;
        nbsp) putm "$S/no$(printf '\xc2\xa0')break" ;;
        line-separator) putm "$S/line$(printf '\xe2\x80\xa8')sep" ;;
        component-255) putm "$S/$(rep 255 c)" ;;
        component-256) putm "$S/$(rep 256 c)" ;;
        component-255-multibyte) putm "$S/$(rep 85 '€')" ;;
        component-258-multibyte) putm "$S/$(rep 86 '€')" ;;
        total-4095|total-4096|total-5000)
            local want="${name#total-}" p="$S"
            while (( ${#p} + 201 <= want )); do p="$p/$(rep 200 l)"; done
            p="$p/$(rep $((want - ${#p} - 1)) t)"
            putm "$p" ;;
        deep-10000-chars) putm "$S$(rep 4995 /a)" ;;
        # Over the limits a value names no folder; JUCE's own clean-up of
        # these is quadratic, and its folder creation recursive.
        dotted-1M) putm "$S/x$(rep 1000000 /.)" ;;
        dotted-within-limits) putm "$S/dotted$(rep 1000 /.)" ;;
        dotdot-within-limits) putm "$S/dd$(rep 500 /a/..)/end" ;;
        dotdot-quadratic) putm "$S/q$(rep 100000 /a/..)" ;;
        components-254-1MB|components-254-2MB)
            local k=4100; [[ $name == *2MB ]] && k=8200
            putm "$S$(rep $k "/$(rep 254 c)")" ;;
        steps-1024|steps-1025)
            local have; have="$(printf '%s' "$S" | tr -cd / | wc -c)"
            putm "$S$(rep $(( ${name#steps-} - have )) /s)" ;;
        empty-one) put ""; putm "$S/not-empty" ;;
        empty-all) put ""; put ""; put "" ;;
        absent-all) ;;
        space-only) putm " " ;;
        spaces-only) putm "   " ;;
        tab-literal) put "$S/tab$(printf '\t')x"; may "$S/tab$(printf '\t')x"; may "$S/tab x" ;;
        tab-charref) put "$S/tab&#9;ref"; must "$S/tab$(printf '\t')ref" ;;
        newline-literal) put "$S/new"$'\n'"line"; may "$S/new"$'\n'"line"; may "$S/new line" ;;
        newline-charref) put "$S/new&#10;line"; must "$S/new"$'\n'"line" ;;
        leading-spaces) putm "  $S/lead" ;;
        trailing-spaces) putm "$S/trail  " ;;
        plain-file) echo data > "$S/plain.txt"; putm "$S/plain.txt" ;;
        below-plain-file) echo data > "$S/plain.txt"; putm "$S/plain.txt/below/more" ;;
        names-settings-file) putm "$F" ;;
        names-settings-folder) putm "$H/Music/Orvane Tessik" ;;
        quote-and-brackets) putm "$S/q\"uote<and>brackets&amp" ;;
        backslash) putm "$S/back\\slash\\" ;;
        semicolon-percent) putm "$S/semi;colon%20percent%" ;;
        glob-characters) putm "$S/star*quest?[br]" ;;
        dollar-home) putm "$S/\$HOME/\${HOME}/\$(id)" ;;
        *) return 1 ;;
    esac
    doc "${attrs[@]}" > "$F"
}
