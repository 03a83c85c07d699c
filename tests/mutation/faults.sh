# The deliberate faults of mutate.sh, one call each:
#   fault <name> <file> <exact text, found once> <replacement> <targets to rebuild> <ctest regex>
# The text must stand exactly once in the file, so that a change of the code
# makes this list fail loudly instead of testing nothing.

fault dropped-regular-file-check src/core/settings/SharedSettings.cpp \
    '::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size' \
    '::fstat (fd, &info) == 0 && info.st_size' \
    ot_core_tests 'SettingsNode\.'

fault dropped-size-check src/core/settings/SharedSettings.h \
    'maxFileSize = 16 * 1024 * 1024;' \
    'maxFileSize = (juce::int64) 1 << 40;' \
    ot_core_tests 'SettingsFile\.AtMostSixteenMiBIsRead'

fault dropped-letterbox src/view/MainComponent.cpp \
    'return getLocalBounds().withSizeKeepingCentre (side, side);' \
    'return getLocalBounds();' \
    ot_view_tests '^Sizes/Oblong\.'

fault dropped-folder-sync src/core/install/InstallEngine.cpp \
    $'swap (folder, staging);\n                    folder.sync();' \
    'swap (folder, staging);' \
    "ot_engine_tool ot_power_cut" '^transaction\.power_cut$'

fault plain-rename-for-exchange src/core/files/FileOps.cpp \
    'const auto flags = how == Swap::exchange ? (unsigned) RENAME_EXCHANGE : (unsigned) RENAME_NOREPLACE;' \
    $'if (how == Swap::exchange)\n            return Renamed::flagsRefused;\n        const auto flags = (unsigned) RENAME_NOREPLACE;' \
    ot_engine_tool '^transaction\.kill_sweep$'

fault dropped-start-up-recovery src/run/InstallWork.cpp \
    'install::recover (folders[i], formats::bundleName (i));' \
    'continue;' \
    ot_view_tests '^Startup\.ResolvesWhatAnInterruptedInstallLeft$'

fault dropped-step-recovery src/core/install/InstallEngine.cpp \
    'recoverLocked (folder);' \
    '(void) folder;' \
    ot_core_tests '^Transaction\.EveryStepRecoversFirst$'

fault dropped-lock src/core/files/FileOps.cpp \
    'if (::flock (opened.get(), LOCK_EX | LOCK_NB) == 0)' \
    'if (true)' \
    "ot_core_tests ot_engine_tool" '^Transaction\.AnotherInstancesFolderIsLeftAloneAndWaitedFor$|^transaction\.two_instances$'

fault dropped-staged-data-sync src/core/files/SyncEntries.cpp \
    'sync (fd.get(), shown);' \
    '(void) fd;' \
    "ot_engine_tool ot_power_cut" '^transaction\.power_cut$'

fault cancel-ignored src/run/RunController.cpp \
    'return ! cancelled;' \
    'return true;' \
    ot_core_tests '^RunControllerTest\.'

fault every-ping-answered src/platform/x11/X11Connection.cpp \
    '&& event.xclient.window == pingedWindow;' \
    ';' \
    ot_installer '^window\.desktop\.pings$'

fault run-on-the-caller src/run/RunController.cpp \
    'if (! worker->startThread())' \
    $'worker->run();\n        if (false)' \
    ot_core_tests '^RunControllerTest\.RunsOnItsWorkerAndStopsWhenItGoes$'

# Removability: who may empty a sticky folder.
fault sticky-folder-owner-refused src/core/files/FileOps.cpp \
    'return me != 0 && st.stx_uid != me && parent.stx_uid != me;' \
    'return me != 0 && st.stx_uid != me;' \
    ot_engine_tool '^transaction\.other_users$'

fault sticky-entry-owner-refused src/core/files/FileOps.cpp \
    'return me != 0 && st.stx_uid != me && parent.stx_uid != me;' \
    'return me != 0 && parent.stx_uid != me;' \
    ot_engine_tool '^transaction\.other_users$'

