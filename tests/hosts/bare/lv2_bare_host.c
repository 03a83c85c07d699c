/* A bare LV2 host: no lilv, only dlopen, the format's headers and a small
   Turtle reader. It reads the bundle's manifest.ttl and the files it points
   to with rdfs:seeAlso, takes the plug-in's binary and its ports (index and
   classes) from there, instantiates the descriptor whose URI matches with
   urid:map, options (maxBlockLength) and boundedBlockLength, connects every
   port, runs one block of silence and then one of a sine, and prints one
   line a test can check (the peak is the sine block's):

     LV2|<uri>|ports <count>|audio <ins>:<outs>|peak <output peak>

   Exits non-zero when any step fails, when the plug-in requires a feature
   this host lacks, or when the output is silent or not finite.
   Usage: lv2_bare_host <path/to/Plugin.lv2> <plugin-uri> */

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/urid/urid.h>

#include <ctype.h>
#include <dlfcn.h>
#include <math.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* blockSize is both the announced maximum and the length of each run. atomCapacity is the size in
   bytes of an atom port's buffer. maxPorts bounds the arrays in main that lv2:index addresses, so
   255 is the highest index accepted. */
enum
{
    blockSize = 512,
    atomCapacity = 8192,
    maxUris = 256,
    maxPorts = 256
};
static const double sampleRate = 48000.0;

#define RDF_TYPE "http://www.w3.org/1999/02/22-rdf-syntax-ns#type"
#define RDFS_SEE_ALSO "http://www.w3.org/2000/01/rdf-schema#seeAlso"

/* Returns 1 as main's exit status; readTurtle compares that with 0 to get its own false. */
static int fail (const char* message, const char* detail)
{
    fprintf (stderr, "lv2_bare_host: %s%s%s\n", message, detail != NULL ? ": " : "", detail != NULL ? detail : "");
    return 1;
}

/* ---- triples ------------------------------------------------------------- */

/* Terms are stored as text: IRIs in full (relative ones resolved against the
   bundle), blank nodes as "_:n", literals as their lexical form. */
typedef struct
{
    /* The three strings are copies made by addTriple, so the reader can reuse its local buffers
       for the next term. */
    char* s;
    char* p;
    char* o;
} Triple;

/* One store collects the manifest and the files it points to, so a lookup sees their union. When
   the array grows it may move, but the strings stay where they are, which keeps pointers returned
   by object valid while more files are read. */
static Triple* triples;
static size_t tripleCount, tripleCapacity;

static void addTriple (const char* s, const char* p, const char* o)
{
    if (tripleCount == tripleCapacity)
    {
        /* Doubles from 256 to 512, 1024 and so on, so adding stays cheap on average. */
        tripleCapacity = tripleCapacity ? tripleCapacity * 2 : 256;
        triples = realloc (triples, tripleCapacity * sizeof (Triple));
    }
    triples[tripleCount++] = (Triple) { strdup (s), strdup (p), strdup (o) };
}

/* The n-th object of (s, p), or NULL. */
static const char* object (const char* s, const char* p, size_t n)
{
    /* The decrement runs only when subject and predicate both match, so n counts down over
       matches. With n = 1 the first match lowers it to 0 and the second is returned. Results come
       in the order they were stored. */
    for (size_t i = 0; i < tripleCount; ++i)
        if (strcmp (triples[i].s, s) == 0 && strcmp (triples[i].p, p) == 0 && n-- == 0)
            return triples[i].o;
    return NULL;
}

/* Asks object for match 0, 1, 2 and so on until one equals o or NULL ends the list, so a subject
   with several types is handled. */
static bool hasObject (const char* s, const char* p, const char* o)
{
    const char* x;
    for (size_t n = 0; (x = object (s, p, n)) != NULL; ++n)
        if (strcmp (x, o) == 0)
            return true;
    return false;
}

/* ---- a Turtle reader for what plug-in bundles use ------------------------ */

typedef struct
{
    const char* text;
    /* Offset of the next unread byte; every reading function moves it forward past what it
       accepts. */
    size_t at;
    const char* base; /* the bundle folder, with a trailing slash */
    /* Slot 0 holds the name without its colon, slot 1 the IRI it stands for. */
    char prefixes[32][2][512];
    int prefixCount;
    /* The number of the last blank node named; readTurtle carries it from file to file. */
    int blanks;
    /* Set at an undeclared prefix, so that readTurtle rejects the file. */
    bool bad;
} Reader;

