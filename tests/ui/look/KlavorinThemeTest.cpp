/*
 * Checks the start colours of the process-wide theme and the frame that drawSectionLegendBorder
 * draws with a legend set into its top edge. legendFrame paints on black with red text and green
 * lines, so counting reddish and greenish pixels tells legend from border. gapWidthOf works out
 * the expected gap from the font, and topEdgeColumnsLit shows where the edge is broken.
 */
#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/KlavorinSkin.h"

namespace
{
using namespace LookTest;

const juce::Colour textColour { 0xffff0000 };
const juce::Colour lineColour { 0xff00ff00 };

juce::Image legendFrame (juce::Rectangle<float> bounds, const juce::String& legend, bool drawLegend = true)
{
    return paint (200, 80, [&] (juce::Graphics& g)
                  { KlavorinTheme::drawSectionLegendBorder (g, bounds, legend, textColour, lineColour, 6.0f, drawLegend); });
}

// Columns of the frame's top edge (rows y - 1 to y + 1) that carry line colour.
int topEdgeColumnsLit (const juce::Image& image, int y, int fromX, int toX)
{
    // A column counts once however many of its three rows are lit, since smoothing can spread the
    // line over more than one row.
    int lit = 0;
    for (int x = fromX; x < toX; ++x)
        if (countPixels (image, { x, y - 1, 1, 3 }, greenish) > 0)
            ++lit;
    return lit;
}

int gapWidthOf (const juce::String& legend)
{
    // The text width in 11-pixel bold, rounded up, plus 12 pixels, six on either side. The legend
    // is upper-cased first because the frame draws it that way.
    return juce::roundToInt (std::ceil (juce::Font (11.0f, juce::Font::bold).getStringWidthFloat (legend.toUpperCase()))) + 12;
}
} // namespace

TEST (KlavorinThemeColours, StartInDarkNeon)
{
    // The cases hold references, so they read the live theme and rely on earlier tests having put
    // it back.
    struct Case { const juce::Colour& colour; juce::uint32 argb; };
    for (const auto& c : { Case { KlavorinTheme::backgroundTop, 0xff141922 }, Case { KlavorinTheme::backgroundBottom, 0xff0d1117 },
                           Case { KlavorinTheme::header, 0xff1a222c },        Case { KlavorinTheme::surface, 0xff171e27 },
                           Case { KlavorinTheme::surfaceRaised, 0xff1d2631 }, Case { KlavorinTheme::display, 0xff0b121a },
                           Case { KlavorinTheme::displayGrid, 0xff243646 },   Case { KlavorinTheme::outline, 0xff2c3744 },
                           Case { KlavorinTheme::text, 0xffedf3f8 },          Case { KlavorinTheme::mutedText, 0xff9eabb8 },
                           Case { KlavorinTheme::accent, 0xff3bd9ff },        Case { KlavorinTheme::padFlashLow, 0x4d3bd9ff },
                           Case { KlavorinTheme::padFlashHigh, 0xe6b1f0ff } })
        EXPECT_EQ (c.colour.getARGB(), c.argb);
    EXPECT_FALSE (KlavorinTheme::studioLight);

    // They are the built-in "Dark Neon" palette's values under the same role names.
    const auto palette = KlavorinSkin::paletteForTheme ("Dark Neon");
    EXPECT_EQ (palette.at ("displayGrid"), KlavorinTheme::displayGrid.getARGB());
    EXPECT_EQ (palette.at ("padFlashLow"), KlavorinTheme::padFlashLow.getARGB());
}

