#include "view/DrawnControls.h"
#include "view/MainComponent.h"
#include "OnScreen.h"
#include "view/Palette.h"

using namespace ot::palette;

// A window manager may hold the window at a size that is not square
// (maximised, tiled, full screen). The view then lays out and draws in the
// largest square that fits, centred, exactly as a square view of that side.
namespace
{
    juce::Button* button (MainComponent& view, const juce::String& name)
    {
        return ot::driver::findButton (view, name);
    }

    const char* const hitAreas[] = { "EULA",       "MANUAL", "WEBSITE", "SUPPORT", "INSTALL",
                                     "SELECT_ALL", "VST3",   "CLAP",    "LV2" };

    // Pixels of b that differ from a, and the largest difference in any
    // channel. Shapes at fractional places may round one level
    // apart once moved by a whole number of pixels.
    std::pair<int, int> differences (const juce::Image& a, const juce::Image& b)
    {
        int count = 0, largest = 0;
        for (int y = 0; y < a.getHeight(); ++y)
        {
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto d =
                    juce::jmax (std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()));
                count += d > 0 ? 1 : 0;
                largest = juce::jmax (largest, d);
            }
        }
        return { count, largest };
    }
} // namespace

struct OblongCase
{
    int width, height;
    juce::Rectangle<int> square;
    juce::Rectangle<int> install; // INSTALL at 86u, 73.5u, 10u square, moved into the square (empty: a tie)
};

class Oblong : public TempHome, public ::testing::WithParamInterface<OblongCase>
{
};

TEST_P (Oblong, LaysOutInTheCentredSquare)
{
    const auto& c = GetParam();
    MainComponent view, reference;
    view.setSize (c.width, c.height);
    reference.setSize (c.square.getWidth(), c.square.getWidth());

    EXPECT_EQ (view.getSquare(), c.square);
    EXPECT_FLOAT_EQ (view.getUnit(), (float) c.square.getWidth() / 100.0f);
    if (! c.install.isEmpty())
        EXPECT_EQ (button (view, "INSTALL")->getBounds(), c.install);

    for (const auto* name : hitAreas)
    {
        const auto bounds = button (view, name)->getBounds();
        EXPECT_EQ (bounds, button (reference, name)->getBounds() + c.square.getPosition()) << name;
        EXPECT_TRUE (c.square.contains (bounds)) << name;
    }

    EXPECT_EQ (view.getVersionLabel().getBounds(), reference.getVersionLabel().getBounds() + c.square.getPosition());

    // The panels cover the square, and follow it.
    view.buttonClicked (button (view, "EULA"));
    view.buttonClicked (button (view, "SUPPORT"));
    view.buttonClicked (button (view, "INSTALL"));
    EXPECT_EQ (view.getEulaPanel()->getBounds(), c.square);
    EXPECT_EQ (view.getSupportPanel()->getBounds(), c.square);
    EXPECT_EQ (view.getSuccessPanel()->getBounds(), c.square);
    view.setSize (c.height, c.width);
    EXPECT_EQ (view.getEulaPanel()->getBounds(), view.getSquare());
    EXPECT_EQ (view.getSupportPanel()->getBounds(), view.getSquare());
}

