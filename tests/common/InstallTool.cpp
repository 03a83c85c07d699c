// Test-only driver of the installer view, for scripts: the engine's commands
// of EngineCommands.h (engine ..., formats), and
//
//   ot_install_tool view install|uninstall
//       builds the installer view for $HOME (a display is needed) and clicks
//       SELECT_ALL then INSTALL, with Shift held for an uninstall. Prints one
//       line per format and exits with 0 only when the run succeeded.
//   ot_install_tool layout [size]
//       builds the view at size by size (default 600) in an empty temporary
//       HOME and prints "NAME x y w h" for each hit area, then the hint line
//       as "label x y w h".

#include "EngineCommands.h"
#include "view/MainComponent.h"
#include "view/panel_success.h"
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
        if (! click ("INSTALL") || ! ot::driver::pumpUntil ([&view] { return ! view.isRunning(); }))
            return 1;

        // The window empties the trash after the card, on a thread of its
        // own: stay until it has, as a window left open would.
        const auto trashEmptied = [&view]
        {
            for (int i = 0; i < 3; ++i)
                if (! view.getFormatFolder (i)
                          .findChildFiles (juce::File::findDirectories, false, "*.trash-*")
                          .isEmpty())
                    return false;
            return true;
        };
        if (! ot::driver::pumpUntil (trashEmptied, 10000))
            std::cerr << "the trash was not emptied within 10 s" << std::endl;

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

} // namespace

int main (int argc, char** argv)
{
    const juce::StringArray args (argv + 1, argc - 1);

    if (const auto status = ot::tool::runEngineCommand (args); status >= 0)
        return status;

    if (args.size() >= 1 && args[0] == "layout" && args.size() <= 2)
    {
        const auto size = args.size() == 2 ? args[1].getIntValue() : 600;
        return size >= 128 && size <= 4096 ? runLayout (size) : usage();
    }

    if (args.size() == 2 && args[0] == "view" && (args[1] == "install" || args[1] == "uninstall"))
        return runView (args[1] == "uninstall");

    return usage();
}
