/*
 * Draws knobs, sliders, buttons and combo boxes through one KlavorinLookAndFeel into images in
 * memory and checks chosen pixels, with no window needed. Most helpers call a drawing method
 * directly with a made-up position or mouse state, while paintedSlider lets JUCE work out the
 * positions. Strong reds and blues set on the components show which colour role reached a pixel.
 * The last tests check the colours the look and feel holds, the text boxes it creates and how they
 * pass on the mouse wheel. A look and feel set on a slider is taken off again after use.
 */
#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinLookAndFeel.h"

#include <cmath>

namespace
{
using namespace LookTest;

// JUCE measures these angles clockwise from the top. The sweep is 1.6 pi, or 288 degrees, from
// lower left over the top to lower right, so fraction 0.5 is 2 pi, straight up.
constexpr float startAngle = juce::MathConstants<float>::pi * 1.2f;
constexpr float endAngle = juce::MathConstants<float>::pi * 2.8f;

// Sine gives x and minus cosine gives y because the angle starts at the top and y grows downwards:
// centre (50, 50), radius 45 and fraction 0.5 give (50, 5).
juce::Point<float> onArc (juce::Point<float> centre, float radius, float fraction)
{
    const float angle = startAngle + fraction * (endAngle - startAngle);
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
}

// Red marks the part of the arc up to the value and blue the rest. The property chooses between
// the plain and the hardware drawing.
struct KnobSlider : juce::Slider
{
    explicit KnobSlider (bool hardware)
    {
        setColour (rotarySliderFillColourId, juce::Colour (0xffff0000));
        setColour (rotarySliderOutlineColourId, juce::Colour (0xff0000ff));
        getProperties().set ("hardwareSoundKnob", hardware);
    }
};

class LookAndFeelTest : public ThemeGuard
{
protected:
    // The background is transparent, so a pixel with alpha above 0 was drawn on. The position is
    // passed straight in, and the slider's own value plays no part.
    juce::Image knob (juce::Slider& slider, int w, int h, float position)
    {
        return paint (w, h, [&] (juce::Graphics& g) { lf.drawRotarySlider (g, 0, 0, w, h, position, startAngle, endAngle, slider); },
                      juce::Colour (0x00000000));
    }

    // Passes buttonColourId's colour even while the button is on, so the on colour can only come
    // from the drawing method's own lookup. Toggle and enabled state are read from the button,
    // mouse state from the arguments.
    juce::Image button (juce::Button& b, bool highlighted = false, bool down = false)
    {
        b.setSize (60, 24);
        return paint (60, 24, [&] (juce::Graphics& g)
                      { lf.drawButtonBackground (g, b, b.findColour (juce::TextButton::buttonColourId), highlighted, down); });
    }

    juce::Image combo (juce::ComboBox& box)
    {
        box.setSize (120, 24);
        return paint (120, 24, [&] (juce::Graphics& g) { lf.drawComboBox (g, 120, 24, false, 0, 0, 120, 24, box); });
    }

    // Paints a real slider through JUCE, so the look and feel gets the positions JUCE passes.
    juce::Image paintedSlider (juce::Slider& slider, int w, int h)
    {
        // The look and feel is lent for one painting and taken off before returning, so the slider
        // does not hold on to it and can be painted again in another state.
        slider.setLookAndFeel (&lf);
        // Without a text box the whole of the bounds is left to the track, which the sample points
        // of the tests count on.
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffff0000));
        slider.setBounds (0, 0, w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        {
            // The inner scope ends the graphics context before the image is handed back and read.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            slider.paintEntireComponent (g, false);
        }
        slider.setLookAndFeel (nullptr);
        return image;
    }

    // The base class is built before this member, and each test gets a new one. Theme colours
    // changed later reach its colour table through refreshTheme.
    KlavorinLookAndFeel lf;
};
} // namespace