TEST_P (Oblong, DrawsTheSquareViewAndLeavesTheRestToTheWindow)
{
    const auto& c = GetParam();
    MainComponent view, reference;
    view.setSize (c.width, c.height);
    reference.setSize (c.square.getWidth(), c.square.getWidth());

    const auto drawn = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    const auto square = reference.createComponentSnapshot (reference.getLocalBounds(), true, 1.0f);
    ASSERT_EQ (drawn.getClippedImage (c.square).getBounds(), square.getBounds());
    const auto [count, largest] = differences (drawn.getClippedImage (c.square), square);
    EXPECT_LE (count, square.getWidth() * square.getHeight() / 1000);
    EXPECT_LE (largest, 2) << count << " pixels differ";

    // Outside the square the view draws nothing: the window's background
    // shows through.
    for (const auto& p : { juce::Point<int> (0, 0), juce::Point<int> (c.width - 1, c.height - 1) })
    {
        if (! c.square.contains (p))
            EXPECT_EQ (drawn.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, Oblong,
                          ::testing::Values (OblongCase { 1280, 1005, { 137, 0, 1005, 1005 }, {} },
                                             OblongCase { 1000, 1200, { 0, 100, 1000, 1000 }, { 860, 835, 100, 100 } },
                                             OblongCase { 640, 1005, { 0, 182, 640, 640 }, { 550, 652, 64, 64 } },
                                             OblongCase { 801, 600, { 100, 0, 600, 600 }, { 616, 441, 60, 60 } }),
                          [] (const auto& info)
                          { return std::to_string (info.param.width) + "x" + std::to_string (info.param.height); });

//==============================================================================
// The logo's second word starts 9 units after the first unless the first
// runs into it; then it starts one space after the first word's end.
TEST (Logo, SecondWordMakesRoomForTheFirst)
{
    CustomLookAndFeel laf;

    struct Case
    {
        float unit;
        const char* first;
        bool fits;
    };

    for (const auto& c : { Case { 6.0f, "OT", true }, Case { 9.0f, "ORV", true }, Case { 6.0f, "ORVANE", false },
                           Case { 13.0f, "ORVANE", false } })
    {
        const auto font = juce::Font (laf.getFont (0)).withHeight (4.0f * c.unit);
        const auto firstX = (float) (int) (4.0f * c.unit);
        const auto end = firstX + font.getStringWidthFloat (c.first);
        const auto x = ot::drawn::followingWordX (font, c.first, firstX, 13.0f * c.unit);

        if (c.fits)
        {
            ASSERT_LT (end + font.getStringWidthFloat (" "), 13.0f * c.unit) << c.first;
            EXPECT_EQ (x, 13.0f * c.unit) << c.first << " at unit " << c.unit;
        }
        else
        {
            ASSERT_GT (end, 13.0f * c.unit) << c.first;
            EXPECT_FLOAT_EQ (x, end + font.getStringWidthFloat (" ")) << c.first << " at unit " << c.unit;
        }
    }
}

using LogoDrawn = TempHome;

// In the drawn view: the first word is a neutral grey-white, the second a
// warmer grey (red above blue). Every column that holds the first word's ink
// lies left of every column that holds the second's, with empty columns
// between; run together, the second word starts inside the first.
TEST_F (LogoDrawn, WordsStandApart)
{
    MainComponent view;
    const auto u = view.getUnit();
    const auto image = view.createComponentSnapshot ({ 0, 0, (int) (50.0f * u), (int) (6.0f * u) }, true, 1.0f);

    int lastFirst = -1, firstSecond = -1;
    std::vector<int> level ((size_t) image.getWidth());

    for (int x = 0; x < image.getWidth(); ++x)
    {
        for (int y = (int) (1.5f * u); y < image.getHeight(); ++y)
        {
            const auto p = image.getPixelAt (x, y);
            level[(size_t) x] = juce::jmax (level[(size_t) x], (int) p.getRed() - colorDark1.getRed());

            if (p.getRed() == p.getBlue() && p.getRed() > 0x30)
                lastFirst = x;
            if (p.getRed() - p.getBlue() >= 3 && firstSecond < 0)
                firstSecond = x;
        }
    }

    ASSERT_GT (lastFirst, (int) (4.0f * u));
    ASSERT_GT (firstSecond, 0) << "no second word";
    EXPECT_GT (firstSecond, lastFirst + 1) << "the words overlap";

    // Empty columns between the words (the second word's faint edge aside).
    int empty = 0;
    for (auto x = lastFirst + 1; x < firstSecond; ++x)
        empty += level[(size_t) x] <= 0x08 ? 1 : 0;
    EXPECT_GE (empty, 2) << "the first word ends at " << lastFirst << ", the second starts at " << firstSecond;
}
