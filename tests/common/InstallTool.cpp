// Test-only driver of the install engine, for scripts and for runs as another
// user:
//
//   ot_install_tool engine install|uninstall|recover <vst3-folder> <clap-folder> <lv2-folder>
//       runs the engine on the shipped archives; "-" skips a format. recover
//       only resolves what interrupted steps left, as the view's start-up does.
//   ot_install_tool view install|uninstall
//       builds the installer view for $HOME (a display is needed) and clicks
//       SELECT_ALL then INSTALL, with Shift held for an uninstall. Prints one
//       line per format and exits with 0 only when the run succeeded.
//   ot_install_tool layout [size]
//       builds the view at size by size (default 600) in an empty temporary
//       HOME and prints "NAME x y w h" for each hit area, then the hint line
//       as "label x y w h".
//   ot_install_tool settings
//       resolves the settings file for $HOME as the view's start-up does
//       (reading it, or writing it when it is missing) and prints the
//       folder of each format.
//   ot_install_tool formats
//       prints the format table, one "NAME .ext default-folder bundle" line
//       per format, in table order.

#include "MainComponent.h"
#include "EmbeddedResources.h"
#include "core/InstallEngine.h"
#include "core/SharedSettings.h"
#include "panel_success.h"
#include "ViewDriver.h"

#include <iostream>

namespace
{
    int usage()
    {
        std::cerr
            << "usage: ot_install_tool engine install|uninstall|recover <vst3-folder> <clap-folder> <lv2-folder>\n"
               "       ot_install_tool view install|uninstall\n"
               "       ot_install_tool layout [size]\n"
               "       ot_install_tool settings\n"
               "       ot_install_tool formats\n";
        return 2;
    }

    int recoverFolders (const juce::StringArray& folders)
    {
        auto ok = true;

        for (size_t i = 0; i < ot::formats::count; ++i)
        {
            if (folders[(int) i] == "-")
                continue;

            const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (folders[(int) i]);
            const auto result = ot::install::recover (folder, ot::formats::bundleName (i));
            ot::install::emptyTrash (folder, ot::formats::bundleName (i));
            ok = ok && result.wasOk();
            std::cout << ot::formats::bundleName (i) << ": "
                      << (result.wasOk() ? "recovered" : "FAILED " + result.getErrorMessage()) << std::endl;
        }

        return ok ? 0 : 1;
    }

    int runEngine (ot::install::Mode mode, const juce::StringArray& folders)
    {
        std::vector<juce::Result> results;

        for (size_t i = 0; i < ot::formats::count; ++i)
        {
            if (folders[(int) i] == "-")
                continue;

            const auto archive = ot::embedded::archive (i);
            ot::install::Step step;
            step.folder = juce::File::getCurrentWorkingDirectory().getChildFile (folders[(int) i]);
            step.bundleName = ot::formats::bundleName (i);
            step.archiveData = archive.data;
            step.archiveSize = (size_t) archive.size;

            results.push_back (ot::install::runStep (step, mode));
            std::cout << step.bundleName << ": "
                      << (results.back().wasOk() ? "ok" : "FAILED " + results.back().getErrorMessage()) << std::endl;
        }

        // As the window does after the card; its outcome is no step's.
        for (size_t i = 0; i < ot::formats::count; ++i)
            if (folders[(int) i] != "-")
                ot::install::emptyTrash (juce::File::getCurrentWorkingDirectory().getChildFile (folders[(int) i]),
                                         ot::formats::bundleName (i));

        return ot::install::allSucceeded (results) ? 0 : 1;
    }

    int runView (bool uninstall)
    {
        juce::ScopedJuceInitialiser_GUI gui;
        MainComponent view;

        const auto click = [&view] (const juce::String& name)
        {
            const auto clicked = ot::driver::click (view, name);
            if (clicked.failed())
                std::cerr << clicked.getErrorMessage() << std::endl;
            return clicked.wasOk();
        };

        if (! click ("SELECT_ALL"))
            return 1;
        view.modifierKeysChanged (juce::ModifierKeys (uninstall ? juce::ModifierKeys::shiftModifier : 0));
        if (! click ("INSTALL"))
            return 1;

        const auto* result = view.getSuccessPanel();
        const auto succeeded = result != nullptr && result->operationSucceeded;

        for (int i = 0; i < 3; ++i)
            std::cout << view.getBundle (i).getFullPathName() << ": " << (view.isInstalled (i) ? "present" : "absent")
                      << std::endl;

        std::cout << "run " << (succeeded ? "succeeded" : "FAILED") << std::endl;
        return succeeded ? 0 : 1;
    }
    void printBounds (const juce::String& name, juce::Rectangle<int> r)
    {
        std::cout << name << " " << r.getX() << " " << r.getY() << " " << r.getWidth() << " " << r.getHeight()
                  << std::endl;
    }

    int runLayout (int size)
    {
        // An empty HOME of its own: building the view reads and may write there.
        const auto* oldHome = std::getenv ("HOME");
        const juce::String previousHome (oldHome != nullptr ? oldHome : "");
        const auto home = juce::File::createTempFile ("layout-home");
        if (! home.createDirectory())
            return 1;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

        {
            juce::ScopedJuceInitialiser_GUI gui;
            MainComponent view;
            view.setSize (size, size);

            for (auto* child : view.getChildren())
                if (auto* button = dynamic_cast<juce::Button*> (child))
                    printBounds (button->getName(), button->getBounds());

            printBounds ("label", view.getVersionLabel().getBounds());
        }

        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        home.deleteRecursively();
        return 0;
    }

    int resolveSettings()
    {
        auto folders = ot::formats::defaultFolders (ot::paths::homeFolder());
        ot::settings::resolve (ot::settings::settingsFolder(), folders);

        for (const auto& folder : folders)
            std::cout << folder.getFullPathName() << std::endl;
        return 0;
    }

    int printFormats()
    {
        for (size_t i = 0; i < ot::formats::count; ++i)
        {
            const auto& row = ot::formats::rows[i];
            std::cout << row.name << " " << row.extension << " " << row.defaultFolder << " "
                      << ot::formats::bundleName (i) << std::endl;
        }
        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() == 1 && args[0] == "formats")
        return printFormats();

    if (args.size() == 1 && args[0] == "settings")
        return resolveSettings();

    if (args[0] == "layout" && args.size() <= 2)
    {
        const auto size = args.size() == 2 ? args[1].getIntValue() : 600;
        return size >= 128 && size <= 4096 ? runLayout (size) : usage();
    }

    if (args.size() == 5 && args[0] == "engine" && args[1] == "recover")
        return recoverFolders (juce::StringArray (args.begin() + 2, 3));

    if (args.size() < 2 || (args[1] != "install" && args[1] != "uninstall"))
        return usage();

    const auto uninstall = args[1] == "uninstall";

    if (args[0] == "engine" && args.size() == 5)
        return runEngine (uninstall ? ot::install::Mode::uninstall : ot::install::Mode::install,
                          juce::StringArray (args.begin() + 2, 3));

    if (args[0] == "view" && args.size() == 2)
        return runView (uninstall);

    return usage();
}
