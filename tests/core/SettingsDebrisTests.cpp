#include "TempHome.h"
#include "core/settings/SharedSettings.h"

namespace settings = ot::settings;

using SettingsDebris = TempHome;

// A write of the settings file that was killed leaves its temporary file:
// the file's name after a dot, ".new-" and six letters or digits. The next
// start removes exactly those. A name of the same form and length with any
// other character in the last six is another program's, and stays, as does
// one of another length.
TEST_F (SettingsDebris, OnlyOurTemporaryNamesGo)
{
    const auto folder = makeFolder ("Music/Orvane Tessik");
    const auto named = [&folder] (const std::string& tail)
    { return folder.getChildFile (juce::String::fromUTF8 ((".PluginManagerSettings.txt.new-" + tail).c_str())); };
    const std::string ours[] = { "Ab12Cd", "zzzzzz", "000000", "AZaz09" };
    const std::string foreign[] = { "Ab12C!",       "ab cd1", "ab.cd1",  "ab-cd1", "ab_cd1",
                                    "\xc3\xa9rest", "Ab12C~", "Ab12Cd~", "Ab12C" };

    for (const auto& tail : ours)
        ASSERT_TRUE (named (tail).replaceWithText ("half a file")) << tail;
    for (const auto& tail : foreign)
        ASSERT_TRUE (named (tail).replaceWithText ("theirs")) << tail;

    settings::Folders folders { home.getChildFile (".vst3"), home.getChildFile (".clap"), home.getChildFile (".lv2") };
    settings::resolve (folder, folders);

    int checked = 0;
    for (const auto& tail : ours)
    {
        EXPECT_FALSE (named (tail).exists()) << "left: " << tail;
        ++checked;
    }
    for (const auto& tail : foreign)
    {
        EXPECT_TRUE (named (tail).existsAsFile()) << "removed: " << tail;
        ++checked;
    }
    EXPECT_EQ (checked, 13);
    EXPECT_TRUE (settingsFile().existsAsFile());
}