fault no-recheck-after-exchange src/core/install/InstallEngine.cpp \
    'folder.checkRemovable (staging.fd.get(), completeName, staging.path + "/" + completeName);' \
    '(void) staging;' \
    "ot_engine_tool ot_stop_before_exchange" '^transaction\.late_change$'

# Mount points, where statx does not mark mount roots.
fault mount-id-as-same-mount src/core/files/FileOps.cpp \
    'return st.stx_mnt_id == mount.id;' \
    'return true;' \
    "ot_engine_tool ot_no_mount_root ot_install_tool" '^transaction\.bind_mount$'

fault mount-by-device-only src/core/files/FileOps.cpp \
    'if (mount.hasId && (st.stx_mask & STATX_MNT_ID) != 0)' \
    'if (false)' \
    "ot_engine_tool ot_no_mount_root ot_install_tool" '^transaction\.bind_mount$'

# The lock's deadline: five seconds for a whole run.
fault longer-lock-deadline src/core/install/InstallEngine.h \
    'constexpr std::chrono::seconds lockWait { 5 };' \
    'constexpr std::chrono::seconds lockWait { 8 };' \
    ot_core_tests '^Transaction\.AWholeRunWaitsFiveSecondsAtMostForOtherInstances$'

fault deadline-per-step src/run/RunController.cpp \
    $'if (step.lockDeadline == std::chrono::steady_clock::time_point {})\n                step.lockDeadline = deadline;' \
    $'if (step.lockDeadline == std::chrono::steady_clock::time_point {})\n                step.lockDeadline = std::chrono::steady_clock::now() + install::lockWait;' \
    ot_core_tests '^Transaction\.AWholeRunWaitsFiveSecondsAtMostForOtherInstances$'

fault unsynced-replaces-marker src/core/install/InstallEngine.cpp \
    $'fs::sync (staging.fd.get(), staging.path);\n            folder.removeTree' \
    'folder.removeTree' \
    ot_engine_tool '^transaction\.overlay$'

# The trash collector's stop request, at both ends.
fault trash-collector-ignores-stop src/core/install/TrashCollector.cpp \
    '[this] { return threadShouldExit(); }' \
    '[] { return false; }' \
    ot_core_tests '^Transaction\.TheTrashCollectorStopsWhenAsked$'

fault trash-deletion-never-stops src/core/install/TrashCollector.cpp \
    'emptyTrash (folder, bundleName, [this] { return threadShouldExit(); });' \
    'emptyTrash (folder, bundleName, [] { return false; });' \
    "ot_core_tests ot_install_tool" '^Transaction\.TheTrashCollectorStopsWhenAsked$|^e2e\.long_run$'

# The transaction's names: its own leftovers only, and one entry of the folder.
fault leftover-name-by-length src/core/install/FormatFolder.cpp \
    'return name.size() == p.size() + 6 && name.compare (0, p.size(), p) == 0;' \
    'return name.size() == p.size() + 6;' \
    ot_core_tests '^Transaction\.OnlyThisBundlesOwnLeftoversAreTouched$'

fault leftover-name-by-prefix src/core/install/FormatFolder.cpp \
    'return name.size() == p.size() + 6 && name.compare (0, p.size(), p) == 0;' \
    'return name.compare (0, p.size(), p) == 0;' \
    ot_core_tests '^Transaction\.OnlyThisBundlesOwnLeftoversAreTouched$'

fault bundle-name-with-slash src/core/install/FormatFolder.cpp \
    "name.isNotEmpty() && ! name.containsChar ('/') &&" \
    'name.isNotEmpty() &&' \
    ot_core_tests '^Transaction\.ABundleNameThatLeavesTheFolderIsRefused$'

