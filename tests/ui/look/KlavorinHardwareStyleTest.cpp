/*
 * Draws single pieces of the hardware look into small images in memory and checks them by
 * comparing whole images or reading a few pixels. The helpers fix size, area and switch colour, so
 * that a test varies only the arguments it is about. An equality shows that an input is limited or
 * ignored, and it is often paired with an inequality that shows the same input has an effect
 * elsewhere. Some tests assign KlavorinTheme's static colours, and these assignments must stand
 * before the drawings that depend on them.
 */
#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinLighting.h"

namespace
{
using namespace LookTest;

// Leaves 4 pixels free on each side of the 64 by 48 image, so the centre of the pad and of the
// image is the same point, (32, 24), and centreOf reads the middle of the pad.
const juce::Rectangle<float> padArea { 4.0f, 4.0f, 56.0f, 40.0f };

// The argument order differs from drawRubberPad's, which takes hover and press before flash, body
// and tint.
juce::Image pad (juce::Colour body, float flash, float tint, bool hovered = false, bool pressed = false)
{
    return paint (64, 48, [&] (juce::Graphics& g)
                  { KlavorinHardwareStyle::drawRubberPad (g, padArea, juce::Colours::red, false, hovered, pressed, flash, body, tint); });
}

// The switch colour is pure red, so a reddish centre pixel means that the face is lit.
juce::Image switchFace (bool on, bool highlighted, bool down, bool enabled, bool glowWhenOn, bool raised)
{
    return paint (60, 24, [&] (juce::Graphics& g)
                  {
                      KlavorinHardwareStyle::drawSwitchSurface (g, { 0.0f, 0.0f, 60.0f, 24.0f }, juce::Colour (0xffff0000), 4.0f,
                                                                on, highlighted, down, enabled, glowWhenOn, raised);
                  });
}

juce::Colour centreOf (const juce::Image& image)
{
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}
} // namespace

using KlavorinHardwareStyleTest = ThemeGuard;

TEST_F (KlavorinHardwareStyleTest, RubberPadBodyAndFlashLimits)
{
    const auto defaultBody = KlavorinTheme::surfaceRaised.interpolatedWith (KlavorinTheme::backgroundBottom, 0.62f);
    // A body of alpha 0 stands for the default body, even with its other channels at full white;
    // alpha 1 of 255 already counts as a colour of its own.
    EXPECT_TRUE (sameImage (pad (juce::Colour (0x00ffffff), 0.0f, 0.0f), pad (defaultBody, 0.0f, 0.0f)));
    EXPECT_FALSE (sameImage (pad (juce::Colour (0x01ffffff), 0.0f, 0.0f), pad (defaultBody, 0.0f, 0.0f)));

    const auto body = juce::Colour (0xff404040);
    // Flash is held to the range 0 to 1: -0.5 draws as 0 and 3 draws as 1. A tint of -2 draws as
    // 0.
    EXPECT_TRUE (sameImage (pad (body, -0.5f, 0.5f), pad (body, 0.0f, 0.5f)));
    EXPECT_TRUE (sameImage (pad (body, 3.0f, 0.5f), pad (body, 1.0f, 0.5f)));
    EXPECT_TRUE (sameImage (pad (body, 1.0f, -2.0f), pad (body, 1.0f, 0.0f)));
    // Without this difference the equalities above would also hold for a pad that ignores flash
    // altogether.
    EXPECT_FALSE (sameImage (pad (body, 0.5f, 0.5f), pad (body, 0.0f, 0.5f)));

    // A full flash at the high tint lights the pad towards the high flash colour.
    KlavorinTheme::padFlashHigh = juce::Colour (0xffff0000);
    EXPECT_TRUE (reddish (centreOf (pad (body, 1.0f, 1.0f))));

    // Pressed is darker than resting; hover brightens.
    EXPECT_LT (centreOf (pad (body, 0, 0, false, true)).getBrightness(), centreOf (pad (body, 0, 0)).getBrightness());
    EXPECT_GT (centreOf (pad (body, 0, 0, true, false)).getBrightness(), centreOf (pad (body, 0, 0)).getBrightness());

    // An area without width must leave the image untouched, even with hover, press and a full
    // flash all asked for.
    EXPECT_TRUE (sameImage (paint (10, 10, [] (juce::Graphics& g)
                                   { KlavorinHardwareStyle::drawRubberPad (g, { 2.0f, 2.0f, 0.0f, 6.0f }, juce::Colours::red, true, true, true, 1.0f, {}, 1.0f); }),
                            paint (10, 10, [] (juce::Graphics&) {})));
}

