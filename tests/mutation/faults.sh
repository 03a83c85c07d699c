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
