#include "EngineTestSupport.h"
#include "view/MainComponent.h"
#include "OnScreen.h"
#include "view/panel_success.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

using namespace enginetest;

namespace
{
    // The installer view's buttons, clicked the way the framework delivers a
    // click: straight into buttonClicked on the message thread.
    class InstallActions : public OnScreen
    {
    protected:
        static std::array<bool, 3> selection (const MainComponent& view)
        {
            return { view.isSelected (0), view.isSelected (1), view.isSelected (2) };
        }

        // The result the last run reported, or nothing before the first run.
        static std::optional<bool> reported (const MainComponent& view)
        {
            if (const auto* panel = view.getSuccessPanel())
                return panel->operationSucceeded;
            return std::nullopt;
        }

        // A run's click lasts until its card and until what the run moved
        // into the trash is deleted, on a thread of its own after the card:
        // the files are compared only once that is over.
        static void click (juce::Component& parent, const juce::String& name)
        {
            OnScreen::click (parent, name);

            if (auto* view = dynamic_cast<MainComponent*> (&parent); view != nullptr && name == "INSTALL")
                waitForTheTrash (*view);
        }

        // Only the format folders are listed: a home may hold names that are
        // not UTF-8, which the framework's listing cannot take.
        static void waitForTheTrash (const MainComponent& view)
        {
            const auto emptied = [&view]
            {
                for (int i = 0; i < 3; ++i)
                {
                    const auto& folder = view.getFormatFolder (i);

                    if (folder.isDirectory()
                        && ! folder.findChildFiles (juce::File::findDirectories, false, "*.trash-*").isEmpty())
                        return false;
                }
                return true;
            };
            EXPECT_TRUE (ot::driver::pumpUntil (emptied)) << "the trash was never emptied";
        }

        static void hold (MainComponent& view, int modifiers)
        {
            view.modifierKeysChanged (juce::ModifierKeys (modifiers));
        }

        // The plain unpack of each format's archive, for comparing installs.
        juce::StringArray expectedBundle (int format) const
        {
            const auto p = payload (format);
            return plainUnpack (p.data, (size_t) p.size, home.getChildFile ("reference"));
        }
    };
} // namespace

TEST_F (InstallActions, FormatTogglesFlipAndSelectAllOnlySets)
{
    MainComponent view;
    ASSERT_EQ (selection (view), (std::array<bool, 3> { false, false, false }));
    const auto files = snapshot (home);

    for (int format = 0; format < 3; ++format)
    {
        const auto before = selection (view);
        click (view, format_names[format]);
        auto flipped = before;
        flipped[(size_t) format] = ! flipped[(size_t) format];
        EXPECT_EQ (selection (view), flipped) << format_names[format];
        click (view, format_names[format]);
        EXPECT_EQ (selection (view), before) << format_names[format];
    }

    click (view, "CLAP");
    for (int i = 0; i < 2; ++i)
    {
        click (view, "SELECT_ALL");
        EXPECT_EQ (selection (view), (std::array<bool, 3> { true, true, true }));
    }

    EXPECT_EQ (reported (view), std::nullopt);
    EXPECT_EQ (snapshot (home), files) << "selecting touched files";
}

TEST_F (InstallActions, InstallInstallsTheSelectedFormatsAndClearsTheSelection)
{
    MainComponent view;
    click (view, "VST3");
    click (view, "LV2");
    click (view, "INSTALL");

    EXPECT_EQ (reported (view), true);
    EXPECT_EQ (selection (view), (std::array<bool, 3> { false, false, false }));
    EXPECT_EQ (snapshot (view.getFormatFolder (0)), expectedBundle (0));
    EXPECT_FALSE (view.getFormatFolder (1).exists());
    EXPECT_EQ (snapshot (view.getFormatFolder (2)), expectedBundle (2));

    // Nothing selected now: the next click touches nothing and reports failure.
    const auto before = snapshot (home);
    click (view, "INSTALL");
    EXPECT_EQ (reported (view), false);
    EXPECT_EQ (snapshot (home), before);

    click (view, "SELECT_ALL");
    click (view, "INSTALL");
    EXPECT_EQ (reported (view), true);
    for (int format = 0; format < 3; ++format)
    {
        EXPECT_TRUE (view.isInstalled (format));
        EXPECT_EQ (snapshot (view.getFormatFolder (format)), expectedBundle (format)) << format;
    }
}

