// Every reason a failed run can put on the hint line fits it at 600 pixels,
// with the default folders and "(and 2 more)" after it: the line is
// measured in its own font, less its borders.
#include "view/MainComponent.h"
#include "OnScreen.h"
#include "core/install/Reasons.h"

#include <cerrno>

TEST_F (TempHome, EveryReasonFitsTheHintLineAt600)
{
    MainComponent view;
    view.setSize (600, 600);
    auto& label = view.getVersionLabel();
    const auto room = (float) label.getBorderSize().subtractedFrom (label.getLocalBounds()).getWidth();
    const auto font = label.getFont();
    ASSERT_GT (room, 500.0f);

    using Kind = ot::install::Cause::Kind;
    std::vector<ot::install::Cause> causes;

    for (const auto kind : { Kind::unknown, Kind::diskFull, Kind::readOnly, Kind::noPermission, Kind::otherOwner,
                             Kind::notAFolder, Kind::pinned, Kind::mountInside, Kind::locked, Kind::cancelled,
                             Kind::damaged, Kind::notThere, Kind::noDestination })
        causes.push_back (ot::install::Cause::of (kind));

    causes.push_back (ot::install::Cause::of (Kind::diskFull, {}, EDQUOT));

    // The system errors a step can meet, at the format folder.
    for (const auto error : { EIO,   ELOOP,     EMFILE, ENFILE, ENOMEM,    EBUSY,  ETXTBSY, EMLINK, EUCLEAN, ESTALE,
                              EXDEV, EOVERFLOW, EFBIG,  EINVAL, ENOTEMPTY, EEXIST, EINTR,   ENODEV, ENXIO,   ENOTCONN })
        causes.push_back (ot::install::Cause::of (Kind::system, {}, error));

    int measured = 0;
    const auto homePath = home.getFullPathName();
    const auto folders = ot::formats::defaultFolders (home);

    for (size_t format = 0; format < ot::formats::count; ++format)
    {
        for (const auto mode : { ot::install::Mode::install, ot::install::Mode::uninstall })
        {
            for (const auto& cause : causes)
            {
                const ot::install::StepFailure failure { format_names[(int) format], folders[format],
                                                         ot::formats::bundleName (format), cause, "message" };
                const auto text = ot::install::reasonFor (failure, mode, homePath) + " (and 2 more)";
                EXPECT_LE (font.getStringWidthFloat (text), room) << text;
                ++measured;
            }
        }
    }

    EXPECT_LE (font.getStringWidthFloat (ot::install::nothingSelected), room);
    EXPECT_EQ (measured, 3 * 2 * 34);
}