/* Loops because a comment may be followed by more space or another comment. The newline that ends
   a comment is left for the next round, and the terminating zero stops everything. */
static void skipSpace (Reader* r)
{
    for (;;)
    {
        while (isspace ((unsigned char) r->text[r->at]))
            ++r->at;
        if (r->text[r->at] != '#')
            return;
        while (r->text[r->at] != 0 && r->text[r->at] != '\n')
            ++r->at;
    }
}

/* Consumes c only if it comes next. On a mismatch just the space before it is gone, so the caller
   can go on to try something else. */
static bool take (Reader* r, char c)
{
    skipSpace (r);
    if (r->text[r->at] != c)
        return false;
    ++r->at;
    return true;
}

/* Reads one term into out; returns false at a token that is no term. */
static bool readTerm (Reader* r, char* out, size_t size)
{
    skipSpace (r);
    const char* t = r->text + r->at;
    size_t n = 0;

    if (*t == '<')
    {
        const char* end = strchr (t, '>');
        if (end == NULL)
            return false;
        /* Length between the brackets. For <a.ttl> the '>' is at offset 6, so n is 5 and the
           position advances by 7. */
        n = (size_t) (end - t - 1);
        /* An IRI without a colon has no scheme. With the base /x/P.lv2/, <P.so> becomes
           /x/P.lv2/P.so, a plain path that dlopen or fopen can take as it is. */
        if (memchr (t + 1, ':', n) == NULL) /* relative: against the bundle */
            snprintf (out, size, "%s%.*s", r->base, (int) n, t + 1);
        else
            snprintf (out, size, "%.*s", (int) n, t + 1);
        r->at += n + 2;
        return true;
    }

    if (*t == '"')
    {
        bool longForm = strncmp (t, "\"\"\"", 3) == 0;
        const char* start = t + (longForm ? 3 : 1);
        const char* end = start;
        /* A backslash skips the character after it too, so an escaped quote does not end the
           literal. The escapes are copied as written, not decoded. */
        while (*end != 0 && (longForm ? strncmp (end, "\"\"\"", 3) != 0 : *end != '"'))
            end += (*end == '\\' && end[1] != 0) ? 2 : 1;
        if (*end == 0)
            return false;
        snprintf (out, size, "%.*s", (int) (end - start), start);
        r->at = (size_t) (end - r->text) + (longForm ? 3 : 1);
        /* A datatype or language tag belongs to the literal: skip it. */
        if (r->text[r->at] == '@')
            while (isalnum ((unsigned char) r->text[r->at]) || r->text[r->at] == '@' || r->text[r->at] == '-')
                ++r->at;
        else if (strncmp (r->text + r->at, "^^", 2) == 0)
        {
            /* The datatype is read only to move past it, in either its bracketed or its prefixed
               form; its text is dropped. */
            char type[512];
            r->at += 2;
            if (! readTerm (r, type, sizeof type))
                return false;
        }
        return true;
    }

    /* A prefixed name, the keyword "a", a number or a boolean. */
    while (t[n] != 0 && ! isspace ((unsigned char) t[n]) && strchr (";,[]()<\"", t[n]) == NULL
           && ! (t[n] == '.' && (t[n + 1] == 0 || isspace ((unsigned char) t[n + 1]) || t[n + 1] == '#')))
        ++n;
    /* A dot ends the word only before space, '#' or the end of the text, so 0.5 stays whole while
       the dot closing a statement is left for readTurtle. An n of 0 means that punctuation stands
       here. */
    if (n == 0)
        return false;

    char word[512];
    snprintf (word, sizeof word, "%.*s", (int) n, t);
    r->at += n;

    /* Expanded to the full IRI so that lookups with RDF_TYPE find types written with the short
       keyword. */
    if (strcmp (word, "a") == 0)
    {
        snprintf (out, size, "%s", RDF_TYPE);
        return true;
    }

    const char* colon = strchr (word, ':');
    /* A leading digit or sign marks a number, which must not go through the prefix lookup. */
    if (colon != NULL && ! isdigit ((unsigned char) word[0]) && word[0] != '-' && word[0] != '+')
    {
        /* The lengths are compared first, because strncmp alone would let a declared lv2x match
           the word lv2:port. The empty prefix, as in :name, has length 0 and works the same way. */
        for (int i = 0; i < r->prefixCount; ++i)
            if (strlen (r->prefixes[i][0]) == (size_t) (colon - word)
                && strncmp (r->prefixes[i][0], word, (size_t) (colon - word)) == 0)
            {
                snprintf (out, size, "%s%s", r->prefixes[i][1], colon + 1);
                return true;
            }
        fprintf (stderr, "lv2_bare_host: unknown prefix in %s\n", word);
        r->bad = true;
        return false;
    }

    /* Numbers and booleans stay text; main converts the ones it needs with strtol and strtof. */
    snprintf (out, size, "%s", word);
    return true;
}

