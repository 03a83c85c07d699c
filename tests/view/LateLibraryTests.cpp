#include "platform/LateLibrary.h"

#include <gtest/gtest.h>

// The loader against the C maths library, which every system has: a table
// is taken whole or not at all.
TEST (LateLibrary, TakesTheWholeTableOrNothing)
{
    using ot::platform::LateLibrary;

    struct Case
    {
        const char* file;
        const char* second; // the table's second name, after "cos"
        bool opens;
        const char* errorNames; // what a failure's message names
    };

    const Case cases[] {
        { "libm.so.6", "floor", true, "" },
        { "libm.so.6", "ot_no_such_function", false, "ot_no_such_function" },
        { "libot_no_such_library.so.0", "floor", false, "libot_no_such_library.so.0" },
    };

    // Set beforehand, so that a table left half filled shows.
    const auto unset = [] (double) { return -1.0; };
    int checked = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.file) + " with " + c.second);
        double (*cosine) (double) = unset;
        double (*second) (double) = unset;
        const LateLibrary library (c.file, { { "cos", cosine }, { c.second, second } });

        EXPECT_EQ (library.isOpen(), c.opens);
        EXPECT_TRUE (library.getError().contains (c.errorNames)) << library.getError();

        if (c.opens)
        {
            EXPECT_TRUE (library.getError().isEmpty());
            ASSERT_NE (cosine, nullptr);
            ASSERT_NE (second, nullptr);
            EXPECT_EQ (cosine (0.0), 1.0);
            EXPECT_EQ (second (2.5), 2.0);
        }
        else
        {
            EXPECT_EQ (cosine, nullptr);
            EXPECT_EQ (second, nullptr);
        }

        ++checked;
    }

    EXPECT_EQ (checked, (int) std::size (cases));
}
