/*
 * Checks how the shared settings file becomes the VST3, CLAP and LV2 folders. Most tests put a
 * file or other node in a temporary home, hand resolve() a set of default folders that it changes
 * in place, and compare the folders and the disk afterwards. Other tests call the layers below
 * directly: the guard that decides whether a text may reach the XML reader, the rewriting of long
 * references, the path normaliser, the naming of a folder from a value, and the creation of
 * folders. The tests share the HOME variable of the process, so the home must be set before any
 * path is asked for.
 */
#include "TempHome.h"
#include "core/files/DurableWrite.h"
#include "core/files/Utf8.h"
#include "core/settings/PathValue.h"
#include "core/files/FileOps.h"
#include "core/settings/SharedSettings.h"
#include "core/settings/XmlGuard.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace settings = ot::settings;
namespace xmlguard = ot::xmlguard;

namespace
{
    // The order is VST3, CLAP, LV2, and the tests index the result by it: folders[0] is the VST3
    // folder. The paths are only named here, so a test can later tell a folder that resolve() made
    // from one it merely kept.
    settings::Folders defaultsFor (const juce::File& home)
    {
        return { home.getChildFile (".vst3"), home.getChildFile (".clap"), home.getChildFile (".lv2") };
    }

    // The text is compared byte for byte with what the program writes, so a changed space or comma
    // here fails the first test.
    const char* const note =
        "These are the paths that all Orvane Tessik installers will use for their respective formats. Edit them to "
        "personal taste, but keep in mind that some formats have specific homes. Use this feature at your own risk; "
        "follow the naming and separator conventions exactly as you see them, or you could end up with unintended "
        "consequences. If you delete this file, the next time you run the Plugin Manager for any OT product, a new "
        "one with the default locations will be written.";
} // namespace

using SettingsFile = TempHome;

TEST_F (SettingsFile, FirstStartWritesTheExactDocument)
{
    // resolve() writes a new document only when this folder already exists, so it has to be made
    // first.
    const auto folder = makeFolder ("Music/Orvane Tessik");
    // A fixed home instead of the temporary one keeps the lengths of the values known, and with
    // them the line breaks. With "alice" the three path attributes take 30, 30 and 28 characters
    // after an indent of 24, and share one line.
    auto folders = defaultsFor (juce::File ("/home/alice"));
    settings::resolve (folder, folders);

    // The document has CRLF line ends and a blank line after the declaration, and it lists CLAP
    // before VST3, unlike the order of the folders array. The attribute name ends in a colon,
    // which the guard has to accept when the file is read back.
    const juce::String expected = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n")
                                  + "<Plugin_Manager_Settings Important_Note:=\"" + note + "\"\r\n"
                                  + juce::String::repeatedString (" ", 24)
                                  + " CLAP_Path=\"/home/alice/.clap\" VST3_Path=\"/home/alice/.vst3\""
                                    " LV2_Path=\"/home/alice/.lv2\"/>\r\n";

    // The file is loaded as bytes so that no line end is converted on the way. The size is
    // compared as well as the text, because a text comparison would stop at a NUL and miss
    // whatever follows it.
    juce::MemoryBlock written;
    ASSERT_TRUE (folder.getChildFile ("PluginManagerSettings.txt").loadFileAsData (written));
    EXPECT_EQ (written.toString(), expected);
    EXPECT_EQ (written.getSize(), (size_t) expected.getNumBytesAsUTF8());

    // The defaults are used and not created.
    EXPECT_EQ (folders[0].getFullPathName(), "/home/alice/.vst3");
    EXPECT_FALSE (home.getChildFile (".vst3").exists());
}

// The write never replaces a file that appeared meanwhile (another installer
// may write at the same moment), creates files as a file stream does, and
// leaves no other name in the shared folder.
TEST_F (SettingsFile, TheWriteNeverReplacesAFileAndLeavesNothingElse)
{
    const auto folder = makeFolder ("Music/Orvane Tessik");
    const auto file = folder.getChildFile ("PluginManagerSettings.txt");
    // Both arrays end in a NUL that is not to be written, hence the lengths 5 and 6 in the calls
    // below. The listing then shows the file with a size of 5.
    const char first[] = "first", second[] = "second";
    // attempt() turns the outcome of the write into a result that can be asked with wasOk() and
    // failed().
    const auto createFile = [] (const juce::File& in, const char* name, const char* data, size_t size)
    { return ot::fileops::attempt ([&] { ot::durable::createFile (in, name, data, size); }); };

    ASSERT_TRUE (createFile (folder, "PluginManagerSettings.txt", first, 5).wasOk());
    // The second write must report a failure and not quietly succeed, since the caller has to
    // learn that its own data is not what stands in the file.
    EXPECT_TRUE (createFile (folder, "PluginManagerSettings.txt", second, 6).failed());
    EXPECT_EQ (file.loadFileAsString(), "first");
    EXPECT_EQ (listing (folder), juce::StringArray ("PluginManagerSettings.txt 5"));

    // The mask can only be read by setting another, so it is put back at once. It belongs to the
    // whole process: a file made by another thread between the two calls would get unmasked
    // permissions.
    const auto mask = ::umask (0);
    ::umask (mask);
    struct stat info;
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &info), 0);
    // The file type bits are dropped and the permission bits kept. With a mask of 022 the file
    // must have 0644, with 077 it must have 0600; a temporary file's private mode carried over to
    // the final name would fail under the first.
    EXPECT_EQ (info.st_mode & 07777, 0644u & ~mask);

    // No folder: nothing is made.
    EXPECT_TRUE (createFile (home.getChildFile ("missing"), "x.txt", first, 5).failed());
    // The missing parent must not be made as a side effect of the failed write.
    EXPECT_FALSE (home.getChildFile ("missing").exists());
}

// The longer user name makes the CLAP and VST3 attributes 48 characters each, so with the indent
// they fill 120 columns. The LV2 attribute would bring the line to 166 and goes to a line of its
// own, where the short home of the first test kept all three together at 112.
TEST_F (SettingsFile, LongHomeWrapsTheLastAttributes)
{
    const auto folder = makeFolder ("Music/Orvane Tessik");
    auto folders = defaultsFor (juce::File ("/home/a-rather-long-user-name"));
    settings::resolve (folder, folders);

    const auto lines = juce::StringArray::fromLines (folder.getChildFile (settings::fileName).loadFileAsString());
    const auto indent = juce::String::repeatedString (" ", 24);
    ASSERT_GE (lines.size(), 5);
    EXPECT_EQ (
        lines[3],
        indent
            + " CLAP_Path=\"/home/a-rather-long-user-name/.clap\" VST3_Path=\"/home/a-rather-long-user-name/.vst3\"");
    EXPECT_EQ (lines[4], indent + " LV2_Path=\"/home/a-rather-long-user-name/.lv2\"/>");
}