TEST_F (LookAndFeelTest, PlainKnobArcReachesTheValueAngle)
{
    KnobSlider slider (false);
    const juce::Point<float> centre { 50.0f, 50.0f };
    const float radius = 45.0f;

    for (const float value : { 0.3f, 0.7f })
    {
        const auto image = knob (slider, 100, 100, value);
        SCOPED_TRACE (value);
        // An offset of 0.06 is about 17 degrees, or 14 pixels along this arc, which keeps the
        // samples clear of the boundary. For 0.3 they lie at 0.24, in red, and 0.36, in blue.
        EXPECT_TRUE (reddish (pixelAt (image, onArc (centre, radius, value - 0.06f))));
        EXPECT_TRUE (blueish (pixelAt (image, onArc (centre, radius, value + 0.06f))));
        EXPECT_TRUE (blueish (pixelAt (image, onArc (centre, radius, 0.99f))));
        // The middle of the knob takes the fill colour at three quarters of its brightness.
        EXPECT_TRUE (near (image.getPixelAt (50, 50), juce::Colour (0xffff0000).withMultipliedBrightness (0.75f), 8));
    }
}

TEST_F (LookAndFeelTest, KnobSitsAtTheTopOfATallArea)
{
    KnobSlider slider (false);
    // The width limits the knob: 40 wide puts its centre at (20, 20) with an arc radius of 15,
    // although the area is 80 high. At position 1 the whole arc is red, so its top can be sampled.
    const auto image = knob (slider, 40, 80, 1.0f);
    EXPECT_TRUE (reddish (image.getPixelAt (20, 20)));
    EXPECT_TRUE (reddish (pixelAt (image, onArc ({ 20.0f, 20.0f }, 15.0f, 0.5f))));
    // Everything from row 42 down must stay transparent; a knob centred in the height would reach
    // into it.
    EXPECT_EQ (countPixels (image, { 0, 42, 40, 38 }, [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

TEST_F (LookAndFeelTest, HardwareKnobGlowsOnlyWhenEnabledAboveMinimum)
{
    KnobSlider slider (true);
    const juce::Point<float> centre { 50.0f, 50.0f };
    const float radius = 45.0f;

    const auto lit = knob (slider, 100, 100, 0.5f);
    EXPECT_TRUE (reddish (pixelAt (lit, onArc (centre, radius, 0.3f))));
    EXPECT_TRUE (blueish (pixelAt (lit, onArc (centre, radius, 0.8f))));
    // Three pixels outside the arc's middle line, where alpha tells the glow from an empty
    // background.
    const auto glowSpot = onArc (centre, radius + 3.0f, 0.3f);
    EXPECT_GT (pixelAt (lit, glowSpot).getAlpha(), 0);

    // The pointer runs from 0.3 to 0.68 of the body radius along the value angle.
    const auto pointer = pixelAt (lit, onArc (centre, 0.5f * (radius - 1.8f), 0.5f));
    EXPECT_GT (pointer.getBrightness(), 0.75f);
    // The same distance from the centre but away from the value angle: the body is dark there, so
    // the brightness above comes from the pointer. With a body radius of 43.2 the sample lies at
    // 21.6, within the pointer's 13 to 29.4.
    EXPECT_LT (pixelAt (lit, onArc (centre, 0.5f * (radius - 1.8f), 0.3f)).getBrightness(), 0.5f);

    slider.setEnabled (false);
    const auto dim = knob (slider, 100, 100, 0.5f);
    // Disabling takes away the glow only; the arc still shows the value.
    EXPECT_TRUE (reddish (pixelAt (dim, onArc (centre, radius, 0.3f))));
    EXPECT_EQ (pixelAt (dim, glowSpot).getAlpha(), 0);

    slider.setEnabled (true);
    const auto atMinimum = knob (slider, 100, 100, 0.0f);
    // At position 0 there is no lit arc, so even the start angle must show no glow.
    EXPECT_EQ (pixelAt (atMinimum, onArc (centre, radius + 3.0f, 0.0f)).getAlpha(), 0);
}

TEST_F (LookAndFeelTest, SmallHardwareKnobIsDrawnPlain)
{
    KnobSlider hardware (true), plain (false);
    // The limit lies between 16 and 17 pixels: at 16 the hardware property makes no difference, at
    // 17 it does.
    EXPECT_TRUE (sameImage (knob (hardware, 16, 16, 0.6f), knob (plain, 16, 16, 0.6f)));
    EXPECT_FALSE (sameImage (knob (hardware, 17, 17, 0.6f), knob (plain, 17, 17, 0.6f)));
}

TEST_F (LookAndFeelTest, LinearBarsGrowFromZeroOrTheLowEnd)
{
    // For -1 to 1 over 200 pixels, zero is near 100 and 0.5 near 150, so 125 is filled and 75 is
    // not. Upright sliders grow towards smaller y: 0.5 is near 50, and 75 is filled. For 0 to 1
    // the bar starts at the low end, which is the bottom when upright.
    struct Case { double minimum, maximum, value; bool vertical; juce::Point<int> filled, unfilled; };
    // Wherever JUCE puts the track's ends, the pixel between zero (or the low end) and the
    // thumb is filled and the one on the other side of zero shows only the track.
    for (const auto& c : { Case { -1.0, 1.0, 0.5, false, { 125, 12 }, { 75, 12 } },
                           Case { 0.0, 1.0, 0.5, false, { 50, 12 }, { 150, 12 } },
                           Case { -1.0, 1.0, -0.5, false, { 75, 12 }, { 125, 12 } },
                           Case { -1.0, 1.0, 0.5, true, { 12, 75 }, { 12, 125 } },
                           Case { -1.0, 1.0, -0.5, true, { 12, 125 }, { 12, 75 } },
                           Case { 0.0, 1.0, 0.5, true, { 12, 150 }, { 12, 50 } } })
    {
        juce::Slider slider (c.vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setRange (c.minimum, c.maximum);
        slider.setValue (c.value, juce::dontSendNotification);
        const auto image = paintedSlider (slider, c.vertical ? 24 : 200, c.vertical ? 200 : 24);
        SCOPED_TRACE (juce::String (c.minimum) + ".." + juce::String (c.maximum) + " at " + juce::String (c.value) + (c.vertical ? " vertical" : ""));
        EXPECT_TRUE (near (image.getPixelAt (c.filled.x, c.filled.y), juce::Colour (0xffff0000)));
        EXPECT_FALSE (near (image.getPixelAt (c.unfilled.x, c.unfilled.y), juce::Colour (0xffff0000), 60));
        const auto track = image.getPixelAt (c.unfilled.x, c.unfilled.y); // thumb colour at alpha 33 over black
        // 0x33 is 51 of 255, so pure red at that alpha over black leaves about 51 in the red
        // channel and nothing in green.
        EXPECT_NEAR (track.getRed(), 0x33, 3);
        EXPECT_EQ (track.getGreen(), 0);
    }
}

TEST_F (LookAndFeelTest, BankLevelBarStaysOnItsTrack)
{
    juce::Slider slider;
    slider.setComponentID ("bank-level");
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xffff0000));
    // Calls the drawing method directly, so that positions outside the track, which runs from 20
    // to 220, can be tried.
    const auto draw = [&] (float position)
    {
        return paint (300, 24, [&] (juce::Graphics& g)
                      { lf.drawLinearSlider (g, 20, 0, 200, 24, position, 20.0f, 220.0f, juce::Slider::LinearHorizontal, slider); });
    };

    // The position lies 20 pixels before the track's start, so no bar may appear just inside it.
    const auto before = draw (0.0f);
    EXPECT_FALSE (near (before.getPixelAt (26, 12), juce::Colour (0xffff0000), 60));

    // The position lies 50 pixels past the track's end. The bar stops there, filled at 215 and
    // black at 240, while the thumb still follows the position and shows at 266.
    const auto beyond = draw (270.0f);
    EXPECT_TRUE (near (beyond.getPixelAt (215, 12), juce::Colour (0xffff0000)));
    EXPECT_EQ (beyond.getPixelAt (240, 12), juce::Colours::black);
    EXPECT_TRUE (near (beyond.getPixelAt (266, 12), juce::Colour (0xffff0000)));
}

TEST_F (LookAndFeelTest, MorphFaderDimsWhenDisabled)
{
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setComponentID ("presetMorphAmount");
    slider.setRange (0.0, 1.0);
    slider.setValue (0.5, juce::dontSendNotification);

    const auto enabled = paintedSlider (slider, 240, 40);
    slider.setEnabled (false);
    const auto disabled = paintedSlider (slider, 240, 40);

    // The colour bar left of the thumb: strong when enabled, faint when disabled.
    const auto barPoint = juce::Point<int> (40, 18 - 2 + 0);
    // At value 0.5 the thumb is near x = 120, so x = 40 is well within the bar. The margin of 0.2
    // asks for a clear dimming rather than a slight one.
    EXPECT_GT (enabled.getPixelAt (barPoint.x, barPoint.y).getBrightness(), disabled.getPixelAt (barPoint.x, barPoint.y).getBrightness() + 0.2f);
    // The scale's ticks below the groove are drawn in both.
    EXPECT_GT (countPixels (enabled, { 0, 28, 240, 5 }, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 8);
    // The lower brightness limit allows the ticks to fade with the slider, but they may not
    // vanish.
    EXPECT_GT (countPixels (disabled, { 0, 28, 240, 5 }, [] (juce::Colour c) { return c.getBrightness() > 0.1f; }), 8);
}

TEST_F (LookAndFeelTest, TactileToggleLightsWhileOn)
{
    juce::TextButton toggle;
    toggle.getProperties().set ("tactileToggle", true);
    toggle.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff0000));

    EXPECT_FALSE (reddish (button (toggle).getPixelAt (30, 12)));
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (reddish (button (toggle).getPixelAt (30, 12)));
    // The toggle is still on here, so the red goes out because of the disabled state alone.
    toggle.setEnabled (false);
    EXPECT_FALSE (reddish (button (toggle).getPixelAt (30, 12)));
}

TEST_F (LookAndFeelTest, DisabledHardwareButtonsIgnoreMouseAndLoseTheirGlow)
{
    juce::TextButton momentary;
    momentary.getProperties().set ("momentaryHardwareButton", true);
    momentary.setEnabled (false);
    EXPECT_TRUE (sameImage (button (momentary, true, true), button (momentary)));
    momentary.setEnabled (true);
    // Shows that mouse state does change an enabled button, which gives the equality above its
    // meaning.
    EXPECT_FALSE (sameImage (button (momentary, true, true), button (momentary)));

    // The id wins over any property; disabled it is a bare switch surface.
    juce::TextButton primary;
    primary.setComponentID ("presetPrimaryAction");
    primary.getProperties().set ("tactileToggle", true);
    primary.setEnabled (false);
    // The flags say off, not hovered, not pressed, not enabled, no glow and raised. An exact match
    // means that nothing else is drawn on the disabled button, although it also carries the
    // tactileToggle property.
    const auto bare = paint (60, 24, [] (juce::Graphics& g)
                             {
                                 KlavorinHardwareStyle::drawSwitchSurface (g, { 0, 0, 60, 24 }, KlavorinTheme::accent, 4.0f,
                                                                           false, false, false, false, false, true);
                             });
    EXPECT_TRUE (sameImage (button (primary), bare));
    primary.setEnabled (true);
    const auto active = button (primary);
    EXPECT_FALSE (sameImage (active, bare));
    // The top edge of the active button must be bluer than the bare surface by more than 40 steps.
    EXPECT_GT (active.getPixelAt (30, 0).getBlue(), bare.getPixelAt (30, 0).getBlue() + 40);
}

TEST_F (LookAndFeelTest, FlatToggleGlowsOnlyWhileEnabled)
{
    juce::TextButton flat;
    flat.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff000080));
    flat.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff0000));
    flat.setToggleState (true, juce::dontSendNotification);

    // No id or property is set, so this is the ordinary drawing. The dark blue body holds no red
    // of its own.
    const auto lit = button (flat).getPixelAt (30, 12);
    EXPECT_GT (lit.getRed(), 20);

    flat.setEnabled (false);
    const auto faded = button (flat).getPixelAt (30, 12);
    // The toggle is still on, yet the pixel is just the body colour moved 65 percent of the way to
    // surfaceRaised, with no trace of the on colour.
    EXPECT_TRUE (near (faded, juce::Colour (0xff000080).interpolatedWith (KlavorinTheme::surfaceRaised, 0.65f), 2));
}

