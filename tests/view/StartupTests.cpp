/*
 * Checks what building a view finds in the home folder and what it leaves there. The constructor
 * itself looks for bundles, resolves interrupted installs and reads or writes the settings file,
 * so each test that needs files lays them out before it creates the view. Only the deletion of
 * leftovers waits for startUp(). Formats are addressed by index: 0 is VST3, 1 is CLAP and 2 is
 * LV2.
 */
#include "view/MainComponent.h"
#include "TempHome.h"
#include "ViewDriver.h"

using Startup = TempHome;

TEST_F (Startup, SelectsExactlyTheFormatsWhoseBundlesExist)
{
    // VST3 as a folder, LV2 as a plain file: both count; CLAP is absent.
    makeFolder (".vst3/Pellum.vst3");
    makeFolder (".lv2");
    // The folder has to be there first, as writing a file does not create its parent.
    ASSERT_TRUE (home.getChildFile (".lv2/Pellum.lv2").replaceWithText ("x"));

    MainComponent view;
    EXPECT_TRUE (view.isSelected (0));
    EXPECT_FALSE (view.isSelected (1));
    EXPECT_TRUE (view.isSelected (2));
    // The bundle's path is known even when nothing exists there.
    EXPECT_EQ (view.getBundle (1).getFullPathName(), home.getChildFile (".clap/Pellum.clap").getFullPathName());
}

// An install killed after its bundle was complete but before it was in place,
// and one killed while unpacking: the start-up puts the complete bundle back
// (so its row shows it) and moves the rest out of the way, creating no
// folder; the rest is deleted once the view has drawn its first frame.
TEST_F (Startup, ResolvesWhatAnInterruptedInstallLeft)
{
    // The complete bundle lies under "new" inside the staging folder; the CLAP staging folder
    // below has no "new", only a partial file, so there is nothing in it to put back.
    const auto complete = makeFolder (".vst3/.Pellum.vst3.staging-Ab12Cd/new/Contents/x86_64-linux");
    ASSERT_TRUE (complete.getChildFile ("Pellum.so").replaceWithText ("library"));
    ASSERT_TRUE (makeFolder (".clap/.Pellum.clap.staging-Ef34Gh").getChildFile ("partial").replaceWithText ("half"));

    MainComponent view;
    EXPECT_TRUE (view.isSelected (0));
    EXPECT_EQ (home.getChildFile (".vst3/Pellum.vst3/Contents/x86_64-linux/Pellum.so").loadFileAsString(), "library");
    EXPECT_FALSE (view.isSelected (1));
    EXPECT_FALSE (home.getChildFile (".clap/.Pellum.clap.staging-Ef34Gh").exists());
    EXPECT_FALSE (home.getChildFile (".lv2").exists());

    // The four entries are Pellum.vst3, Contents, x86_64-linux and Pellum.so. Anything more in
    // either folder is a leftover not yet deleted.
    const auto settled = [this]
    { return listing (home.getChildFile (".vst3")).size() == 4 && listing (home.getChildFile (".clap")).isEmpty(); };

    // Running the message loop alone must not start the deletion; the leftovers have lost their
    // old names but still lie in the format folders.
    ot::driver::pump (300);
    EXPECT_FALSE (settled()) << "deleted before the start-up work";

    // What the window does once its first frame is out.
    view.startUp();

    // The deletion need not be finished when startUp() returns, so allow it up to 50 * 100 ms = 5
    // s.
    for (int i = 0; i < 50 && ! settled(); ++i)
        ot::driver::pump (100);

    EXPECT_TRUE (settled()) << listing (home.getChildFile (".vst3")).joinIntoString (", ") << " | "
                            << listing (home.getChildFile (".clap")).joinIntoString (", ");
}

TEST_F (Startup, NothingInstalledSelectsNothingAndCreatesNothing)
{
    MainComponent view;
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (view.isSelected (i));
    // Not even the settings file is written, because its folder, Music/Orvane Tessik, is missing
    // and the view does not create it.
    EXPECT_TRUE (listing (home).isEmpty()) << listing (home).joinIntoString (", ");
}