# The keyboard: Return pressed with the modifiers of its own key press.
fault return-left-to-framework src/view/KeyboardNavigation.cpp \
    'if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)' \
    'if (code == juce::KeyPress::spaceKey)' \
    ot_view_tests '^InstallActions\.ShiftReturnUninstallsThoughShiftIsReleasedAtOnce$'

# What the program tells the desktop and the user about X11.
fault wayland-whenever-set src/platform/x11/DisplayProbe.cpp \
    $'if (reason.isNotEmpty())\n            problem << ": " << reason;' \
    $'problem << waylandNote();\n        if (reason.isNotEmpty())\n            problem << ": " << reason;' \
    ot_installer '^window\.no_display$'

fault ping-reply-not-from-root src/platform/x11/X11Connection.cpp \
    'reply.xclient.window = root;' \
    '(void) root;' \
    ot_installer '^window\.desktop\.properties$'

fault ping-reply-unheard-by-wm src/platform/x11/X11Connection.cpp \
    'self->sendToRoot (reply, SubstructureNotifyMask | SubstructureRedirectMask);' \
    'self->sendToRoot (reply, SubstructureNotifyMask);' \
    ot_installer '^window\.desktop\.properties$'

# The card said by readers that follow announcements (the accessibility
# bridge's refresh; the text may move with it).
fault card-never-announced src/platform/access/AtkRegistration.cpp \
    'api.g_signal_emit_by_name (tree.frame, "announcement", tree.nodes[i].name.c_str());' \
    '(void) 0;' \
    "ot_installer ot_install_tool" '^e2e\.access$'

# A library whose table lacks a function counts as absent, not as loaded
# with a null pointer to call.
fault late-library-partial-table src/platform/LateLibrary.cpp \
    'if (address == nullptr)' \
    'if (address == nullptr && symbol.name == nullptr)' \
    ot_view_tests '^LateLibrary\.'

# Faults that no test caught before: the run's end told twice, a FUSE
# destination synced as a local disk, X11 spoken without the connection's
# lock, the hint line deaf to the keyboard, the progress text too early, a
# foreign file taken for our temporary settings file, and a startup message
# that fills its last piece sent without its closing zero byte.
fault run-end-told-twice src/run/RunController.cpp \
    'auto finished = std::move (callbacks.runFinished);' \
    'auto finished = callbacks.runFinished;' \
    ot_core_tests '^RunControllerTest\.TellsTheEndOnceAfterItHasStopped$'

fault fuse-counted-as-local-disk src/core/files/SyncEntries.cpp \
    'constexpr std::array<long, 5> local { 0xEF53,' \
    'constexpr std::array<long, 6> local { 0x65735546, 0xEF53,' \
    ot_engine_tool '^transaction\.fuse_sync$'

fault x11-without-lock src/platform/x11/X11Connection.h \
    'const juce::XWindowSystemUtilities::ScopedXLock lock;' \
    '// no lock' \
    ot_view_tests '^X11Connection\.OneThreadAtATime$'

fault hint-deaf-to-keyboard src/view/MainComponent.cpp \
    'return showHint (hint);' \
    '(void) hint;' \
    ot_view_tests '^HintLine\.FollowsTheKeyboardFocus$'

fault progress-text-too-early src/view/MainComponent.cpp \
    'runStartedAt < 500)' \
    'runStartedAt < 50)' \
    ot_view_tests '^HintLine\.ShowsTheProgressOfARunAfterHalfASecond$'

fault temporary-name-any-characters src/core/files/DurableWrite.cpp \
    "if (! ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))" \
    'if (c == 0 && false)' \
    ot_core_tests '^SettingsDebris\.OnlyOurTemporaryNamesGo$'

fault startup-message-without-zero src/platform/x11/X11WindowProperties.cpp \
    'message.getNumBytesAsUTF8() + 1;' \
    'message.getNumBytesAsUTF8();' \
    ot_installer '^window\.desktop\.properties$'

