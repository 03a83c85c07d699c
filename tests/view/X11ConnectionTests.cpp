// GoogleTest before the X headers, whose macros (None, Bool) break its own.
#include <gtest/gtest.h>

#include "platform/x11/X11Connection.h"

#include <atomic>
#include <thread>

using ot::x11::X11Connection;

// Two threads speaking X11 through the connection: while one is in the
// middle of its calls, the other's wait until it is done, so that no call
// comes between another thread's request and its reply.
TEST (X11Connection, OneThreadAtATime)
{
    std::atomic<bool> otherStarted { false }, otherDone { false };
    std::thread other;

    const auto cameBetween = X11Connection::use (
        [&] (const X11Connection&)
        {
            other = std::thread (
                [&]
                {
                    otherStarted = true;
                    X11Connection::use ([] (const X11Connection& x) { x.xlib().xSync (x.display(), False); });
                    otherDone = true;
                });

            // A second is ample for a round trip to a local server.
            const auto end = juce::Time::getMillisecondCounter() + 1000;
            while (! otherDone && juce::Time::getMillisecondCounter() < end)
                juce::Thread::sleep (5);

            return otherDone.load();
        },
        true);

    ASSERT_TRUE (other.joinable()) << "no display";
    other.join();
    EXPECT_TRUE (otherStarted);
    EXPECT_FALSE (cameBetween) << "another thread's X11 call came in the middle of this one's";
    EXPECT_TRUE (otherDone);
}