TEST_F (Startup, BuildsTheViewAsLaidDown)
{
    MainComponent view;

    EXPECT_EQ (view.getWidth(), 600);
    EXPECT_EQ (view.getHeight(), 600);
    EXPECT_EQ (view.getUnit(), 6.0f);
    EXPECT_FALSE (view.isUninstallMode());
    EXPECT_EQ (view.getVersionLabel().getText(), "1.0.5");

    // Children from bottom to top: nine invisible, clickable hit areas, then the label.
    const juce::StringArray names { "EULA", "MANUAL", "WEBSITE", "SUPPORT",   "VST3",
                                    "CLAP", "LV2",    "INSTALL", "SELECT_ALL" };
    // An assertion that stops the test, since the loop below takes the children by index.
    ASSERT_EQ (view.getNumChildComponents(), 10);
    for (int i = 0; i < names.size(); ++i)
    {
        auto* button = dynamic_cast<juce::TextButton*> (view.getChildComponent (i));
        ASSERT_NE (button, nullptr) << i;
        EXPECT_EQ (button->getName(), names[i]);
        EXPECT_EQ (button->getButtonText(), "");
        // Alpha 0 keeps the button from being seen while it still takes clicks; hiding it with
        // setVisible would stop the clicks too.
        EXPECT_EQ (button->getAlpha(), 0.0f);
        EXPECT_TRUE (button->isVisible());
    }
    EXPECT_EQ (view.getChildComponent (9), &view.getVersionLabel());

    EXPECT_EQ (format_names.joinIntoString (","), "VST3,CLAP,LV2,AAX,AudioUnit V2,AudioUnit V3");
    // Only the first three names have an extension, at the same indexes, so the two lists cannot
    // be walked together to the end of the names.
    EXPECT_EQ (format_extensions.joinIntoString (","), ".vst3,.clap,.lv2");
    // SETTINGS has a name here but no hit area among the children above.
    EXPECT_EQ (extra_names.joinIntoString (","), "EULA,MANUAL,WEBSITE,SUPPORT,SETTINGS");
}

TEST_F (Startup, UsesTheFoldersTheSettingsFileNames)
{
    makeFolder ("Music/Orvane Tessik");
    makeFolder ("elsewhere/clap/Pellum.clap");
    ASSERT_TRUE (settingsFile().replaceWithText ("<Plugin_Manager_Settings CLAP_Path=\"" + home.getFullPathName()
                                                 + "/elsewhere/clap\" VST3_Path=\"" + home.getFullPathName()
                                                 + "/new/vst3\"/>"));

    MainComponent view;
    EXPECT_TRUE (view.isSelected (1));
    // A folder named in the settings file is created when missing, here together with its parent
    // "new". LV2 is not named, so it falls back to the default folder, which is left uncreated.
    EXPECT_TRUE (home.getChildFile ("new/vst3").isDirectory());
    EXPECT_EQ (view.getFormatFolder (2).getFullPathName(), home.getChildFile (".lv2").getFullPathName());
    EXPECT_FALSE (home.getChildFile (".lv2").exists());
}

TEST_F (Startup, FirstStartWritesTheSettingsFileForThisHome)
{
    // With this folder in place the first start writes the file; without it the home would stay
    // empty.
    makeFolder ("Music/Orvane Tessik");
    MainComponent view;

    const auto xml = juce::XmlDocument::parse (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Plugin_Manager_Settings");
    EXPECT_EQ (xml->getStringAttribute ("VST3_Path"), home.getChildFile (".vst3").getFullPathName());
    EXPECT_EQ (xml->getStringAttribute ("CLAP_Path"), home.getChildFile (".clap").getFullPathName());
    EXPECT_EQ (xml->getStringAttribute ("LV2_Path"), home.getChildFile (".lv2").getFullPathName());
    // The default paths are only written down; the folders themselves are not created.
    EXPECT_FALSE (home.getChildFile (".vst3").exists());
}
