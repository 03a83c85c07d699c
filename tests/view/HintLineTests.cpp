#include "EngineTestSupport.h"
#include "OnScreen.h"
#include "view/MainComponent.h"

#include <fcntl.h>
#include <map>
#include <set>
#include <sys/file.h>
#include <unistd.h>

namespace
{
    using HintLine = OnScreen;

    // Each control's hint, as the pointer shows it.
    const std::map<juce::String, juce::String> hints {
        { "EULA", "Click to read End-User License Agreement" },
        { "MANUAL", "Click to open product manual in your web browser" },
        { "WEBSITE", "Click to open product page on the Orvane Tessik website" },
        { "SUPPORT", "Email and Discord support" },
        { "VST3", "Select to install VST3" },
        { "CLAP", "Select to install CLAP" },
        { "LV2", "Select to install LV2" },
        { "INSTALL", "Click to install selected. Shift-click to uninstall selected" },
    };

    // A folder's lock, held from a descriptor of its own as another instance
    // holds it, until released or gone.
    struct HeldLock
    {
        int fd = -1;

        void release()
        {
            if (fd >= 0)
                ::close (fd);
            fd = -1;
        }

        ~HeldLock() { release(); }
    };

    // A key as the window delivers it.
    void key (MainComponent& view, int code, int modifiers = 0)
    {
        auto* peer = view.getPeer();
        ASSERT_NE (peer, nullptr);
        peer->handleKeyPress (juce::KeyPress (code, juce::ModifierKeys (modifiers), 0));
        ot::driver::pump (20);
    }
} // namespace

// Once the keyboard has moved the focus, the hint line tells about the
// control that has it, as it does for the one under the pointer; the pointer
// stays away from every control.
TEST_F (HintLine, FollowsTheKeyboardFocus)
{
    MainComponent view;
    view.setSize (600, 600);
    show (view);
    pointAway();

    auto* first = ot::driver::findButton (view, "VST3");
    ASSERT_NE (first, nullptr);
    first->grabKeyboardFocus();
    ASSERT_TRUE (first->hasKeyboardFocus (false));

    std::set<juce::String> checked;
    for (int round = 0; round < 2 * (int) hints.size(); ++round)
    {
        const auto back = round >= (int) hints.size();
        key (view, juce::KeyPress::tabKey, back ? juce::ModifierKeys::shiftModifier : 0);

        auto* focused = juce::Component::getCurrentlyFocusedComponent();
        ASSERT_NE (focused, nullptr);
        const auto found = hints.find (focused->getName());

        if (found == hints.end())
            continue; // SELECT ALL has no hint of its own

        EXPECT_EQ (view.getHintText(), found->second) << (back ? "Shift+Tab to " : "Tab to ") << focused->getName();
        checked.insert (focused->getName());
    }

    // Every control with a hint, on the way there or back.
    EXPECT_EQ (checked.size(), hints.size());
}

// A run shows its progress in the hint line once it has lasted half a
// second, and not before; afterwards the pointer's hint comes back. The run
// waits on the folder's lock, which another instance holds until then.
TEST_F (HintLine, ShowsTheProgressOfARunAfterHalfASecond)
{
    const auto folder = makeFolder (".vst3");
    HeldLock other { ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY) };
    ASSERT_GE (other.fd, 0);
    ASSERT_EQ (::flock (other.fd, LOCK_EX), 0);

    MainComponent view;
    view.setSize (600, 600);
    show (view);
    click (view, "VST3");
    pointAtCentreOf (child (view, "INSTALL"));
    const auto pointerHint = view.getHintText();
    ASSERT_EQ (pointerHint, hints.at ("INSTALL"));

    // Before the click, so that every time measured from here is at most the
    // run's age.
    const auto clicked = juce::Time::getMillisecondCounterHiRes();
    expectOk (ot::driver::click (view, "INSTALL"));
    ASSERT_TRUE (view.isRunning());

    // The lock is let go within 4 s, well before the run would give up
    // waiting for it.
    double firstShownAt = -1;
    int looks = 0;
    while (firstShownAt < 0 && juce::Time::getMillisecondCounterHiRes() - clicked < 4000)
    {
        ot::driver::pump (10);
        const auto text = view.getHintText();
        const auto age = juce::Time::getMillisecondCounterHiRes() - clicked;
        ++looks;

        if (text.startsWith ("Installing"))
        {
            firstShownAt = age;
            EXPECT_GE (age, 500.0) << "\"" << text << "\" shown after " << age << " ms";
            EXPECT_EQ (text, "Installing VST3: 1 of 1, 0%");
        }
    }

    EXPECT_GT (looks, 1);
    EXPECT_GE (firstShownAt, 0.0) << "no progress after 4 s: \"" << view.getHintText() << "\"";

    other.release();
    ASSERT_TRUE (ot::driver::pumpUntil ([&] { return ! view.isRunning(); })) << "the run never ended";
    EXPECT_TRUE (view.isInstalled (0));
    EXPECT_EQ (view.getHintText(), pointerHint);
}