TEST_F (KlavorinHardwareStyleTest, SwitchLightsOnlyWhenOnEnabledAndGlowing)
{
    EXPECT_TRUE (reddish (centreOf (switchFace (true, false, false, true, true, false))));

    // On without glow only looks sunk: a neutral face, not the switch colour.
    const auto sunk = centreOf (switchFace (true, false, false, true, false, false));
    EXPECT_FALSE (reddish (sunk));
    // On and off must still differ when there is no glow, which the missing red alone would not
    // prove.
    EXPECT_FALSE (sameImage (switchFace (true, false, false, true, false, false), switchFace (false, false, false, true, false, false)));

    // Disabled: hover leaves no mark, a press no darkening, and the glow goes out.
    for (const bool raised : { false, true })
    {
        // Each pair differs in one flag only: highlighted here, down in the next check. Both run
        // for flat and raised faces.
        EXPECT_TRUE (sameImage (switchFace (false, true, false, false, false, raised), switchFace (false, false, false, false, false, raised)));
        EXPECT_TRUE (sameImage (switchFace (true, false, true, false, false, raised), switchFace (true, false, false, false, false, raised)));
        EXPECT_FALSE (reddish (centreOf (switchFace (true, false, false, false, true, raised))));
    }

    // A disabled raised face fades towards the background, a flat one towards the surface.
    KlavorinTheme::backgroundBottom = juce::Colour (0xff000000);
    // Black and white pull the two fade targets as far apart as they go, so the brightness of the
    // centre tells which one was used.
    KlavorinTheme::surface = juce::Colour (0xffffffff);
    EXPECT_LT (centreOf (switchFace (false, false, false, false, false, true)).getBrightness(),
               centreOf (switchFace (false, false, false, false, false, false)).getBrightness());
}

TEST_F (KlavorinHardwareStyleTest, RecessShadesOnlyDisplaysOfEightPixelsOrMore)
{
    const auto blank = paint (20, 20, [] (juce::Graphics&) {}, juce::Colours::white);
    // Each area is one pixel short on one side and long enough on the other, so width and height
    // are both shown to count on their own.
    for (const auto area : { juce::Rectangle<float> (2, 2, 7, 16), juce::Rectangle<float> (2, 2, 16, 7) })
        EXPECT_TRUE (sameImage (paint (20, 20, [&] (juce::Graphics& g) { KlavorinHardwareStyle::drawEnvelopeRecess (g, area, 4.0f); }, juce::Colours::white),
                                blank));

    const auto shaded = paint (20, 20, [] (juce::Graphics& g)
                               { KlavorinHardwareStyle::drawEnvelopeRecess (g, { 2, 2, 16, 16 }, 2.0f); }, juce::Colours::white);
    // The display covers columns 2 to 17, so x = 3 is just inside its left edge. Untouched white
    // would have brightness 1.
    EXPECT_LT (shaded.getPixelAt (3, 10).getBrightness(), 0.8f); // left shadow
    EXPECT_EQ (shaded.getPixelAt (0, 0), juce::Colours::white);   // outside the display
}