TEST_F (InstallActions, ShiftTurnsTheRunIntoAnUninstallAndCtrlAltChangeNothing)
{
    MainComponent view;
    click (view, "SELECT_ALL");
    click (view, "INSTALL");
    ASSERT_EQ (reported (view), true);
    click (view, "VST3");
    click (view, "CLAP");

    for (const auto modifier : { juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        hold (view, modifier);
        EXPECT_FALSE (view.isUninstallMode());
        hold (view, 0);
        EXPECT_EQ (selection (view), (std::array<bool, 3> { true, true, false }));
    }

    hold (view, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE (view.isUninstallMode());
    click (view, "INSTALL");

    EXPECT_EQ (reported (view), true);
    EXPECT_FALSE (view.isInstalled (0));
    EXPECT_FALSE (view.isInstalled (1));
    EXPECT_TRUE (view.isInstalled (2));
    EXPECT_EQ (selection (view), (std::array<bool, 3> { false, false, false }));

    // An uninstall of a bundle that is not there succeeds and writes nothing.
    click (view, "VST3");
    const auto before = snapshot (home);
    click (view, "INSTALL");
    EXPECT_EQ (reported (view), true);
    EXPECT_EQ (snapshot (home), before);

    hold (view, 0);
    EXPECT_FALSE (view.isUninstallMode());
    click (view, "CLAP");
    click (view, "INSTALL");
    EXPECT_TRUE (view.isInstalled (1));
}

// One format fails (its folder's path is a plain file), the other succeeds:
// the run reports failure whichever of the two comes last, and the good one
// is really installed.
TEST_F (InstallActions, OneFailingFormatFailsTheRunWhateverItsPlace)
{
    for (const auto failing : { 0, 1 })
    {
        SCOPED_TRACE (failing == 0 ? "the lower format fails" : "the higher format fails");
        for (const auto* name : { ".vst3", ".clap" })
            home.getChildFile (name).deleteRecursively();

        const auto blocked = home.getChildFile (payload (failing).folderName);
        ASSERT_TRUE (blocked.replaceWithText ("in the way"));
        const auto good = 1 - failing;

        MainComponent view;
        click (view, "VST3");
        click (view, "CLAP");
        click (view, "INSTALL");

        EXPECT_EQ (reported (view), false);
        EXPECT_EQ (blocked.loadFileAsString(), "in the way");
        EXPECT_EQ (snapshot (view.getFormatFolder (good)), expectedBundle (good));
        EXPECT_EQ (selection (view), (std::array<bool, 3> { false, false, false }));
    }
}

// A home whose bytes are not UTF-8 (a legacy encoding) cannot be named by the
// framework's paths, which would decode it into other folders: the installer
// starts, installs nothing anywhere and reports the failure.
TEST_F (InstallActions, HomeThatCannotBeNamedInstallsNowhere)
{
    const std::string raw = home.getFullPathName().toStdString() + "/caf\xeb";
    ASSERT_EQ (::mkdir (raw.c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((raw + "/Music").c_str(), 0755), 0);
    ASSERT_EQ (::mkdir ((raw + "/Music/Orvane Tessik").c_str(), 0755), 0);
    ::setenv ("HOME", raw.c_str(), 1);

    const juce::StringArray atRoot { "/.vst3", "/.clap", "/.lv2", "/Pellum.vst3", "/Pellum.clap", "/Pellum.lv2" };
    for (const auto& path : atRoot)
        ASSERT_FALSE (juce::File (path).exists()) << path;

    {
        MainComponent view;
        click (view, "SELECT_ALL");
        click (view, "INSTALL");
        EXPECT_EQ (reported (view), false);

        // The support page names no file at all rather than a false one.
        click (view, "SUPPORT");
        const auto about = view.getSupportPanel()->getAboutText();
        EXPECT_FALSE (about.contains ("PluginManagerSettings.txt")) << about;
        EXPECT_TRUE (about.endsWith ("The settings file cannot be used, because the name of your home folder is not "
                                     "valid UTF-8."))
            << about;
    }

    for (const auto& path : atRoot)
        EXPECT_FALSE (juce::File (path).exists()) << path;

    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator (home.getFullPathName().toStdString()))
        if (entry.path().string().find ("/.cache") == std::string::npos)
            found.push_back (entry.path().string());
    std::sort (found.begin(), found.end());
    EXPECT_EQ (found, (std::vector<std::string> { raw, raw + "/Music", raw + "/Music/Orvane Tessik" }));
    std::filesystem::remove_all (raw);
}

// Shift+Return on INSTALL uninstalls, also when Shift comes up before the
// program gets round to anything posted by the key press: the run is the
// one the keys asked for at the moment Return went down.
TEST_F (InstallActions, ShiftReturnUninstallsThoughShiftIsReleasedAtOnce)
{
    MainComponent view;
    view.setSize (600, 600);
    show (view);
    click (view, "SELECT_ALL");
    click (view, "INSTALL");
    ASSERT_EQ (reported (view), true);
    ASSERT_TRUE (view.isInstalled (0));
    click (view, "VST3");

    auto* install = ot::driver::findButton (view, "INSTALL");
    ASSERT_NE (install, nullptr);
    install->grabKeyboardFocus();
    ASSERT_TRUE (install->hasKeyboardFocus (false));

    hold (view, juce::ModifierKeys::shiftModifier);
    ASSERT_TRUE (view.isUninstallMode());
    auto* peer = view.getPeer();
    ASSERT_NE (peer, nullptr);
    // Delivered as the window delivers a key, then Shift let go at once.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey, juce::ModifierKeys::shiftModifier, 0));
    hold (view, 0);

    for (int i = 0; i < 100 && view.isInstalled (0); ++i)
        pump (50);

    EXPECT_FALSE (view.isInstalled (0));
    EXPECT_TRUE (view.isInstalled (1));
    EXPECT_TRUE (view.isInstalled (2));
}