TEST_F (LookAndFeelTest, ComboBoxArrowCanBeHidden)
{
    juce::ComboBox plain, byId, byProperty;
    byId.setComponentID ("NoArrow");
    byProperty.getProperties().set ("hideArrow", true);
    for (auto* box : { &plain, &byId, &byProperty })
        box->setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffff0000));

    // A point on the arrow in a box of 120 by 24, the size that combo sets.
    const auto chevronTip = juce::Point<int> (100, 14);
    EXPECT_TRUE (reddish (combo (plain).getPixelAt (chevronTip.x, chevronTip.y)));
    EXPECT_FALSE (reddish (combo (byId).getPixelAt (chevronTip.x, chevronTip.y)));
    // The id and the property are two ways to the same result, down to the pixel.
    EXPECT_TRUE (sameImage (combo (byId), combo (byProperty)));

    const int enabledRed = combo (plain).getPixelAt (chevronTip.x, chevronTip.y).getRed();
    plain.setEnabled (false);
    const int disabledRed = combo (plain).getPixelAt (chevronTip.x, chevronTip.y).getRed();
    // A disabled arrow loses more than half of its red but stays visible.
    EXPECT_LT (disabledRed, enabledRed / 2);
    EXPECT_GT (disabledRed, 0);

    for (auto* box : { &byId, &byProperty })
    {
        juce::Label label;
        // With no arrow to make room for, the text takes the whole box. The boxes still have the
        // 120 by 24 size they got from combo.
        lf.positionComboBoxText (*box, label);
        EXPECT_EQ (label.getBounds(), box->getLocalBounds());
        EXPECT_EQ (label.getJustificationType(), juce::Justification::centred);
        EXPECT_TRUE (label.getFont().isBold());
        EXPECT_EQ (label.getFont().getHeight(), 13.0f);
    }
}