TEST_F (KlavorinHardwareStyleTest, GlowNeedsALineAndStrength)
{
    const auto blank = paint (40, 40, [] (juce::Graphics&) {});
    juce::Path point;
    point.startNewSubPath (20.0f, 20.0f);
    juce::Path line;
    line.startNewSubPath (5.0f, 20.0f);
    line.lineTo (35.0f, 20.0f);

    const auto glow = [] (const juce::Path& path, float strength)
    {
        return paint (40, 40, [&] (juce::Graphics& g) { KlavorinLighting::glowPath (g, path, juce::Colours::red, 2.0f, strength, 1.0f); });
    };
    // A path with a start point but no line gives nothing to stroke, and strength 0 switches the
    // glow off even for a real line.
    EXPECT_TRUE (sameImage (glow (point, 1.0f), blank));
    EXPECT_TRUE (sameImage (glow (line, 0.0f), blank));

    // Two faint strokes: the wider one reaches 3.5 pixels from the line, the inner one is brighter.
    const auto lit = glow (line, 1.0f);
    // The line runs at y = 20 and the glow ends at 23.5, so row 23 is about half covered and row
    // 25 lies clear of it.
    const auto outer = lit.getPixelAt (20, 23);
    const auto inner = lit.getPixelAt (20, 20);
    EXPECT_GT (outer.getRed(), 0);
    EXPECT_GT (inner.getRed(), outer.getRed());
    EXPECT_LT (inner.getRed(), 128);
    EXPECT_EQ (lit.getPixelAt (20, 25).getRed(), 0);
}

// The step grid's outlines are filled rings rather than strokes: they cover the same pixels.
TEST_F (KlavorinHardwareStyleTest, RoundedOutlineMatchesTheStroke)
{
    struct Case { juce::Rectangle<float> area; float corner, thickness; };
    const Case cases[] {
        { { 4.0f, 4.0f, 18.0f, 22.0f }, 2.0f, 1.0f },   // a play step's inner outline
        { { 3.0f, 3.0f, 20.0f, 24.0f }, 3.0f, 1.0f },   // its outer outline
        { { 2.5f, 2.5f, 21.0f, 25.0f }, 3.0f, 1.5f },   // the selected lock step
        { { 8.0f, 5.0f, 40.0f, 26.0f }, 6.0f, 2.0f },   // a selected lane
        { { 5.0f, 5.0f, 3.0f, 3.0f }, 2.0f, 1.0f },     // smaller than its corners
    };
    for (const auto& c : cases)
    {
        const auto stroked = paint (60, 40, [&] (juce::Graphics& g)
                                    { g.setColour (juce::Colours::white); g.drawRoundedRectangle (c.area, c.corner, c.thickness); });
        const auto filled = paint (60, 40, [&] (juce::Graphics& g)
                                   { g.setColour (juce::Colours::white); KlavorinHardwareStyle::drawRoundedOutline (g, c.area, c.corner, c.thickness); });
        // White on black makes the red channel a measure of coverage, so one channel is enough.
        // The count of lit pixels guards against two empty images passing as equal.
        int largest = 0, lit = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
            {
                largest = std::max (largest, std::abs (stroked.getPixelAt (x, y).getRed() - filled.getPixelAt (x, y).getRed()));
                lit += stroked.getPixelAt (x, y).getRed() > 0 ? 1 : 0;
            }
        EXPECT_GT (lit, 8) << c.area.toString();
        // Up to 32 of 255, about an eighth of a pixel's coverage, is allowed for differences in
        // edge smoothing.
        EXPECT_LE (largest, 32) << c.area.toString();
    }
}