# Bytes from outside (the settings file, archive entry names, the desktop's
# root properties): what the fuzz targets found, each refused at its cause.
fault guard-instruction-then-text src/core/settings/XmlGuard.cpp \
    "if (instructions != before && (p == end || *p != '<'))" \
    'if (false)' \
    ot_core_tests '^Cases/Guard\.PassesOnlyPlainDocuments/instruction|^SettingsFile\.HostileFilesAreReadInTimeAndNameOnlyText$'

fault settings-utf16-by-framework src/core/settings/SharedSettings.cpp \
    'return juce::String::fromUTF8 (utf8->data(), (int) utf8->size());' \
    'return juce::String::createStringFromData (data, (int) size);' \
    ot_core_tests '^SettingsFile\.HostileFilesAreReadInTimeAndNameOnlyText$'

fault outside-text-with-nul src/core/files/Utf8.cpp \
    'return size == 0 || (std::memchr (data, 0, size) == nullptr && isStrict (data, size));' \
    'return isStrict (data, size);' \
    ot_core_tests '^SettingsFile\.HostileFilesAreReadInTimeAndNameOnlyText$|^InstallEngine\.EntryNamesMustBeUtf8Text$'

fault zip-names-unchecked src/core/install/ZipDirectory.cpp \
    'if (! utf8::isWholeText (h + 46, nameLength))' \
    'if (false)' \
    ot_core_tests '^InstallEngine\.EntryNamesMustBeUtf8Text$'

fault zip-refusal-not-damaged src/core/install/ZipDirectory.cpp \
    'fileops::fail (message, fileops::Cause::of (fileops::Cause::Kind::damaged));' \
    'fileops::fail (message);' \
    ot_core_tests '^Reasons\.ADamagedArchive$'

fault settings-value-unchecked src/core/settings/PathValue.cpp \
    '|| ! utf8::isWholeText (value.toRawUTF8(), value.getNumBytesAsUTF8()))' \
    ')' \
    ot_core_tests '^SettingsFile\.ValuesThatAreNotTextNameNoFolder$'

fault x-property-signed src/core/viewmodel/WindowPlacement.cpp \
    'if (bits > maxPropertyValue)' \
    'if (item > (long) maxPropertyValue)' \
    ot_core_tests '^Placement\.PropertiesAreReadAsUnsignedAndRangeChecked$'

fault x-property-index-unchecked src/core/viewmodel/WindowPlacement.cpp \
    'if ((size_t) index >= workAreas.size() / 4)' \
    'if (workAreas.size() < 4)' \
    ot_core_tests '^Placement\.PropertiesAreReadAsUnsignedAndRangeChecked$'

# Closing the window ends the program within 2 s: every long wait of a step
# looks at the run's cancel, a step moves what it leaves into the trash
# instead of deleting it, the trash's deletion stops file by file, the
# controller waits for a held worker only so long, and Tab does nothing
# during a run. The long run closes the real window at each of these
# (e2e.long_run builds its own installer from the sources).
fault lock-wait-deaf-to-cancel src/core/files/FileOps.cpp \
    $'if (shouldStop && shouldStop())\n                fail (cancelledMessage, Cause::of (Cause::Kind::cancelled));\n\n            std::this_thread::sleep_for' \
    'std::this_thread::sleep_for' \
    "ot_core_tests ot_install_tool" '^Transaction\.CancelStopsTheLockWaitAndTheSync$|^e2e\.long_run$'

fault sync-deaf-to-cancel src/core/files/SyncEntries.cpp \
    $'if (shouldStop && shouldStop())\n            fail (cancelledMessage, Cause::of (Cause::Kind::cancelled));\n\n        const auto shown' \
    'const auto shown' \
    "ot_core_tests ot_install_tool" '^Transaction\.CancelStopsTheLockWaitAndTheSync$|^e2e\.long_run$'