TEST_F (LookAndFeelTest, RefreshFollowsTheThemeColours)
{
    EXPECT_EQ (lf.findColour (juce::ToggleButton::textColourId), juce::Colours::white);
    EXPECT_EQ (lf.findColour (juce::Slider::textBoxOutlineColourId), KlavorinTheme::outline.withAlpha ((juce::uint8) 0xb2));

    // The switch to the light theme matters for toggles: their text was white before, and now
    // follows KlavorinTheme::text. The theme values must be set before refreshTheme, which carries
    // them into the look and feel.
    KlavorinTheme::studioLight = true;
    KlavorinTheme::text = juce::Colour (0xff17272b);
    KlavorinTheme::accent = juce::Colour (0xff007f9d);
    lf.refreshTheme();
    EXPECT_EQ (lf.findColour (juce::ToggleButton::textColourId), KlavorinTheme::text);
    EXPECT_EQ (lf.findColour (juce::ToggleButton::tickColourId), KlavorinTheme::text);
    // 0x80 is half opacity, so a disabled tick is a fainter form of the text colour.
    EXPECT_EQ (lf.findColour (juce::ToggleButton::tickDisabledColourId), KlavorinTheme::text.withAlpha ((juce::uint8) 0x80));
    EXPECT_EQ (lf.findColour (juce::Slider::rotarySliderFillColourId), KlavorinTheme::accent);
    EXPECT_EQ (lf.findColour (juce::PopupMenu::highlightedBackgroundColourId), KlavorinTheme::accent);
}