// The settings folder is deliberately not made here. Its absence must stop resolve() from writing,
// and the defaults passed in must come back unchanged.
TEST_F (SettingsFile, WithoutTheMakersFolderNothingIsCreated)
{
    auto folders = defaultsFor (home);
    settings::resolve (settingsFolder(), folders);

    // The whole home is listed, not just the settings folder, so a stray parent folder such as
    // Music would show up too.
    EXPECT_TRUE (listing (home).isEmpty()) << listing (home).joinIntoString (", ");
    EXPECT_EQ (folders, defaultsFor (home));
}

// Each case writes a settings file, resolves, and checks the folders and that
// the file was left exactly as it was.
struct ReadCase
{
    // Becomes part of the test's name, so it must be unique in the table and use only letters,
    // digits and underscores.
    const char* name;
    const char* text;                    // "$HOME" stands for the temporary home
    std::array<const char*, 3> expected; // relative to HOME, or absolute
    // Whether the folder must exist afterwards, in the same order as the expected paths. A folder
    // named by the file is made, a default that was merely kept is not.
    std::array<bool, 3> created;
};

class SettingsRead : public TempHome, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P (SettingsRead, ResolvesAndLeavesTheFileAlone)
{
    const auto& c = GetParam();
    makeFolder ("Music/Orvane Tessik");
    // The temporary home is known only at run time, so the table carries a placeholder that is
    // filled in here, before the file is written.
    const auto text = juce::String (c.text).replace ("$HOME", home.getFullPathName());
    // The null line ending leaves the text as the case spells it. The default argument would turn
    // each "\n" into "\r\n" and the file would no longer be the one in the table.
    ASSERT_TRUE (settingsFile().replaceWithText (text, false, false, nullptr));

    juce::MemoryBlock before;
    settingsFile().loadFileAsData (before);

    auto folders = defaultsFor (home);
    settings::resolve (settingsFolder(), folders);

    for (size_t i = 0; i < 3; ++i)
    {
        // An expected path without a leading slash is joined to the home, as a juce::File must be
        // built from an absolute path.
        const auto want = juce::String (c.expected[i]).startsWith ("/") ? juce::File (c.expected[i])
                                                                        : home.getChildFile (c.expected[i]);
        EXPECT_EQ (folders[i].getFullPathName(), want.getFullPathName()) << "format " << i;
        EXPECT_EQ (folders[i].isDirectory(), c.created[i]) << "format " << i;
    }

    juce::MemoryBlock after;
    settingsFile().loadFileAsData (after);
    EXPECT_EQ (before.toString(), after.toString()) << "the settings file changed";
    EXPECT_EQ (before.getSize(), after.getSize());
}