fault run-cancel-not-given-to-steps src/run/RunController.cpp \
    'step.cancelled = [this] { return cancelled.load(); };' \
    '(void) 0;' \
    "ot_core_tests ot_install_tool" '^RunControllerTest\.CancelReachesTheLockWait$|^e2e\.long_run$'

fault removal-in-the-step src/core/install/InstallEngine.cpp \
    $'resolve (folder, name);\n\n                if (! Trash (folder).take (name))' \
    $'resolve (folder, name);\n                folder.removeTree (folder.fd(), name.c_str(), path);\n\n                if (! Trash (folder).take (name))' \
    "ot_core_tests ot_install_tool" '^Transaction\.StepsMoveWhatTheyLeaveIntoTheTrash$|^e2e\.long_run$'

fault trash-deletion-deaf-within-a-leftover src/core/files/FileOps.cpp \
    $'if (shouldStop && shouldStop())\n                fail (cancelledMessage, Cause::of (Cause::Kind::cancelled));\n\n            struct statx st' \
    'struct statx st' \
    "ot_core_tests ot_install_tool" '^Transaction\.TheTrashDeletionStopsWithinOneLeftover$|^e2e\.long_run$'

fault controller-waits-without-limit src/run/RunController.cpp \
    'waitForThreadToExit (endWaitMs)' \
    'waitForThreadToExit (-1)' \
    "ot_core_tests ot_install_tool" '^RunControllerTest\.GoingAwayWaitsForAHeldWorkerOnlySoLong$|^e2e\.long_run$'

fault tab-moves-during-run src/view/KeyboardNavigation.cpp \
    $'if (callbacks.busy && callbacks.busy())\n            return true;' \
    '(void) 0;' \
    "ot_installer ot_install_tool" '^e2e\.keyboard$'

# A failed run says why: on stderr, naming the right format, and on the
# hint line until the pointer enters another control.
fault reason-dropped-from-stderr src/run/InstallWork.cpp \
    'std::fprintf (stderr, "%s\n", install::technicalLine (program, failures->back(), mode).toRawUTF8());' \
    '(void) program;' \
    "ot_installer ot_install_tool" '^e2e\.reasons\.file_in_way$'

fault reason-names-the-step-not-the-format src/run/InstallWork.cpp \
    'const auto format = selected[step];' \
    'const auto format = step;' \
    "ot_installer ot_install_tool" '^e2e\.reasons\.file_in_way$'

fault reason-hint-cleared-off-the-control src/view/MainComponent.cpp \
    'if (button->isMouseOver() && button != failureHintOver.getComponent())' \
    'if (button != failureHintOver.getComponent() || ! button->isMouseOver())' \
    "ot_installer ot_install_tool" '^e2e\.reasons\.file_in_way$'

fault reason-read-only-as-any-error src/core/files/Cause.h \
    'case EROFS: return Kind::readOnly;' \
    'case EROFS: return Kind::system;' \
    ot_core_tests '^Reasons\.'

fault reason-lost-at-the-staging-edge src/core/install/InstallEngine.cpp \
    'fail (outcome.getErrorMessage(), workCause);' \
    'fail (outcome.getErrorMessage());' \
    ot_core_tests '^Reasons\.'

# The desktop's text size and high contrast: the scale, the palette, the
# licence body, and the XSETTINGS parser's length checks.
fault desktop-dpi-ignored src/app/MainWindowPlacement.cpp \
    'const auto side = ot::desktop::scaledSide (getWidth(), textScale);' \
    'const auto side = getWidth();' \
    ot_installer '^window\.desktop_look\.scale$'

fault desktop-resource-dpi-ignored src/core/desktop/DesktopLook.cpp \
    'if (published.resources.has_value())' \
    'if (false)' \
    ot_core_tests '^DesktopLook\.'

fault licence-body-fixed-size src/view/panel_eula.cpp \
    'eulaEditor->applyFontToAllText (juce::Font (unit * 14.0f / 6.0f), true);' \
    '(void) 0;' \
    ot_installer '^window\.desktop_look\.scale$'