/* Declared early because this function and readObject call each other to read nested blank nodes. */
static bool readPredicateObjects (Reader* r, const char* subject);

/* An object: a term, or a [ ... ] blank node whose name goes into out. */
static bool readObject (Reader* r, char* out, size_t size)
{
    if (take (r, '['))
    {
        /* Each node gets a fresh number. Its inner triples are stored before the one that links to
           it: in "plug lv2:port [ lv2:index 0 ]" the index is stored first and the port
           afterwards. Lookups go by subject, so that order does no harm. */
        snprintf (out, size, "_:%d", ++r->blanks);
        char self[32];
        snprintf (self, sizeof self, "%s", out);
        /* An empty [] is a valid node that has a name but no triples. */
        if (! take (r, ']'))
        {
            if (! readPredicateObjects (r, self) || ! take (r, ']'))
                return false;
        }
        return true;
    }
    return readTerm (r, out, size);
}

/* predicate object (, object)* (; predicate object ...)* with a trailing ';' allowed */
static bool readPredicateObjects (Reader* r, const char* subject)
{
    for (;;)
    {
        char predicate[512];
        skipSpace (r);
        /* A trailing ';' ends here. strchr also matches the terminating zero, so the end of the
           text returns true as well, and the caller then fails when it looks for its ']' or '.'. */
        if (strchr ("].", r->text[r->at]) != NULL)
            return true;
        if (! readTerm (r, predicate, sizeof predicate))
            return false;
        /* A comma repeats the predicate with another object: "a lv2:InputPort, lv2:AudioPort"
           gives two triples. */
        do
        {
            char o[1024];
            if (! readObject (r, o, sizeof o))
                return false;
            addTriple (subject, predicate, o);
        } while (take (r, ','));
        if (! take (r, ';'))
            return true;
    }
}

static bool readTurtle (const char* path, const char* base)
{
    FILE* file = fopen (path, "rb");
    if (file == NULL)
        return fail ("cannot read", path) == 0;
    fseek (file, 0, SEEK_END);
    long length = ftell (file);
    fseek (file, 0, SEEK_SET);
    /* The extra byte holds the terminating zero, on which the scanners rely because they are given
       no length. */
    char* text = calloc (1, (size_t) length + 1);
    size_t got = fread (text, 1, (size_t) length, file);
    fclose (file);
    text[got] = 0;

    /* Static because the prefix table alone takes 32 KiB. The memset gives every file an empty
       table, as prefixes are valid only in the file that declares them. */
    static Reader r;
    memset (&r, 0, sizeof r);
    r.text = text;
    r.base = base;
    /* Blank numbering continues over files. If the manifest used _:1 to _:3, the next file starts
       at _:4; with a restart, unrelated ports would merge under one name in the shared store. */
    static int blankBase;
    r.blanks = blankBase;

    bool ok = true;
    for (;;)
    {
        skipSpace (&r);
        if (r.text[r.at] == 0)
            break;
        /* Accepts both spellings: @prefix ends with a dot, while the SPARQL form has none and
           ignores case. */
        if (strncmp (r.text + r.at, "@prefix", 7) == 0 || strncasecmp (r.text + r.at, "PREFIX", 6) == 0)
        {
            bool sparql = r.text[r.at] != '@';
            r.at += sparql ? 6 : 7;
            skipSpace (&r);
            /* For "lv2:" n is 3, and the position then advances by 4, past the colon. */
            size_t n = 0;
            while (r.text[r.at + n] != ':' && r.text[r.at + n] != 0)
                ++n;
            if (r.prefixCount == 32)
            {
                ok = false;
                break;
            }
            snprintf (r.prefixes[r.prefixCount][0], 512, "%.*s", (int) n, r.text + r.at);
            r.at += n + 1;
            if (! readTerm (&r, r.prefixes[r.prefixCount][1], 512))
            {
                ok = false;
                break;
            }
            /* Counted only after both halves are read, so a lookup does not see a half-filled
               slot. */
            ++r.prefixCount;
            if (! sparql && ! take (&r, '.'))
            {
                ok = false;
                break;
            }
            continue;
        }
        char subject[1024];
        /* One statement: a subject, its predicates and the closing dot. A subject may itself be a
           [ ... ] node, in which case the predicate list after it can be empty. */
        if (! readObject (&r, subject, sizeof subject) || ! readPredicateObjects (&r, subject) || ! take (&r, '.'))
        {
            ok = false;
            break;
        }
    }
    blankBase = r.blanks;

    if (! ok || r.bad)
        fprintf (stderr, "lv2_bare_host: cannot read the Turtle of %s near byte %zu\n", path, r.at);
    free (text);
    return ok && ! r.bad;
}

