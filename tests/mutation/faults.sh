# The deliberate faults of mutate.sh, one call each:
#   fault <name> <file> <exact text, found once> <replacement> <targets to rebuild> <ctest regex>
# The text must stand exactly once in the file, so that a change of the code
# makes this list fail loudly instead of testing nothing.

fault dropped-regular-file-check src/core/SharedSettings.cpp \
    '::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size' \
    '::fstat (fd, &info) == 0 && info.st_size' \
    ot_core_tests 'SettingsNode\.'

fault dropped-size-check src/core/SharedSettings.h \
    'maxFileSize = 16 * 1024 * 1024;' \
    'maxFileSize = (juce::int64) 1 << 40;' \
    ot_core_tests 'SettingsFile\.AtMostSixteenMiBIsRead'

fault dropped-letterbox src/MainComponent.cpp \
    'return getLocalBounds().withSizeKeepingCentre (side, side);' \
    'return getLocalBounds();' \
    ot_view_tests '^Sizes/Oblong\.'

fault dropped-folder-sync src/core/InstallEngine.cpp \
    $'swap (folder, staging);\n                    folder.sync();' \
    'swap (folder, staging);' \
    "ot_engine_tool ot_power_cut" '^transaction\.power_cut$'

fault plain-rename-for-exchange src/core/FileOps.cpp \
    $'outcome = Renamed::done;\n        const auto flags' \
    $'outcome = Renamed::done;\n        if (how == Swap::exchange)\n        {\n            outcome = Renamed::flagsRefused;\n            return Result::ok();\n        }\n        const auto flags' \
    ot_engine_tool '^transaction\.kill_sweep$'

fault dropped-start-up-recovery src/MainComponent.cpp \
    'ot::install::recover (formatFolders[i], ot::formats::bundleName (i));' \
    'continue;' \
    ot_view_tests '^Startup\.ResolvesWhatAnInterruptedInstallLeft$'

fault dropped-step-recovery src/core/InstallEngine.cpp \
    'recoverLocked (folder);' \
    '(void) folder;' \
    ot_core_tests '^Transaction\.EveryStepRecoversFirst$'

fault dropped-lock src/core/FileOps.cpp \
    'if (::flock (fd.get(), LOCK_EX | LOCK_NB) == 0)' \
    'if (true)' \
    "ot_core_tests ot_engine_tool" '^Transaction\.AnotherInstancesFolderIsLeftAloneAndWaitedFor$|^transaction\.two_instances$'

fault dropped-staged-data-sync src/core/FileOps.cpp \
    'if (::syncfs (fd) != 0)' \
    'if (false)' \
    "ot_engine_tool ot_power_cut" '^transaction\.power_cut$'

fault cancel-ignored src/run/RunController.cpp \
    'return ! cancelled;' \
    'return true;' \
    ot_core_tests '^RunControllerTest\.'

fault every-ping-answered src/X11WindowProperties.cpp \
    '&& event->xclient.window == pingedWindow)' \
    ')' \
    ot_installer '^window\.desktop\.pings$'

fault run-on-the-caller src/run/RunController.cpp \
    'if (! worker->startThread())' \
    $'worker->run();\n        if (false)' \
    ot_core_tests '^RunControllerTest\.RunsOnItsWorkerAndStopsWhenItGoes$'