TEST_F (LookAndFeelTest, SoundReadoutReplacesTheDefaultTextBox)
{
    juce::Slider plain (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // createSliderTextBox returns a new label that belongs to the caller, so the test holds it in
    // a unique_ptr.
    std::unique_ptr<juce::Label> standard (lf.createSliderTextBox (plain));
    EXPECT_EQ (dynamic_cast<KlavorinLookAndFeel::SoundReadoutLabel*> (standard.get()), nullptr);

    juce::Slider readoutSlider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    readoutSlider.getProperties().set ("soundReadout", true);
    std::unique_ptr<juce::Label> box (lf.createSliderTextBox (readoutSlider));
    auto* readout = dynamic_cast<KlavorinLookAndFeel::SoundReadoutLabel*> (box.get());
    ASSERT_NE (readout, nullptr);
    EXPECT_EQ (readout->getMinimumHorizontalScale(), 0.55f);
    EXPECT_EQ (readout->getBorderSize(), juce::BorderSize<int> (0, 1, 0, 1));
    // The readout must keep the look of the standard box, which is why font and text colour are
    // compared with that box and not with fixed values.
    EXPECT_EQ (readout->getFont(), standard->getFont());
    EXPECT_EQ (readout->findColour (juce::Label::textColourId), standard->findColour (juce::Label::textColourId));
    EXPECT_EQ (readout->findColour (juce::Label::outlineWhenEditingColourId), KlavorinTheme::accent.withAlpha ((juce::uint8) 0xb2));

    readout->setText ("440 Hz", juce::dontSendNotification);
    // The tooltip starts with the full text, which helps when the label is squeezed; a tooltip set
    // by the caller follows on a second line.
    EXPECT_EQ (readout->getTooltip(), "440 Hz");
    readout->setTooltip ("Cutoff");
    EXPECT_EQ (readout->getTooltip(), "440 Hz\nCutoff");
}

TEST_F (LookAndFeelTest, WheelOverAReadoutScrollsThePage)
{
    auto& desktop = juce::Desktop::getInstance();
    if (desktop.getNumMouseSources() == 0)
        GTEST_SKIP() << "no mouse source";

    juce::Viewport viewport;
    viewport.setSize (200, 100);
    auto* page = new juce::Component();
    page->setSize (180, 1000);
    // The true hands the page over to the viewport, which deletes it. At 1000 high in a view of
    // 100 it has room to scroll.
    viewport.setViewedComponent (page, true);

    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // Must be set before the look and feel, because the slider has its text box made when that is
    // assigned.
    slider.getProperties().set ("soundReadout", true);
    slider.setRange (0.0, 1.0);
    // Halfway along the range, so a wheel step that reached the slider could move the value either
    // way and be noticed.
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setLookAndFeel (&lf);
    slider.setBounds (10, 10, 80, 80);
    page->addAndMakeVisible (slider);

    KlavorinLookAndFeel::SoundReadoutLabel* readout = nullptr;
    // The slider made the label itself, so it has to be found among the children.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<KlavorinLookAndFeel::SoundReadoutLabel*> (child))
            readout = label;
    ASSERT_NE (readout, nullptr);

    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -1.0f;
    // The readout is both the event's component and its origin, as for a wheel turned right over
    // it. A real mouse source is needed to build the event, hence the skip at the top.
    const juce::MouseEvent event (*desktop.getMouseSource (0), { 5.0f, 5.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  readout, readout, juce::Time::getCurrentTime(), { 5.0f, 5.0f }, juce::Time::getCurrentTime(), 1, false);
    readout->mouseWheelMove (event, wheel);

    // A negative wheel step moves the view down the page, and the slider's value must stay as it
    // was.
    EXPECT_GT (viewport.getViewPositionY(), 0);
    EXPECT_EQ (slider.getValue(), 0.5);
    slider.setLookAndFeel (nullptr);
}