TEST (KlavorinThemeLegend, LegendSitsInAGapOfTheTopEdge)
{
    const auto image = legendFrame ({ 10.0f, 20.0f, 180.0f, 50.0f }, "VELOCITY");
    const int gap = gapWidthOf ("VELOCITY");
    ASSERT_GT (gap, 30);

    // The gap starts 12 pixels into the frame, at x = 22. The ranges keep a pixel or two away from
    // its ends, where smoothing may leave part of a line.
    EXPECT_EQ (topEdgeColumnsLit (image, 20, 24, 22 + gap - 1), 0);
    EXPECT_EQ (topEdgeColumnsLit (image, 20, 22 + gap + 1, 180), 180 - (22 + gap + 1));
    EXPECT_EQ (topEdgeColumnsLit (image, 20, 17, 21), 4);

    EXPECT_GT (countPixels (image, { 28, 12, gap - 12, 16 }, reddish), 20);
    EXPECT_EQ (countPixels (image, { 0, 30, 200, 50 }, reddish), 0);
    // The text ends six pixels before the gap does; one more pixel is allowed for smoothing.
    EXPECT_EQ (countPixels (image, { 22 + gap - 5, 0, 200, 80 }, reddish), 0);

    // The other sides are whole.
    EXPECT_EQ (countPixels (image, { 9, 30, 3, 30 }, greenish) >= 30, true);
    EXPECT_EQ (countPixels (image, { 20, 69, 160, 3 }, greenish) >= 160, true);
}

TEST (KlavorinThemeLegend, LegendIsUpperCasedWhetherKnownOrNot)
{
    const juce::Rectangle<float> bounds { 10.0f, 20.0f, 180.0f, 50.0f };
    EXPECT_TRUE (sameImage (legendFrame (bounds, "velocity"), legendFrame (bounds, "VELOCITY")));
    EXPECT_TRUE (sameImage (legendFrame (bounds, "p-Locks"), legendFrame (bounds, "P-LOCKS")));

    const auto mixer = legendFrame (bounds, "Mixer");
    EXPECT_TRUE (sameImage (mixer, legendFrame (bounds, "MIXER")));
    EXPECT_EQ (topEdgeColumnsLit (mixer, 20, 24, 22 + gapWidthOf ("MIXER") - 1), 0);
    EXPECT_GT (countPixels (mixer, { 28, 12, 60, 16 }, reddish), 10);
}

TEST (KlavorinThemeLegend, NarrowFramesLimitOrDropTheGap)
{
    // 24 wide or less: no gap, nothing written.
    const auto tiny = legendFrame ({ 10.0f, 20.0f, 24.0f, 40.0f }, "SYNTHESIS");
    // All 12 columns are lit, including those from x = 22 on, where a gap would begin.
    EXPECT_EQ (topEdgeColumnsLit (tiny, 20, 16, 28), 12);
    EXPECT_EQ (countPixels (tiny, tiny.getBounds(), reddish), 0);

    // A long legend: the gap stops 12 pixels short of the right edge, the text ends early.
    const auto narrow = legendFrame ({ 10.0f, 20.0f, 80.0f, 40.0f }, "a legend far too long to fit");
    // The frame ends at x = 90, so the gap from 22 to 78 is 56 wide: the frame's 80 less 12 at
    // each end.
    EXPECT_EQ (topEdgeColumnsLit (narrow, 20, 24, 22 + 56 - 1), 0);
    EXPECT_EQ (topEdgeColumnsLit (narrow, 20, 79, 84), 5);
    EXPECT_GT (countPixels (narrow, { 28, 12, 30, 16 }, reddish), 10);
    // The text starts at 10 + 18 = 28 and gets 56 - 12 = 44 pixels, so nothing may be red from x =
    // 72 on.
    EXPECT_EQ (countPixels (narrow, { 10 + 18 + 44, 0, 200, 80 }, reddish), 0);
}

TEST (KlavorinThemeLegend, GapIsCutEvenWithoutTheLegend)
{
    const auto image = legendFrame ({ 10.0f, 20.0f, 180.0f, 50.0f }, "AUTOMATION", false);
    EXPECT_EQ (countPixels (image, image.getBounds(), reddish), 0);
    // The legend's text still sets the width of the gap although none of it is drawn.
    EXPECT_EQ (topEdgeColumnsLit (image, 20, 24, 22 + gapWidthOf ("AUTOMATION") - 1), 0);
    EXPECT_GT (topEdgeColumnsLit (image, 20, 22 + gapWidthOf ("AUTOMATION") + 1, 180), 0);
}
