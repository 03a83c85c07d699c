#pragma once

// The engine's commands of the test drivers, shared by ot_engine_tool (no
// GUI library) and ot_install_tool (which adds the view's):
//
//   engine install|uninstall|recover <vst3-folder> <clap-folder> <lv2-folder>
//       runs the engine on the shipped archives (or those of $OT_ARCHIVE_DIR);
//       "-" skips a format. recover
//       only resolves what interrupted steps left, as the view's start-up does.
//   formats
//       prints the format table, one "NAME .ext default-folder bundle" line
//       per format, in table order.
//   settings
//       resolves the settings file for $HOME as the view's start-up does
//       (reading it, or writing it when it is missing) and prints the
//       folder of each format.
//
// runEngineCommand returns the exit status, or -1 for arguments it does not
// know.

#include "view/EmbeddedResources.h"
#include "core/install/InstallEngine.h"
#include "core/settings/SharedSettings.h"
#include "run/RunController.h"

#include <iostream>

namespace ot::tool
{
    inline int recoverFolders (const juce::StringArray& folders)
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

    inline int runEngine (ot::install::Mode mode, const juce::StringArray& folders)
    {
        std::vector<install::Step> steps;

        // OT_ARCHIVE_DIR names a folder of <format>.zip files to install
        // instead of the embedded ones (a many-file payload for the tests).
        const auto archiveDir = juce::SystemStats::getEnvironmentVariable ("OT_ARCHIVE_DIR", {});
        std::vector<std::unique_ptr<juce::MemoryMappedFile>> mapped;

        for (size_t i = 0; i < ot::formats::count; ++i)
        {
            if (folders[(int) i] == "-")
                continue;

            steps.push_back (
                ot::embedded::step (i, juce::File::getCurrentWorkingDirectory().getChildFile (folders[(int) i])));

            if (archiveDir.isNotEmpty())
            {
                const auto zip =
                    juce::File (archiveDir)
                        .getChildFile (juce::String (ot::formats::rows[i].extension).substring (1) + ".zip");
                mapped.push_back (std::make_unique<juce::MemoryMappedFile> (zip, juce::MemoryMappedFile::readOnly));

                if (mapped.back()->getData() == nullptr)
                {
                    std::cerr << "cannot map " << zip.getFullPathName() << std::endl;
                    return 2;
                }

                steps.back().archiveData = mapped.back()->getData();
                steps.back().archiveSize = mapped.back()->getSize();
            }
        }

        run::RunController controller;
        const auto results = controller.run (steps, mode,
                                             { {},
                                               [&steps] (size_t i, const juce::Result& r) {
                                                   std::cout << steps[i].bundleName << ": "
                                                             << (r.wasOk() ? "ok" : "FAILED " + r.getErrorMessage())
                                                             << std::endl;
                                               },
                                               {} });

        // As the window does after the card; its outcome is no step's.
        for (size_t i = 0; i < ot::formats::count; ++i)
            if (folders[(int) i] != "-")
                ot::install::emptyTrash (juce::File::getCurrentWorkingDirectory().getChildFile (folders[(int) i]),
                                         ot::formats::bundleName (i));

        return ot::install::allSucceeded (results) ? 0 : 1;
    }

    inline int printFormats()
    {
        for (size_t i = 0; i < ot::formats::count; ++i)
        {
            const auto& row = ot::formats::rows[i];
            std::cout << row.name << " " << row.extension << " " << row.defaultFolder << " "
                      << ot::formats::bundleName (i) << std::endl;
        }
        return 0;
    }
    inline int resolveSettings()
    {
        auto folders = formats::defaultFolders (paths::homeFolder());
        settings::resolve (settings::settingsFolder(), folders);

        for (const auto& folder : folders)
            std::cout << folder.getFullPathName() << std::endl;
        return 0;
    }

    inline int runEngineCommand (const juce::StringArray& args)
    {
        if (args.size() == 1 && args[0] == "formats")
            return printFormats();

        if (args.size() == 1 && args[0] == "settings")
            return resolveSettings();

        if (args.size() == 5 && args[0] == "engine")
        {
            const auto folders = juce::StringArray (args.begin() + 2, 3);

            if (args[1] == "recover")
                return recoverFolders (folders);
            if (args[1] == "install" || args[1] == "uninstall")
                return runEngine (args[1] == "uninstall" ? install::Mode::uninstall : install::Mode::install, folders);
        }

        return -1;
    }
} // namespace ot::tool