// A missing or empty attribute affects only its own format, but a document that is refused loses
// every value: in undefined_entity the CLAP path is well formed and still not used. In
// escaped_values_are_read the references 41 and 42 in hex and 67 in decimal give "ABC", so the
// folder is "R&D ABC". The deep nesting case opens 78 elements and closes none.
INSTANTIATE_TEST_SUITE_P (
    Cases, SettingsRead,
    ::testing::Values (
        ReadCase { "custom_folders_are_obeyed_and_created",
                   "<Plugin_Manager_Settings VST3_Path=\"$HOME/plug/vst3\" CLAP_Path=\"$HOME/plug/clap\" "
                   "LV2_Path=\"$HOME/deep/er/lv2/\"/>",
                   { "plug/vst3", "plug/clap", "deep/er/lv2" },
                   { true, true, true } },
        ReadCase { "another_root_name_works",
                   "<?xml version=\"1.0\"?><Other VST3_Path=\"$HOME/v\" CLAP_Path=\"$HOME/c\" LV2_Path=\"$HOME/l\"/>",
                   { "v", "c", "l" },
                   { true, true, true } },
        ReadCase { "missing_attribute_keeps_its_default",
                   "<Plugin_Manager_Settings VST3_Path=\"$HOME/v\" CLAP_Path=\"$HOME/c\"/>",
                   { "v", "c", ".lv2" },
                   { true, true, false } },
        ReadCase { "empty_attribute_keeps_its_default",
                   "<Plugin_Manager_Settings VST3_Path=\"\" CLAP_Path=\"$HOME/c\" LV2_Path=\"$HOME/l\"/>",
                   { ".vst3", "c", "l" },
                   { false, true, true } },
        ReadCase { "attribute_names_are_case_sensitive",
                   "<Plugin_Manager_Settings vst3_path=\"$HOME/v\"/>",
                   { ".vst3", ".clap", ".lv2" },
                   { false, false, false } },
        ReadCase { "empty_file_gives_defaults", "", { ".vst3", ".clap", ".lv2" }, { false, false, false } },
        ReadCase { "truncated_file_gives_defaults",
                   "<?xml version=\"1.0\"?>\r\n<Plugin_Manager_Settings VST3_Path=\"$HOME/v\" CLAP_Pa",
                   { ".vst3", ".clap", ".lv2" },
                   { false, false, false } },
        ReadCase { "plain_text_gives_defaults",
                   "VST3_Path=/tmp/elsewhere\n",
                   { ".vst3", ".clap", ".lv2" },
                   { false, false, false } },
        ReadCase { "entity_declarations_give_defaults",
                   "<!DOCTYPE r [<!ENTITY a \"&Xa;\">]>\n<r VST3_Path=\"$HOME/&a;\"/>",
                   { ".vst3", ".clap", ".lv2" },
                   { false, false, false } },
        ReadCase { "undefined_entity_gives_defaults",
                   "<r VST3_Path=\"$HOME/&nosuch;\" CLAP_Path=\"$HOME/c\"/>",
                   { ".vst3", ".clap", ".lv2" },
                   { false, false, false } },
        ReadCase { "escaped_values_are_read",
                   "<r VST3_Path=\"$HOME/R&amp;D &#x41;&#X42;&#67;\"/>",
                   { "R&D ABC", ".clap", ".lv2" },
                   { true, false, false } },
        ReadCase { "deep_nesting_gives_defaults",
                   "<a VST3_Path=\"$HOME/v\"><b><c><d><e><f><g><h><i><j><k><l><m><n><o><p><q><r><s><t><u><v><w><x><y>"
                   "<z><a><b><c><d><e><f><g><h><i><j><k><l><m><n><o><p><q><r><s><t><u><v><w><x><y><z><a><b><c><d><e>"
                   "<f><g><h><i><j><k><l><m><n><o><p><q><r><s><t><u><v><w><x><y><z>",
                   { ".vst3", ".clap", ".lv2" },
                   { false, false, false } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (SettingsFile, NonAsciiHomeIsWrittenAsReferencesAndReadBack)
{
    // The accented letters are U+00E9 and U+00FC, which the file must spell as the decimal
    // references 233 and 252 that are looked for below.
    auto accented = home.getChildFile (juce::CharPointer_UTF8 ("Jos\xc3\xa9 M\xc3\xbcller"));
    ASSERT_TRUE (accented.createDirectory());
    setHome (accented);

    const auto folder = accented.getChildFile ("Music/Orvane Tessik");
    ASSERT_TRUE (folder.createDirectory());

    auto written = defaultsFor (accented);
    settings::resolve (folder, written);

    const auto text = folder.getChildFile (settings::fileName).loadFileAsString();
    EXPECT_TRUE (text.contains ("Jos&#233; M&#252;ller/.vst3\"")) << text;
    // With references for the accented letters the file is pure ASCII, so a reader that assumes
    // another 8-bit encoding still gets the same paths. The number is only an upper bound on the
    // bytes looked at; the check ends at the closing NUL.
    EXPECT_TRUE (juce::CharPointer_ASCII::isValidString (text.toRawUTF8(), 1 << 20));

    // A second start reads the file back to the same folders.
    settings::Folders read { juce::File ("/nowhere/a"), juce::File ("/nowhere/b"), juce::File ("/nowhere/c") };
    // The folders passed in differ from those in the file, so the comparison can hold only if the
    // values were really read and decoded, not if the defaults were kept.
    settings::resolve (folder, read);
    EXPECT_EQ (read, written);
}

TEST_F (SettingsFile, NestingLimit)
{
    // Builds balanced elements, so nested (2) is two opening tags followed by two closing ones. As
    // the result is well formed at each depth, only the depth can get it refused.
    auto nested = [] (int depth)
    {
        juce::String s;
        for (int i = 0; i < depth; ++i)
            s << "<e a=\"x\">";
        for (int i = 0; i < depth; ++i)
            s << "</e>";
        return s;
    };

    // The limit itself still passes and one level more does not. The constant is taken from the
    // guard, so the test follows if the limit is changed.
    EXPECT_TRUE (xmlguard::isPlainDocument (nested (xmlguard::maxNestingDepth)));
    EXPECT_FALSE (xmlguard::isPlainDocument (nested (xmlguard::maxNestingDepth + 1)));

    juce::String siblings;
    // A thousand siblings never go deeper than one level below the root, so a guard that counted
    // opening tags without counting them closed again would fail here. The tags and the bare
    // ampersand inside the comment must not count either.
    for (int i = 0; i < 1000; ++i)
        siblings << "<e/><!-- <a><b> & --><f>&amp;&#233;&#x1F3B5;</f>";
    EXPECT_TRUE (xmlguard::isPlainDocument ("<?xml version=\"1.0\"?><root>" + siblings + "</root>"));

    // A quote in an instruction or a declaration must not hide what follows.
    EXPECT_FALSE (xmlguard::isPlainDocument ("<? ' ?><r>" + nested (100) + "</r>"));
    // The single quote opens a value that the double quotes in the nested text cannot close, so
    // the document ends inside that value.
    EXPECT_FALSE (xmlguard::isPlainDocument ("<r a='" + nested (100)));

    // Tags that look self-closing to a scan blind to quotes: 30,000 of them
    // overflowed the reader's stack.
    juce::String tricked;
    // The "/>" stands inside the quotes and the tag ends at the last ">", so each one opens an
    // element that is never closed. A scan that took the quoted "/>" for the end would see a flat
    // document.
    for (int i = 0; i < 30000; ++i)
        tricked << "<a x=\"/>\">";
    EXPECT_FALSE (xmlguard::isPlainDocument (tricked));
}

// The reader's work on a value grows with its references times its length,
// and with the square of the number of attribute names.
TEST_F (SettingsFile, ReadersWorkIsBounded)
{
    // The names are all different, as in a0, a1 and a2, so a refusal comes from the number of
    // attributes and not from a repeated name.
    const auto attributes = [] (int count)
    {
        juce::String s ("<r");
        for (int i = 0; i < count; ++i)
            s << " a" << i << "=\"x\"";
        return s + "/>";
    };

    EXPECT_TRUE (xmlguard::isPlainDocument (attributes (4096)));
    EXPECT_FALSE (xmlguard::isPlainDocument (attributes (4097)));

    // Each reference is six characters long, so value (1000, 0) has a value of 6,000 characters,
    // and references times length is 6 million.
    const auto value = [] (int references, int padding)
    {
        return "<r a=\"" + juce::String::repeatedString ("&#233;", references)
               + juce::String::repeatedString ("x", padding) + "\"/>";
    };

    EXPECT_TRUE (xmlguard::isPlainDocument (value (1000, 0)));
    // Neither factor alone decides. Here 16 references times about 15.7 million characters give
    // some 252 million, which passes, while 100 references in only 4 MiB below give about 419
    // million, which does not. A changed bound has to stay between the two or these numbers must
    // change with it.
    EXPECT_TRUE (xmlguard::isPlainDocument (value (16, 15 * 1024 * 1024)));
    EXPECT_FALSE (xmlguard::isPlainDocument (value (300000, 0)));
    EXPECT_FALSE (xmlguard::isPlainDocument (value (100, 4 * 1024 * 1024)));
}

// The lexer: what it must pass (valid documents of the subset, however they
// are spelled) and what it must stop.
struct GuardCase
{
    const char* name;
    const char* text;
    // The answer expected of the guard: true lets the text go on to the framework's reader, false
    // means it must never reach it.
    bool plain;
};

class Guard : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P (Guard, PassesOnlyPlainDocuments)
{
    const auto& c = GetParam();
    EXPECT_EQ (xmlguard::isPlainDocument (juce::String::fromUTF8 (c.text)), c.plain) << c.text;
}

// The accepted spellings come first, then the refused ones. The first case repeats the program's
// own form, including the attribute name that ends in a colon: refusing it would make the program
// reject the file it wrote. Numeric references are judged by value and not by length: the padded
// 47, 2F and 65 are "/", "/" and "A" and pass, while the padded 110000 is one past the last
// Unicode character and fails, and 99999999999 does not even fit in 32 bits.
INSTANTIATE_TEST_SUITE_P (
    Cases, Guard,
    ::testing::Values (
        GuardCase { "written_document",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<P a:=\"n\"\r\n   b=\"/x\"/>\r\n", true },
        GuardCase { "gt_and_slash_in_values", "<r a=\"/>\" b='>' c=\"/\"><c d=\"x/>\"/></r>", true },
        GuardCase { "quotes_of_the_other_kind", "<r a=\"it's\" b='say \"hi\"'/>", true },
        GuardCase { "comments_everywhere",
                    "<!-- a --><?xml version=\"1.0\"?><!--<r>-->\n<r><!-- </r> --></r><!-- e -->", true },
        GuardCase { "cdata_with_markup", "<r><![CDATA[<a><b x=\"]]></r>", true },
        GuardCase { "pi_with_markup", "<?app <a> ' \" ?><r><?x <b> ?></r>", true },
        GuardCase { "spaced_equals", "<r a = \"1\"\n\tb\t=\t'2' />", true },
        GuardCase { "text_and_references", "<r>x &amp; &lt;y&gt; &quot;&apos; &#10;</r>", true },
        GuardCase { "zero_padded_references", "<r a=\"&#00000047;&#x00000000002F;&#0000000000000000000065;\"/>", true },
        GuardCase { "end_tag_with_space", "<r><a></a ></r >", true },
        GuardCase { "non_ascii_text", "<r a=\"caf\xc3\xa9 \xf0\x9f\x8e\xb9\">\xe6\x97\xa5</r>", true },
        GuardCase { "doctype", "<!DOCTYPE r [<!ENTITY a \"&Xa;\">]><r/>", false },
        GuardCase { "doctype_quote_hides_nothing", "<!DOCTYPE r '><r/>", false },
        GuardCase { "undefined_entity", "<r a=\"&nosuch;\"/>", false },
        GuardCase { "uppercase_predefined", "<r a=\"&AMP;\"/>", false },
        GuardCase { "bare_ampersand", "<r a=\"& x\"/>", false },
        GuardCase { "surrogate_reference", "<r a=\"&#xD800;\"/>", false },
        GuardCase { "huge_reference", "<r a=\"&#99999999999;\"/>", false },
        GuardCase { "past_unicode_padded", "<r a=\"&#x000110000;\"/>", false },
        GuardCase { "nul_reference", "<r a=\"&#0;\"/>", false },
        GuardCase { "empty_reference", "<r a=\"&#x;\"/>", false }, GuardCase { "lt_in_value", "<r a=\"<b>\"/>", false },
        GuardCase { "unterminated_comment", "<r/><!-- open", false },
        GuardCase { "unterminated_value", "<r a=\"x/>", false }, GuardCase { "unquoted_value", "<r a=x/>", false },
        GuardCase { "no_space_between_attributes", "<r a=\"1\"b=\"2\"/>", false },
        GuardCase { "unclosed_root", "<r><a/>", false }, GuardCase { "mismatched_end_tag", "<r></q>", false },
        GuardCase { "close_only", "<r/></a>", false }, GuardCase { "two_roots", "<r/><r/>", false },
        GuardCase { "text_before_root", "x<r/>", false }, GuardCase { "text_after_root", "<r/>x", false },
        GuardCase { "cdata_outside_root", "<![CDATA[x]]><r/>", false },
        GuardCase { "comment_inside_tag", "<r <!-- c --> a=\"1\"/>", false },
        GuardCase { "space_after_lt", "< r/>", false }, GuardCase { "empty", "", false },
        // The framework's reader never gets past an instruction followed by
        // text inside an element; followed by a tag, it reads on.
        GuardCase { "instruction_then_text", "<r><?x?>a</r>", false },
        GuardCase { "instruction_then_reference", "<r>a<?x?>&amp;</r>", false },
        GuardCase { "instruction_comment_then_text", "<r> <?x?><!-- c --> a</r>", false },
        GuardCase { "instructions_then_tag", "<r>a<?x?> <?y?><!-- c --><b/> c</r>", true }),
    [] (const auto& info) { return std::string (info.param.name); });

// Files any program may write, read as start-up reads them (in a child
// process, so that one that never ends fails here instead of hanging the
// suite): each is done with well within start-up's time, and keeps the
// default folders or names exactly the folder it spells.
TEST_F (SettingsFile, HostileFilesAreReadInTimeAndNameOnlyText)
{
    const auto named = home.getChildFile ("named").getFullPathName();
    // Writes the byte order mark FF FE and then each unit low byte first. A '|' in the text marks
    // where the inserted units go, which lets a case place half a surrogate pair in the middle of
    // a value.
    const auto utf16le = [] (const juce::String& text, std::initializer_list<juce::uint16> inserted = {})
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) 0xff);
        out.writeByte ((char) 0xfe);
        // The texts here are all in the basic plane: a unit a character.
        const auto units = [&out] (const juce::String& t)
        {
            for (auto p = t.getCharPointer(); ! p.isEmpty();)
                out.writeShort ((short) p.getAndAdvance());
        };
        // Only the first '|' counts and it is dropped from the output: "a|b" with D800 becomes the
        // units of "a", D800 and "b".
        const auto cut = text.indexOfChar ('|');
        units (text.substring (0, cut));
        for (const auto u : inserted)
            out.writeShort ((short) u);
        units (text.substring (cut + 1));
        return out.getMemoryBlock();
    };
    // A '|' stands for a NUL.
    const auto utf8 = [] (const juce::String& text)
    {
        // The block holds the text without its closing NUL, so the only NULs in the file are those
        // put in for a '|'. Replacing byte by byte cannot damage a longer character, since '|' is
        // ASCII and never occurs inside a UTF-8 sequence.
        juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        for (size_t i = 0; i < bytes.getSize(); ++i)
            if (bytes[i] == '|')
                bytes[i] = 0;
        return bytes;
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String vst3; // the folder named, or empty for the default
    };

    // The lone surrogate and the NUL both make the whole file unusable, so the default is expected
    // although the path before them is readable. The pair D83C DFB9 is the single character
    // U+1F3B9, whose UTF-8 bytes F0 9F 8E B9 must end the folder's name.
    const Case cases[] = {
        { "instruction then text in the root",
          utf8 ("<Plugin_Manager_Settings VST3_Path=\"" + named + "\"><?x?>a</Plugin_Manager_Settings>"),
          {} },
        { "UTF-16 with a lone surrogate",
          utf16le ("<Plugin_Manager_Settings VST3_Path=\"" + named + "a|b\"/>", { 0xd800 }),
          {} },
        { "UTF-16 with a pair", utf16le ("<Plugin_Manager_Settings VST3_Path=\"" + named + "|\"/>", { 0xd83c, 0xdfb9 }),
          named + juce::String::fromUTF8 ("\xf0\x9f\x8e\xb9") },
        { "UTF-8 with a NUL after the document",
          utf8 ("<Plugin_Manager_Settings VST3_Path=\"" + named + "\"/>\n|<!DOCTYPE"),
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // What the case before left is cleared, so that each one starts without the named folder
        // and with a settings folder that holds nothing but its own file.
        home.getChildFile ("named").deleteRecursively();
        settingsFolder().deleteRecursively();
        ASSERT_TRUE (makeFolder ("Music/Orvane Tessik").exists());
        ASSERT_TRUE (settingsFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        juce::ChildProcess tool;
        // The child takes over this process's environment and so looks below the same temporary
        // home.
        ASSERT_TRUE (tool.start (juce::StringArray { OT_ENGINE_TOOL, "settings" }));
        // The output is read only after the child has ended. That works for three short lines; a
        // child that printed more than the pipe holds would wait for a reader and be counted as
        // one that never ends.
        const auto done = tool.waitForProcessToFinish (20000);
        // The child is killed before the assertion, which leaves the test at once and would
        // otherwise leave the process running.
        if (! done)
            tool.kill();
        ASSERT_TRUE (done) << "still reading after 20 s";

        // The trim removes the last line end, which would otherwise count as a fourth, empty line.
        // The first line is the VST3 folder.
        const auto lines = juce::StringArray::fromLines (tool.readAllProcessOutput().trim());
        ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("|");
        EXPECT_EQ (lines[0], c.vst3.isEmpty() ? home.getChildFile (".vst3").getFullPathName() : c.vst3);

        // Whatever was made below the home has a name of UTF-8 text (read
        // as the bytes the file system holds).
        for (const auto& entry : std::filesystem::recursive_directory_iterator (home.getFullPathName().toStdString()))
        {
            const auto name = entry.path().filename().string();
            EXPECT_TRUE (ot::utf8::isWholeText (name.data(), name.size())) << entry.path();
        }

        if (c.vst3.isNotEmpty())
            EXPECT_TRUE (juce::File (c.vst3).isDirectory());
    }
}

// A value that is not UTF-8 text names no folder, however it was made: a
// folder would be made under other bytes than the value spells.
TEST_F (SettingsFile, ValuesThatAreNotTextNameNoFolder)
{
    // A surrogate (as the framework's UTF-16 decoder leaves one) and a value
    // past U+10FFFF: a string keeps both as they are.
    for (const char* bytes : { "/tmp/a\xed\xa0\x80b", "/tmp/a\xf4\x90\x80\x80" })
        EXPECT_EQ (ot::paths::folderFromValue (juce::String (juce::CharPointer_UTF8 (bytes))), juce::File()) << bytes;

    // The same folder spelled as text is named.
    EXPECT_EQ (ot::paths::folderFromValue (juce::String::fromUTF8 ("/tmp/caf\xc3\xa9")).getFullPathName(),
               juce::String::fromUTF8 ("/tmp/caf\xc3\xa9"));
}

// A padded reference is replaced by the shortest decimal one, also when it was hexadecimal: 41 in
// hex becomes 65. The five-digit reference in the last attribute is left as it stands, so the text
// is changed only where the length calls for it.
TEST_F (SettingsFile, LongReferencesAreShortenedForTheReader)
{
    const juce::String text = "<r VST3_Path=\"/a&#0000000000000047;b&#x0000000041;\" x=\"&#00047;\"/>";
    const auto forReader = xmlguard::readerText (text);
    ASSERT_TRUE (forReader.has_value());
    EXPECT_EQ (*forReader, "<r VST3_Path=\"/a&#47;b&#65;\" x=\"&#00047;\"/>");

    // The rewritten text is given to the real reader to show that the meaning survived: 47 is the
    // slash between "a" and "b", and 65 is the "A" at the end.
    const auto root = juce::XmlDocument::parse (*forReader);
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getStringAttribute ("VST3_Path"), "/a/bA");
}

TEST_F (SettingsFile, Utf8MustBeStrict)
{
    // The last two cases are a lead byte with nothing after it and a byte that never occurs in
    // UTF-8. None of the strings holds a NUL, so strlen gives their full length.
    const std::pair<const char*, bool> cases[] = {
        { "plain", true },
        { "Jos\xc3\xa9 \xf0\x9f\x8e\xb5", true },
        { "bad\xc0\xafx", false },     // an overlong "/"
        { "\xed\xa0\x80", false },     // a surrogate
        { "\xf4\x90\x80\x80", false }, // past U+10FFFF
        { "cut \xc3", false },
        { "\xff", false },
    };

    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ (xmlguard::isStrictUtf8 (bytes, std::strlen (bytes)), valid) << bytes;
}

// The steps are resolved in the text, before anything is made: "~/a/../v" is the folder v in the
// home. Making the path step by step as it is spelled would first create "a", and "b/c" for the
// other value, and leave them behind.
TEST_F (SettingsFile, DotDotStepsAreResolvedBeforeTheFolderIsMade)
{
    const auto folder = makeFolder ("Music/Orvane Tessik");
    ASSERT_TRUE (folder.getChildFile (settings::fileName)
                     .replaceWithText ("<Plugin_Manager_Settings VST3_Path=\"~/a/../v\" CLAP_Path=\""
                                       + home.getFullPathName() + "/b/c/../../c2\"/>"));

    auto folders = defaultsFor (home);
    settings::resolve (folder, folders);

    EXPECT_EQ (folders[0].getFullPathName(), home.getChildFile ("v").getFullPathName());
    EXPECT_EQ (folders[1].getFullPathName(), home.getChildFile ("c2").getFullPathName());
    EXPECT_TRUE (home.getChildFile ("v").isDirectory());
    EXPECT_TRUE (home.getChildFile ("c2").isDirectory());
    EXPECT_FALSE (home.getChildFile ("a").exists());
    EXPECT_FALSE (home.getChildFile ("b").exists());
}

TEST_F (SettingsFile, ByteOrderMarkIsRead)
{
    const auto folder = makeFolder ("Music/Orvane Tessik");
    const juce::String doc = "<r VST3_Path=\"" + home.getFullPathName() + "/v\"/>";
    juce::MemoryBlock bytes;
    // The three bytes are the UTF-8 byte order mark. They stand before the root element, where
    // other text is refused, so they must be taken off before the document is judged.
    bytes.append ("\xef\xbb\xbf", 3);
    bytes.append (doc.toRawUTF8(), doc.getNumBytesAsUTF8());
    ASSERT_TRUE (folder.getChildFile (settings::fileName).replaceWithData (bytes.getData(), bytes.getSize()));

    auto folders = defaultsFor (home);
    settings::resolve (folder, folders);
    EXPECT_EQ (folders[0].getFullPathName(), home.getChildFile ("v").getFullPathName());
}

// A file of up to 16 MiB is read, one byte more is no settings file: a
// valid document padded with a long note to each size.
TEST_F (SettingsFile, AtMostSixteenMiBIsRead)
{
    const auto folder = makeFolder ("Music/Orvane Tessik");
    const auto file = folder.getChildFile (settings::fileName);
    const std::string head = "<r VST3_Path=\"" + home.getFullPathName().toStdString() + "/v\" Important_Note=\"";
    const std::string tail = "\"/>";

    for (const size_t size : { (size_t) 16 * 1024 * 1024, (size_t) 16 * 1024 * 1024 + 1 })
    {
        // The padding is what remains after the head and the tail, so the file has exactly the
        // wanted size while the document stays valid. Only the size can then make the difference
        // between the two rounds.
        const auto text = head + std::string (size - head.size() - tail.size(), 'n') + tail;
        ASSERT_EQ (text.size(), size);
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

        auto folders = defaultsFor (home);
        settings::resolve (folder, folders);
        // The paths are compared and not the disk, because the folder made in the first round may
        // still be there in the second.
        if (size == (size_t) 16 * 1024 * 1024)
            EXPECT_EQ (folders[0].getFullPathName(), home.getChildFile ("v").getFullPathName()) << size;
        else
            EXPECT_EQ (folders, defaultsFor (home)) << size;
    }
}

TEST_F (SettingsFile, InvalidUtf8FileIsNoSettingsFile)
{
    const auto folder = makeFolder ("Music/Orvane Tessik");
    const auto file = folder.getChildFile (settings::fileName);
    const juce::String start = "<Plugin_Manager_Settings VST3_Path=\"" + home.getFullPathName() + "/bad";
    juce::MemoryBlock bytes;
    bytes.append (start.toRawUTF8(), start.getNumBytesAsUTF8());
    bytes.append ("\xc0\xafx\"/>", 5);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

    auto folders = defaultsFor (home);
    settings::resolve (folder, folders);
    EXPECT_EQ (folders, defaultsFor (home));
    EXPECT_FALSE (home.getChildFile ("bad").exists());
}

// The linear path normaliser.
TEST (PathNormalise, ResolvesDotsAndSlashesInTheText)
{
    // Repeated and trailing slashes go, "." is dropped and ".." takes one step back but never
    // above the root, so "/../../x" is "/x". Names that merely contain dots, such as "..b" or
    // "...", are ordinary names and stay.
    const std::pair<const char*, const char*> cases[] = {
        { "/", "/" },
        { "/a/b", "/a/b" },
        { "/a/b/", "/a/b" },
        { "//a///b//", "/a/b" },
        { "/a/./b/.", "/a/b" },
        { "/a/../b", "/b" },
        { "/a/b/../../c/..", "/" },
        { "/../../x", "/x" },
        { "/a/..b/b../.../c.", "/a/..b/b../.../c." },
        { "/caf\xc3\xa9/./\xe6\x97\xa5", "/caf\xc3\xa9/\xe6\x97\xa5" },
    };

    for (const auto& [in, out] : cases)
        EXPECT_EQ (ot::paths::normalise (juce::String::fromUTF8 (in)), juce::String::fromUTF8 (out)) << in;

    // A million "/." steps: the File constructor's clean-up takes minutes.
    const auto dotted = "/x" + juce::String::repeatedString ("/.", 1000000) + "/../y";
    // The time is printed for whoever reads the log and not checked, so a slow machine does not
    // fail the test.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (ot::paths::normalise (dotted), "/y");
    std::cout << "[ figures  ] normalising 2 MB of \"/.\": " << juce::Time::getMillisecondCounterHiRes() - start
              << " ms" << std::endl;
}

// What a settings value names. "$HOME" and "$CWD" stand for the temporary
// home and the working directory; an empty expectation means "no usable
// folder", so the format keeps its default.
struct ValueCase
{
    const char* name;
    std::string value;
    std::string expected;
};

class PathValue : public TempHome, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P (PathValue, NamesTheFolder)
{
    const auto& c = GetParam();
    // Used on both the value and the expectation, so that the two are filled in with the same
    // folders. The length is passed on because the string may be very long and is already known.
    const auto expand = [this] (const std::string& s)
    {
        return juce::String::fromUTF8 (s.data(), (int) s.size())
            .replace ("$HOME", home.getFullPathName())
            .replace ("$UP", home.getParentDirectory().getFullPathName())
            .replace ("$CWD", juce::File::getCurrentWorkingDirectory().getFullPathName());
    };

    const auto folder = ot::paths::folderFromValue (expand (c.value));

    // The empty expectation is decided before anything is expanded and stands for an empty File,
    // which is how folderFromValue reports that a value names no folder.
    if (c.expected.empty())
        EXPECT_EQ (folder, juce::File()) << folder.getFullPathName();
    else
        EXPECT_EQ (folder.getFullPathName(), expand (c.expected));
}

// The length limit is 4096 characters with the leading slash: 1 + 4095 passes, 1 + 4096 does not.
// The step limit is 1024 and counts the steps as they are spelled: 1025 times "/." is only 2050
// characters long and would shrink to "/", yet it is refused. The case user_tilde_dotdot takes
// root's home to lie directly below "/".
INSTANTIATE_TEST_SUITE_P (
    Cases, PathValue,
    ::testing::Values (ValueCase { "absolute", "/a/b", "/a/b" }, ValueCase { "trailing_slash", "/a/b/", "/a/b" },
                       ValueCase { "dots", "/a/./b/../c", "/a/c" }, ValueCase { "tilde", "~/v", "$HOME/v" },
                       ValueCase { "tilde_alone", "~", "$HOME" }, ValueCase { "tilde_dotdot", "~/a/../../x", "$UP/x" },
                       ValueCase { "user_tilde_dotdot", "~root/../x", "/x" },
                       ValueCase { "unknown_user", "~nosuchuser-ot-test/x", "" },
                       ValueCase { "relative", "rel/a", "$CWD/rel/a" },
                       ValueCase { "relative_dotdot", "a/../b", "$CWD/b" }, ValueCase { "empty", "", "" },
                       ValueCase { "at_the_length_limit", "/" + std::string (4095, 'l'),
                                   "/" + std::string (4095, 'l') },
                       ValueCase { "over_the_length_limit", "/" + std::string (4096, 'l'), "" },
                       ValueCase { "at_the_step_limit",
                                   []
                                   {
                                       std::string s;
                                       for (int i = 0; i < 1024; ++i)
                                           s += "/a";
                                       return s;
                                   }(),
                                   []
                                   {
                                       std::string s;
                                       for (int i = 0; i < 1024; ++i)
                                           s += "/a";
                                       return s;
                                   }() },
                       ValueCase { "over_the_step_limit",
                                   []
                                   {
                                       std::string s;
                                       for (int i = 0; i < 1025; ++i)
                                           s += "/.";
                                       return s;
                                   }(),
                                   "" },
                       ValueCase { "a_million_dots",
                                   "/x" +
                                       []
                                       {
                                           std::string s;
                                           for (int i = 0; i < 1000000; ++i)
                                               s += "/.";
                                           return s;
                                       }(),
                                   "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (PathValueUser, OtherUsersHomeIsTheirs)
{
    // The user database is asked for root's home instead of assuming "/root". The expectation is
    // normalised as well, so that a home of "/" would give "/x" and not "//x".
    const auto* pw = ::getpwnam ("root");
    ASSERT_NE (pw, nullptr);
    EXPECT_EQ (ot::paths::folderFromValue ("~root/a/../x").getFullPathName(),
               ot::paths::normalise (juce::String (pw->pw_dir) + "/x"));
}

// mkdir -p without recursion, for deep and long paths.
TEST_F (SettingsFile, CreatesDeepFoldersStepByStep)
{
    const auto makeFolders = [] (const juce::File& folder)
    { return ot::fileops::attempt ([&] { ot::fileops::makeFolders (folder, false); }); };

    // Steps of two characters are added until the path has 4000. From a home of 30 characters that
    // takes 1985 levels, which shows the depth that is handled without recursion while the path
    // stays below the 4096 bytes Linux allows.
    juce::String deep = home.getFullPathName();
    for (int i = 0; deep.length() < 4000; ++i)
        deep << "/d";

    EXPECT_TRUE (makeFolders (juce::File (deep)).wasOk());
    EXPECT_TRUE (juce::File (deep).isDirectory());
    // Folders that already exist count as success, so a start that finds everything in place is no
    // failure.
    EXPECT_TRUE (makeFolders (juce::File (deep)).wasOk()) << "a second time";

    // A regular file is in the way both as the wanted folder itself and as a parent of it. An
    // entry that merely exists must not be taken for a folder.
    ASSERT_TRUE (home.getChildFile ("plain").replaceWithText ("x"));
    EXPECT_TRUE (makeFolders (home.getChildFile ("plain")).failed());
    EXPECT_TRUE (makeFolders (home.getChildFile ("plain/below")).failed());
    EXPECT_TRUE (makeFolders (juce::File()).failed());

    // The path as a whole is short enough, but one name of 300 characters is over the 255 bytes
    // that common file systems allow, so the failure has to come back from the system's own call.
    const auto tooLong = home.getFullPathName() + "/" + juce::String::repeatedString ("n", 300);
    EXPECT_TRUE (makeFolders (juce::File (tooLong)).failed());
}

// Whatever stands at the settings file's name that is not a regular file (or
// a link to one) is left alone, and start-up goes on with the defaults at
// once. A link to a good file is read.
struct NodeCase
{
    const char* name;
    // Puts the node at the settings file's path. The home is passed along for cases that write a
    // document or need a place outside the settings folder.
    std::function<void (const juce::File& file, const juce::File& home)> make;
    // True when the VST3 path of the document must be used, false when the defaults must stay.
    bool read;
};

class SettingsNode : public TempHome, public ::testing::WithParamInterface<NodeCase>
{
};

TEST_P (SettingsNode, OnlyRegularFilesAreRead)
{
    const auto& c = GetParam();
    const auto folder = makeFolder ("Music/Orvane Tessik");
    const auto file = folder.getChildFile (settings::fileName);
    c.make (file, home);

    struct stat before;
    // lstat looks at the link itself and works for a dangling one too. It also stops the case when
    // nothing was made, as a failed assertion inside make() only leaves make().
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &before), 0);

    auto folders = defaultsFor (home);
    // The time is only printed. A start-up that waited on a pipe or read a device without end
    // would hang here, not fail a comparison.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    settings::resolve (folder, folders);
    const auto took = juce::Time::getMillisecondCounterHiRes() - start;

    if (c.read)
        EXPECT_EQ (folders[0].getFullPathName(), home.getChildFile ("v").getFullPathName());
    else
        EXPECT_EQ (folders, defaultsFor (home));

    struct stat after;
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &after), 0);
    // The same inode and mode show that the node was neither replaced nor turned into another
    // kind.
    EXPECT_EQ (before.st_ino, after.st_ino) << "replaced";
    EXPECT_EQ (before.st_mode, after.st_mode);
    // One entry means that no temporary file is left and that nothing was written through the
    // dangling link, which would have made "nowhere" beside it.
    EXPECT_EQ (listing (folder).size(), 1) << listing (folder).joinIntoString (", ");
    std::cout << "[ figures  ] " << c.name << ": " << took << " ms" << std::endl;
}