/* ---- urid map: a plain table is plenty for one plug-in ------------------ */

typedef struct
{
    /* The entry at position i has the URID i + 1, which leaves 0 free to mean "not mapped". */
    char* uris[maxUris];
    uint32_t count;
} UriTable;

/* The same string yields the same number on every call: the first URI gets 1, the next new one 2.
   The text is copied, so the caller's string need not last. A full table gives 0 for a new URI,
   while known ones still resolve. */
static LV2_URID mapUri (LV2_URID_Map_Handle handle, const char* uri)
{
    UriTable* table = (UriTable*) handle;

    for (uint32_t i = 0; i < table->count; ++i)
        if (strcmp (table->uris[i], uri) == 0)
            return i + 1;

    if (table->count == maxUris)
        return 0;

    table->uris[table->count] = strdup (uri);
    return ++table->count;
}

int main (int argc, char** argv)
{
    if (argc != 3)
        return fail ("usage: lv2_bare_host <path/to/Plugin.lv2> <plugin-uri>", NULL);

    char base[4096], path[4096 + 64];
    /* The trailing slash is needed twice: names from the Turtle files are appended directly to
       base, and instantiate expects a bundle path that ends in a separator. */
    snprintf (base, sizeof base, "%s%s", argv[1], argv[1][strlen (argv[1]) - 1] == '/' ? "" : "/");
    const char* uri = argv[2];

    snprintf (path, sizeof path, "%smanifest.ttl", base);
    if (! readTurtle (path, base))
        return 1;

    /* Then every file the plug-in's description points to, in the bundle. */
    const char* more;
    /* New triples are appended, so the numbering of earlier matches holds while files are loaded,
       and links added on the way are visited too. Targets outside the bundle, such as web
       addresses, are skipped by the comparison with base. */
    for (size_t n = 0; (more = object (uri, RDFS_SEE_ALSO, n)) != NULL; ++n)
        if (strncmp (more, base, strlen (base)) == 0 && ! readTurtle (more, base))
            return 1;

    if (! hasObject (uri, RDF_TYPE, LV2_CORE__Plugin))
        return fail ("the bundle describes no such plug-in", uri);

    const char* binary = object (uri, LV2_CORE__binary, 0);
    if (binary == NULL)
        return fail ("no lv2:binary for", uri);

    /* Features: what this host gives, and what the plug-in insists on. */
    static UriTable table;
    LV2_URID_Map map = { &table, mapUri };

    /* The options below hold the addresses of these values, so they must live as long as the
       instance; they are locals of main. */
    const int32_t maxBlock = blockSize;
    const int32_t minBlock = 1;
    const float rate = (float) sampleRate;
    const LV2_URID atomInt = mapUri (&table, LV2_ATOM__Int);

    /* The list ends with an entry whose key is 0 and whose value is NULL. */
    LV2_Options_Option options[] = { { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_BUF_SIZE__maxBlockLength),
                                       sizeof (int32_t), atomInt, &maxBlock },
                                     { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_BUF_SIZE__minBlockLength),
                                       sizeof (int32_t), atomInt, &minBlock },
                                     { LV2_OPTIONS_INSTANCE, 0, mapUri (&table, LV2_PARAMETERS__sampleRate),
                                       sizeof (float), mapUri (&table, LV2_ATOM__Float), &rate },
                                     { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, NULL } };

    const LV2_Feature mapFeature = { LV2_URID__map, &map };
    const LV2_Feature optionsFeature = { LV2_OPTIONS__options, options };
    /* Carries no data: its presence is the promise, which holds because each run uses exactly the
       announced maximum. */
    const LV2_Feature boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, NULL };
    const LV2_Feature* const features[] = { &mapFeature, &optionsFeature, &boundedFeature, NULL };

    const char* required;
    /* Done before dlopen, so a plug-in that needs something else is refused without loading its
       code. */
    for (size_t n = 0; (required = object (uri, LV2_CORE__requiredFeature, n)) != NULL; ++n)
    {
        bool given = false;
        for (int f = 0; features[f] != NULL; ++f)
            given = given || strcmp (features[f]->URI, required) == 0;
        if (! given)
            return fail ("the plug-in requires a feature this host lacks", required);
    }

    /* Ports: each one's index and classes. */
    enum
    {
        /* Must be 0, so that the zeroed portClass array starts with every index unclaimed. The
           other values follow the order of the classes array below. */
        noPort,
        audioPort,
        controlPort,
        cvPort,
        atomPort
    };
    int portClass[maxPorts] = { 0 };
    bool isInput[maxPorts] = { 0 };
    float defaults[maxPorts] = { 0 };
    uint32_t portCount = 0;
    const char* port;
    for (size_t n = 0; (port = object (uri, LV2_CORE__port, n)) != NULL; ++n)
    {
        const char* index = object (port, LV2_CORE__index, 0);
        char* end = NULL;
        long i = index != NULL ? strtol (index, &end, 10) : -1;
        /* Catches a missing index, trailing text as in "1x", a value outside 0 to 255, and an
           index that another port has already claimed. */
        if (index == NULL || *end != 0 || i < 0 || i >= maxPorts || portClass[i] != noPort)
            return fail ("a port without a usable lv2:index, or a repeated one", index);

        static const char* const classes[] = { LV2_CORE__AudioPort, LV2_CORE__ControlPort, LV2_CORE__CVPort,
                                               LV2_ATOM__AtomPort };
        /* The position in classes gives the enum value: CVPort is at 2, and audioPort + 2 is
           cvPort. Types not listed, such as lv2:InputPort, are passed over here and checked below. */
        for (size_t c = 0; c < sizeof classes / sizeof classes[0]; ++c)
            if (hasObject (port, RDF_TYPE, classes[c]))
                portClass[i] = audioPort + (int) c;
        if (portClass[i] == noPort)
            return fail ("a port of no class this host knows, index", index);

        isInput[i] = hasObject (port, RDF_TYPE, LV2_CORE__InputPort);
        if (! isInput[i] && ! hasObject (port, RDF_TYPE, LV2_CORE__OutputPort))
            return fail ("a port neither input nor output, index", index);

        const char* value = object (port, LV2_CORE__default, 0);
        defaults[i] = value != NULL ? strtof (value, NULL) : 0.0f;
        /* Ends up as the highest index plus one, whatever order the ports are listed in. */
        portCount = (uint32_t) i + 1 > portCount ? (uint32_t) i + 1 : portCount;
    }
    /* Indices 0, 1 and 3 give a portCount of 4 with entry 2 still unclaimed, which is the gap
       reported here. */
    for (uint32_t i = 0; i < portCount; ++i)
        if (portClass[i] == noPort)
            return fail ("the port indices have a gap", NULL);

    /* The binary and its descriptor. */
    void* library = dlopen (binary, RTLD_NOW | RTLD_LOCAL);
    if (library == NULL)
        return fail ("dlopen failed", dlerror());

    LV2_Descriptor_Function descriptorAt = (LV2_Descriptor_Function) dlsym (library, "lv2_descriptor");
    if (descriptorAt == NULL)
        return fail ("no lv2_descriptor in", binary);

    const LV2_Descriptor* descriptor = NULL;
    /* The library lists its descriptors by rising index and ends with NULL, so the loop stops at a
       match or at the end of the list. */
    for (uint32_t i = 0; descriptor == NULL; ++i)
    {
        const LV2_Descriptor* d = descriptorAt (i);
        if (d == NULL)
            break;
        if (strcmp (d->URI, uri) == 0)
            descriptor = d;
    }
    if (descriptor == NULL)
        return fail ("the binary has no descriptor for", uri);

    LV2_Handle instance = descriptor->instantiate (descriptor, sampleRate, base, features);
    if (instance == NULL)
        return fail ("instantiate failed for", uri);

    void* buffers[maxPorts] = { 0 };
    int audioIns = 0, audioOuts = 0;

    for (uint32_t p = 0; p < portCount; ++p)
    {
        if (portClass[p] == audioPort || portClass[p] == cvPort)
        {
            /* CV ports get the same kind of buffer but stay out of the audio counts. Their inputs
               keep the zeros from calloc for both blocks. */
            if (portClass[p] == audioPort)
                isInput[p] ? ++audioIns : ++audioOuts;
            buffers[p] = calloc (blockSize, sizeof (float));
        }
        else if (portClass[p] == controlPort)
        {
            /* A control port is a single float, not a block. Outputs get one too, for the plug-in
               to write to. */
            float* value = malloc (sizeof (float));
            *value = defaults[p];
            buffers[p] = value;
        }
        else
            buffers[p] = calloc (1, atomCapacity);
        /* The arrays are ordered by lv2:index, so p is the port number the plug-in expects. The
           buffers keep their addresses, so connecting once serves both runs. */
        descriptor->connect_port (instance, p, buffers[p]);
    }

    /* One block of silence, as hosts send before any sound, then one of a
       sine, whose output shows that the plug-in processed it. */
    if (descriptor->activate != NULL)
        descriptor->activate (instance);

    float peak = 0.0f;
    bool finite = true;
    for (int block = 0; block < 2; ++block)
    {
        /* Input data is prepared anew before each run: zeros for block 0 and the sine for block 1. */
        for (uint32_t p = 0; p < portCount; ++p)
        {
            if (portClass[p] == audioPort && isInput[p])
            {
                for (int i = 0; i < blockSize; ++i)
                    ((float*) buffers[p])[i] =
                        block == 0 ? 0.0f : 0.25f * sinf (2.0f * 3.14159265f * 440.0f * (float) i / (float) sampleRate);
            }
            else if (portClass[p] == atomPort)
            {
                /* Inputs get an empty sequence; outputs announce their
                   capacity as a chunk, as the atom extension asks of hosts. */
                LV2_Atom_Sequence* seq = buffers[p];
                /* Repeated for every block because the plug-in may have written its own size and
                   type into an output atom during the previous run. */
                memset (seq, 0, atomCapacity);
                /* An atom's size leaves out its own 8-byte header. An empty sequence therefore has
                   8 bytes, its body alone, and an output offers 8192 - 8 = 8184. */
                seq->atom.size = isInput[p] ? sizeof (LV2_Atom_Sequence_Body) : atomCapacity - sizeof (LV2_Atom);
                seq->atom.type = mapUri (&table, isInput[p] ? LV2_ATOM__Sequence : LV2_ATOM__Chunk);
            }
        }

        descriptor->run (instance, blockSize);

        /* Only audio outputs are measured; control, CV and atom outputs do not affect the result. */
        for (uint32_t p = 0; p < portCount; ++p)
            if (portClass[p] == audioPort && ! isInput[p])
                for (int i = 0; i < blockSize; ++i)
                {
                    const float s = ((const float*) buffers[p])[i];
                    finite = finite && isfinite (s);
                    if (block == 1)
                        peak = fabsf (s) > peak ? fabsf (s) : peak;
                }
    }

    /* LV2 lets a plug-in leave activate and deactivate NULL, hence the test before each call. */
    if (descriptor->deactivate != NULL)
        descriptor->deactivate (instance);

    printf ("LV2|%s|ports %u|audio %d:%d|peak %.4f\n", uri, portCount, audioIns, audioOuts, peak);

    /* cleanup is code in the library, so it has to run before dlclose. The buffers go last because
       the instance holds their addresses until cleanup. */
    descriptor->cleanup (instance);
    dlclose (library);
    for (uint32_t p = 0; p < portCount; ++p)
        free (buffers[p]);

    /* Checked after teardown, so the failure path also releases the instance, the library and the
       port buffers. */
    if (audioOuts == 0 || ! finite || peak <= 0.0f)
        return fail ("the plug-in produced no usable audio", NULL);

    return 0;
}