fault high-contrast-palette-not-applied src/view/Palette.h \
    'detail::current() = wanted ? &highContrastScheme() : &normalScheme();' \
    'detail::current() = &normalScheme();' \
    ot_installer '^window\.desktop_look\.contrast$'

fault high-contrast-theme-name-unread src/platform/x11/X11DesktopSettings.cpp \
    'found.themeName = xsettings::text (*settings, "Net/ThemeName");' \
    '(void) 0;' \
    ot_installer '^window\.desktop_look\.contrast$'

fault high-contrast-ring-on-outline src/view/Palette.h \
    $'juce::Colour (0xff0060f0),\n            1.0f,' \
    $'juce::Colour (0xff0060f0),\n            0.5f,' \
    ot_installer '^window\.desktop_look\.contrast$'

fault high-contrast-thin-outline src/view/Palette.h \
    $'juce::Colour (0xffb04e00),\n            1.0f,' \
    $'juce::Colour (0xffb04e00),\n            0.5f,' \
    ot_installer '^window\.desktop_look\.contrast$'

fault portal-contrast-unread src/platform/SettingsPortal.cpp \
    'contrast = variantUint32 (value);' \
    '(void) 0;' \
    ot_installer '^window\.desktop_look\.portal$'

fault xsettings-string-length-unchecked src/core/desktop/XSettings.cpp \
    'if (! good || (std::size_t) n > left() || (std::size_t) n + pad > left())' \
    'if (! good)' \
    ot_core_tests '^XSettings\.'

# Keys to screen readers as X sends them, what a reader keeps never reaching
# the view, and the licence's words as a GTK text view has them.
# orca knows its commands by the hardware code: the keypad's own, not its
# main-keyboard twin's.
fault keypad-keycode-lost src/platform/x11/X11Keys.cpp \
    'event.keycode = xkey.keycode;' \
    'event.keycode = juce::X11Symbols::getInstance()->xKeysymToKeycode (xkey.display, keysym >= 0xff80 && keysym <= 0xffbd ? keysym - 0x80 : keysym);' \
    "ot_installer ot_install_tool" '^e2e\.access\.orca$'

fault consumed-key-given-to-view src/platform/x11/X11Connection.cpp \
    'event->xany.window = None;' \
    '(void) 0;' \
    "ot_installer ot_install_tool" '^e2e\.access\.orca$'

fault modifier-keys-unsnooped src/platform/x11/X11Keys.cpp \
    'return snooper (event);' \
    'return keysym >= 0xffe1 && keysym <= 0xffee ? false : snooper (event);' \
    "ot_installer ot_install_tool" '^e2e\.access\.orca\.laptop$'

fault key-string-blank-as-character src/core/viewmodel/KeyText.cpp \
    'return c > 0x20 && c != 0x7f' \
    'return c >= 0x20 && c != 0x7f' \
    ot_core_tests '^KeyText\.'

fault apostrophe-inside-words src/core/viewmodel/TextBoundaries.cpp \
    "return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');" \
    "return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || c == U'\\'';" \
    ot_core_tests '^TextBoundaries\.'

fault framework-word-steps src/view/panel_eula.cpp \
    'eulaEditor->addKeyListener (&wordKeys);' \
    '(void) wordKeys;' \
    "ot_installer ot_install_tool" '^e2e\.access\.words$'

# The size hints put back after the framework's own write of them (before a
# frame into a new back buffer), known without asking the server.
fault framework-size-hints-write-unseen src/platform/x11/X11Connection.cpp \
    $'self->ownSizeHints.erase (std::remove (self->ownSizeHints.begin(), self->ownSizeHints.end(), window),\n                                  self->ownSizeHints.end());' \
    '(void) window;' \
    "ot_view_tests ot_installer" '^SizeHints\.|^window\.maximise$'