namespace
{
    void writeGood (const juce::File& target, const juce::File& home)
    {
        ASSERT_TRUE (target.replaceWithText ("<r VST3_Path=\"" + home.getFullPathName() + "/v\"/>"));
    }

    // Shares its name with the POSIX function from unistd.h; the juce::File argument selects this
    // one.
    void link (const char* target, const juce::File& at)
    {
        ASSERT_EQ (::symlink (target, at.getFullPathName().toRawUTF8()), 0);
    }
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Cases, SettingsNode,
    ::testing::Values (
        NodeCase { "fifo",
                   [] (const juce::File& f, const juce::File&)
                   { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); },
                   false },
        // A pipe whose writer has left a whole document and gone: read, it
        // ends like a file, so only asking what the node is keeps it out.
        NodeCase { "fifo_holding_a_document",
                   [] (const juce::File& f, const juce::File& home)
                   {
                       const auto* path = f.getFullPathName().toRawUTF8();
                       ASSERT_EQ (::mkfifo (path, 0644), 0);
                       // A reader of ours keeps the pipe and its bytes alive
                       // once the writer has closed.
                       static int keeper = -1;
                       // The descriptor is static because it must outlive this function: resolve()
                       // runs later, and a pipe with no open end loses its bytes. A repeated run
                       // closes the one before.
                       if (keeper >= 0)
                           ::close (keeper);
                       // The read end is opened first and without blocking. A blocking open would
                       // wait for a writer, and a non-blocking open of the write end fails while
                       // there is no reader.
                       keeper = ::open (path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                       ASSERT_GE (keeper, 0);
                       const int writer = ::open (path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                       ASSERT_GE (writer, 0);
                       const auto document = ("<r VST3_Path=\"" + home.getFullPathName() + "/v\"/>").toStdString();
                       // The document is far smaller than the pipe's buffer, so a single write
                       // takes all of it although nothing is reading yet.
                       EXPECT_EQ (::write (writer, document.data(), document.size()), (ssize_t) document.size());
                       ::close (writer);
                   },
                   false },
        NodeCase { "link_to_dev_zero", [] (const juce::File& f, const juce::File&) { link ("/dev/zero", f); }, false },
        NodeCase { "link_to_dev_urandom", [] (const juce::File& f, const juce::File&) { link ("/dev/urandom", f); },
                   false },
        NodeCase { "link_to_proc_file", [] (const juce::File& f, const juce::File&) { link ("/proc/self/maps", f); },
                   false },
        NodeCase { "socket",
                   [] (const juce::File& f, const juce::File&)
                   {
                       const int s = ::socket (AF_UNIX, SOCK_STREAM, 0);
                       ASSERT_GE (s, 0);
                       // The zeroed structure and the copy of one byte less keep the path
                       // terminated. The field is short, 108 bytes on Linux: a longer path would
                       // be cut, the socket would get another name and the lstat of the test would
                       // stop the case.
                       sockaddr_un address {};
                       address.sun_family = AF_UNIX;
                       std::strncpy (address.sun_path, f.getFullPathName().toRawUTF8(), sizeof (address.sun_path) - 1);
                       // bind creates the node in the file system, and it stays there after the
                       // descriptor is closed.
                       ASSERT_EQ (::bind (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
                       ::close (s);
                   },
                   false },
        NodeCase { "folder", [] (const juce::File& f, const juce::File&) { ASSERT_TRUE (f.createDirectory()); },
                   false },
        NodeCase { "dangling_link", [] (const juce::File& f, const juce::File&) { link ("nowhere", f); }, false },
        NodeCase { "link_to_good_file",
                   [] (const juce::File& f, const juce::File& home)
                   {
                       // The target lies outside the settings folder, so that the folder still
                       // lists a single entry, the link.
                       const auto target = home.getChildFile ("dotfiles/settings.txt");
                       ASSERT_TRUE (target.getParentDirectory().createDirectory());
                       writeGood (target, home);
                       link (target.getFullPathName().toRawUTF8(), f);
                   },
                   true },
        NodeCase { "regular_file", [] (const juce::File& f, const juce::File& home) { writeGood (f, home); }, true }),
    [] (const auto& info) { return std::string (info.param.name); });

// The home folder every path is built from.
class HomeFolder : public TempHome
{
protected:
    // Taken from the user database and not from HOME, so it stays the same whatever the tests
    // below set the variable to.
    static juce::String userDatabaseHome() { return ot::paths::normalise (::getpwuid (::getuid())->pw_dir); }
};

TEST_F (HomeFolder, EmptyOrRelativeHomeCountsAsUnset)
{
    // An empty HOME put in front of "/.vst3" would name a folder in the root of the file system,
    // which the second check rules out. The others are not absolute, and "~" must not be expanded
    // through itself.
    for (const char* value : { "", "relative/home", "~", "." })
    {
        ::setenv ("HOME", value, 1);
        EXPECT_EQ (ot::paths::homeFolder().getFullPathName(), userDatabaseHome()) << "HOME=" << value;
        EXPECT_NE (ot::formats::defaultFolders (ot::paths::homeFolder())[0].getFullPathName(), "/.vst3");
    }

    ::unsetenv ("HOME");
    EXPECT_EQ (ot::paths::homeFolder().getFullPathName(), userDatabaseHome());

    ::setenv ("HOME", (home.getFullPathName() + "//a/./b/../c/").toRawUTF8(), 1);
    // An absolute HOME is used, but cleaned first: "//a/./b/../c/" after the temporary home
    // becomes "/a/c".
    EXPECT_EQ (ot::paths::homeFolder().getFullPathName(), home.getFullPathName() + "/a/c");
}

// A home whose bytes are not UTF-8 cannot be named by a juce::File: the
// decoder would make another path of it. Nothing is built from it, so no
// settings file is read or written and no default folder exists.
TEST_F (HomeFolder, HomeThatCannotBeNamedGivesNoFolders)
{
    // The byte EB starts a sequence of three in UTF-8 and nothing follows it. The folders are made
    // with plain system calls, which take the bytes as they are.
    const std::string raw = home.getFullPathName().toStdString() + "/caf\xeb";
    ASSERT_EQ (::mkdir (raw.c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((raw + "/Music").c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((raw + "/Music/Orvane Tessik").c_str(), 0755), 0);
    ::setenv ("HOME", raw.c_str(), 1);

    // An empty File is passed from step to step: no home gives no settings folder, no default
    // folders and no meaning for "~".
    EXPECT_EQ (ot::paths::homeFolder(), juce::File());
    EXPECT_EQ (settings::settingsFolder(), juce::File());
    EXPECT_EQ (ot::formats::defaultFolders (ot::paths::homeFolder()), settings::Folders {});
    EXPECT_EQ (ot::paths::folderFromValue ("~/x"), juce::File());

    auto folders = ot::formats::defaultFolders (ot::paths::homeFolder());
    // With the empty folder resolve() has to leave the equally empty folders alone and not fall
    // back to some relative path.
    settings::resolve (settings::settingsFolder(), folders);
    EXPECT_EQ (folders, settings::Folders {});

    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (home.getFullPathName().toStdString()))
        found.push_back (entry.path().string());
    // The order in which a directory is read is not fixed, so the paths are sorted before they are
    // compared. Only the three folders made above may be there, under exactly their own bytes.
    std::sort (found.begin(), found.end());
    EXPECT_EQ (found, (std::vector<std::string> { raw, raw + "/Music", raw + "/Music/Orvane Tessik" }));
    // Removed here by its bytes, as a juce::File cannot name this folder.
    std::filesystem::remove_all (raw);
}