// A picture copies only the part under the clip, or only the parts it is given: every pixel
// lands where a copy of the whole picture (under the same clip and parts) puts it, at the
// scales a fitted window takes and at origins on and between pixels.
TEST_F (KlavorinHardwareStyleTest, PictureCopiesLandWhereACopyOfTheWholeOneGoes)
{
    // Three separate rectangles with gaps between them, so a copy of their common bounds would
    // also have to respect the gaps.
    juce::RectangleList<int> clip ({ 5, 7, 13, 40 });
    clip.addWithoutMerging ({ 40, 50, 30, 9 });
    clip.addWithoutMerging ({ 71, 2, 6, 6 });
    // Parts across the clip's rectangles, in part outside them, and one outside them all.
    juce::RectangleList<int> parts ({ 0, 0, 30, 30 });
    parts.add ({ 30, 45, 60, 25 });
    parts.add ({ 73, 0, 17, 4 });
    parts.add ({ 80, 20, 10, 10 });
    // The expected result for parts is the overlap of both lists: { 71, 2, 6, 6 } and { 73, 0, 17,
    // 4 } leave { 73, 2, 4, 2 }, for example.
    auto partsUnderClip = clip;
    partsUnderClip.clipTo (parts);

    // The fixed seed keeps the noise the same on each run. In noise, a copy that is off by one
    // pixel shows up as many differing pixels.
    juce::Random random (7);
    for (const float scale : { 1.0f, 0.98f, 0.9766f, 0.875f, 1.25f, 1.5f, 2.0f })
    {
        // Rounded up so that the picture covers the whole 90 by 70 area: at 0.98 that is 88.2 by
        // 68.6, hence 89 by 69 pixels.
        juce::Image picture (juce::Image::RGB, (int) std::ceil (90.0f * scale), (int) std::ceil (70.0f * scale), false);
        for (int y = 0; y < picture.getHeight(); ++y)
            for (int x = 0; x < picture.getWidth(); ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
        // Cancels the scale set on the graphics context, so one picture pixel falls on one image
        // pixel.
        const auto toComponent = juce::AffineTransform::scale (1.0f / scale);

        // At scale 1.25, origin 0 puts the left edge at 1.25, between pixels, and origin 3 puts it
        // at 5, on a pixel. The y origin moves in steps of two, so both axes meet different
        // fractions.
        for (int origin = 0; origin < 60; ++origin)
        {
            const auto copy = [&] (const juce::RectangleList<int>& under, const std::function<void (juce::Graphics&)>& draw)
            {
                return paint (200, 200, [&] (juce::Graphics& g)
                {
                    // Scale first, then origin, then clip: the origin and the clip are both in
                    // component units, and the clip moves along with the picture.
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.setOrigin ({ origin + 1, 2 * origin + 3 });
                    g.reduceClipRegion (under);
                    draw (g);
                });
            };
            const auto whole = [&] (juce::Graphics& g)
            {
                // Low quality takes the nearest pixel instead of blending neighbours, which makes
                // an exact comparison possible. The opaque colour matters because images are drawn
                // with the current colour's opacity.
                g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
                g.setColour (juce::Colours::black);
                g.drawImageTransformed (picture, toComponent);
            };
            const auto differing = [] (const juce::Image& a, const juce::Image& b)
            {
                int n = 0;
                for (int y = 0; y < a.getHeight(); ++y)
                    for (int x = 0; x < a.getWidth(); ++x)
                        n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
                return n;
            };
            EXPECT_EQ (differing (copy (clip, [&] (juce::Graphics& g) { KlavorinHardwareStyle::drawPicture (g, picture, toComponent, { 0, 0, 90, 70 }); }),
                                  copy (clip, whole)), 0)
                << "part under the clip, scale " << scale << ", origin " << origin;
            // The parts are drawn under the plain clip, while the reference draws the whole
            // picture under the overlap, so pixels outside the parts must stay untouched.
            EXPECT_EQ (differing (copy (clip, [&] (juce::Graphics& g) { KlavorinHardwareStyle::drawPicture (g, picture, toComponent, parts); }),
                                  copy (partsUnderClip, whole)), 0)
                << "parts, scale " << scale << ", origin " << origin;
        }
    }
}
