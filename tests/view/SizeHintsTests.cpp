#include "platform/x11/X11SizeHints.h"

#include <gtest/gtest.h>

// The window's size hints as the program keeps them: a write by the
// framework (its setBounds, as before a frame into a new back buffer) is
// known in this process, as the server's own copy shows it, and the
// program's next write puts them back in both.
TEST (SizeHints, TheFrameworksRewriteIsKnownWithoutAskingTheServer)
{
    juce::Component window;
    window.setBounds (40, 40, 300, 300);
    window.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    constexpr int minSide = 128, maxSide = 32768;
    const auto inPlace = [peer] { return ot::x11::squareSizeHintsInPlace (*peer, minSide, maxSide); };
    const auto writeOurs = [peer] { ot::x11::writeSizeHints (*peer, { peer->getBounds(), minSide, maxSide }); };

    // Never written by the program: nothing of its own is there.
    EXPECT_FALSE (inPlace());
    EXPECT_TRUE (ot::x11::sizeHintsRewritten (*peer));

    writeOurs();
    ASSERT_TRUE (inPlace());
    EXPECT_FALSE (ot::x11::sizeHintsRewritten (*peer));

    for (int round = 0; round < 3; ++round)
    {
        peer->setBounds ({ 50 + round, 50, 310 + round, 310 + round }, false);
        EXPECT_FALSE (inPlace()) << round;
        EXPECT_TRUE (ot::x11::sizeHintsRewritten (*peer)) << round;

        writeOurs();
        EXPECT_TRUE (inPlace()) << round;
        EXPECT_FALSE (ot::x11::sizeHintsRewritten (*peer)) << round;
    }
}
