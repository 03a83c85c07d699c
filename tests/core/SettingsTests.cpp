#include "TempHome.h"
#include "core/SharedSettings.h"
#include "core/XmlGuard.h"

#include <cstring>

namespace settings = ot::settings;
namespace xmlguard = ot::xmlguard;

namespace
{
    settings::Folders defaultsFor (const juce::File& home)
    {
        return { home.getChildFile (".vst3"), home.getChildFile (".clap"), home.getChildFile (".lv2") };
    }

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
    const auto folder = makeFolder ("Music/Orvane Tessik");
    auto folders = defaultsFor (juce::File ("/home/alice"));
    settings::resolve (folder, folders);

    const juce::String expected = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n")
                                  + "<Plugin_Manager_Settings Important_Note:=\"" + note + "\"\r\n"
                                  + juce::String::repeatedString (" ", 24)
                                  + " CLAP_Path=\"/home/alice/.clap\" VST3_Path=\"/home/alice/.vst3\""
                                    " LV2_Path=\"/home/alice/.lv2\"/>\r\n";

    juce::MemoryBlock written;
    ASSERT_TRUE (folder.getChildFile ("PluginManagerSettings.txt").loadFileAsData (written));
    EXPECT_EQ (written.toString(), expected);
    EXPECT_EQ (written.getSize(), (size_t) expected.getNumBytesAsUTF8());

    // The defaults are used and not created.
    EXPECT_EQ (folders[0].getFullPathName(), "/home/alice/.vst3");
    EXPECT_FALSE (home.getChildFile (".vst3").exists());
}

TEST_F (SettingsFile, LongHomeWrapsTheLastAttributes)
{
    const auto folder = makeFolder ("Music/Orvane Tessik");
    auto folders = defaultsFor (juce::File ("/home/a-rather-long-user-name"));
    settings::resolve (folder, folders);

    const auto lines = juce::StringArray::fromLines (folder.getChildFile (settings::fileName).loadFileAsString());
    const auto indent = juce::String::repeatedString (" ", 24);
    ASSERT_GE (lines.size(), 5);
    EXPECT_EQ (lines[3], indent + " CLAP_Path=\"/home/a-rather-long-user-name/.clap\" VST3_Path=\"/home/a-rather-long-user-name/.vst3\"");
    EXPECT_EQ (lines[4], indent + " LV2_Path=\"/home/a-rather-long-user-name/.lv2\"/>");
}

TEST_F (SettingsFile, WithoutTheMakersFolderNothingIsCreated)
{
    auto folders = defaultsFor (home);
    settings::resolve (settingsFolder(), folders);

    EXPECT_TRUE (listing (home).isEmpty()) << listing (home).joinIntoString (", ");
    EXPECT_EQ (folders, defaultsFor (home));
}

// Each case writes a settings file, resolves, and checks the folders and that
// the file was left exactly as it was.
struct ReadCase
{
    const char* name;
    const char* text; // "$HOME" stands for the temporary home
    std::array<const char*, 3> expected; // relative to HOME, or absolute
    std::array<bool, 3> created;
};

class SettingsRead : public TempHome, public ::testing::WithParamInterface<ReadCase>
{
};

TEST_P (SettingsRead, ResolvesAndLeavesTheFileAlone)
{
    const auto& c = GetParam();
    makeFolder ("Music/Orvane Tessik");
    const auto text = juce::String (c.text).replace ("$HOME", home.getFullPathName());
    ASSERT_TRUE (settingsFile().replaceWithText (text, false, false, nullptr));

    juce::MemoryBlock before;
    settingsFile().loadFileAsData (before);

    auto folders = defaultsFor (home);
    settings::resolve (settingsFolder(), folders);

    for (size_t i = 0; i < 3; ++i)
    {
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
    auto accented = home.getChildFile (juce::CharPointer_UTF8 ("Jos\xc3\xa9 M\xc3\xbcller"));
    ASSERT_TRUE (accented.createDirectory());
    setHome (accented);

    const auto folder = accented.getChildFile ("Music/Orvane Tessik");
    ASSERT_TRUE (folder.createDirectory());

    auto written = defaultsFor (accented);
    settings::resolve (folder, written);

    const auto text = folder.getChildFile (settings::fileName).loadFileAsString();
    EXPECT_TRUE (text.contains ("Jos&#233; M&#252;ller/.vst3\"")) << text;
    EXPECT_TRUE (juce::CharPointer_ASCII::isValidString (text.toRawUTF8(), 1 << 20));

    // A second start reads the file back to the same folders.
    settings::Folders read { juce::File ("/nowhere/a"), juce::File ("/nowhere/b"), juce::File ("/nowhere/c") };
    settings::resolve (folder, read);
    EXPECT_EQ (read, written);
}

TEST_F (SettingsFile, PlainDocumentScan)
{
    auto nested = [] (int depth)
    {
        juce::String s;
        for (int i = 0; i < depth; ++i)
            s << "<e a=\"x\">";
        return s;
    };

    EXPECT_TRUE (xmlguard::isPlainDocument (nested (xmlguard::maxNestingDepth)));
    EXPECT_FALSE (xmlguard::isPlainDocument (nested (xmlguard::maxNestingDepth + 1)));

    juce::String siblings;
    for (int i = 0; i < 1000; ++i)
        siblings << "<e/><!-- <a><b> & --><f>&amp;&#233;&#x1F3B5;</f>";
    EXPECT_TRUE (xmlguard::isPlainDocument ("<?xml version=\"1.0\"?><root>" + siblings + "</root>"));

    // A quote in an instruction or a declaration must not hide what follows.
    EXPECT_FALSE (xmlguard::isPlainDocument ("<? ' ?><r>" + nested (100)));
    EXPECT_FALSE (xmlguard::isPlainDocument ("<r a='" + nested (100)));

    for (const char* text : { "<!DOCTYPE r [<!ENTITY a \"&Xa;\">]><r/>", "<r a=\"&nosuch;\"/>", "<r a=\"&#xD800;\"/>",
                              "<r a=\"&#99999999999;\"/>", "<r a=\"&#0;\"/>", "<r a=\"& x\"/>", "<!-- open" })
        EXPECT_FALSE (xmlguard::isPlainDocument (text)) << text;
}

TEST_F (SettingsFile, Utf8MustBeStrict)
{
    const std::pair<const char*, bool> cases[] = {
        { "plain", true },
        { "Jos\xc3\xa9 \xf0\x9f\x8e\xb5", true },
        { "bad\xc0\xafx", false },         // an overlong "/"
        { "\xed\xa0\x80", false },          // a surrogate
        { "\xf4\x90\x80\x80", false },      // past U+10FFFF
        { "cut \xc3", false },
        { "\xff", false },
    };

    for (const auto& [bytes, valid] : cases)
        EXPECT_EQ (xmlguard::isStrictUtf8 (bytes, std::strlen (bytes)), valid) << bytes;
}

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
    bytes.append ("\xef\xbb\xbf", 3);
    bytes.append (doc.toRawUTF8(), doc.getNumBytesAsUTF8());
    ASSERT_TRUE (folder.getChildFile (settings::fileName).replaceWithData (bytes.getData(), bytes.getSize()));

    auto folders = defaultsFor (home);
    settings::resolve (folder, folders);
    EXPECT_EQ (folders[0].getFullPathName(), home.getChildFile ("v").getFullPathName());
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
