// The slider and knob drawing of KlavorinLookAndFeel: plain linear sliders, resonator bank
// levels, the preset window's morph fader, and the arc and hardware knobs.
#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/ColourHelpers.h"
#include "ui/look/KlavorinLighting.h"
#include "ui/look/KlavorinLookAndFeel.h"
#include "ui/look/KlavorinTheme.h"

#include <cmath>

namespace
{
using ColourHelpers::withAlphaByte;

// Curved joints and rounded caps make the ends of an arc round, so a stroke reaches half its width
// past both angles: 1.25 px for a width of 2.5.
juce::PathStrokeType arcStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Angles are in radians, clockwise from twelve o'clock as JUCE measures them. The arc starts its
// own subpath, so no line leads into it.
juce::Path arc (juce::Point<float> centre, float radius, float fromAngle, float toAngle)
{
    juce::Path path;
    path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    return path;
}

void fillCircle (juce::Graphics& g, juce::Point<float> centre, float radius)
{
    g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius);
}

// Where a bipolar range keeps its zero; other ranges grow their bar from the low end.
float valueBarAnchor (const juce::Slider& slider, float minSliderPos, float maxSliderPos, bool vertical)
{
    const double minimum = slider.getMinimum();
    const double maximum = slider.getMaximum();

    // Zero must lie strictly inside the range, which also rules out dividing by a zero-length
    // range below. A range of 0 to 1 or -12 to 0 therefore takes the end coordinate.
    if (! (minimum < 0.0 && maximum > 0.0))
        return vertical ? maxSliderPos : minSliderPos;

    // For a range of -10 to 30 the fraction is 10 / 40 = 0.25. With slider positions 0 and 200,
    // the horizontal anchor is 50 and the vertical one 200 - 50 = 150.
    const auto zeroFraction = static_cast<float> (-minimum / (maximum - minimum));
    return vertical ? maxSliderPos - (maxSliderPos - minSliderPos) * zeroFraction
                    : minSliderPos + (maxSliderPos - minSliderPos) * zeroFraction;
}
} // namespace

void KlavorinLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The component ID alone selects the morph fader, ahead of any plain drawing, so a slider
    // whose ID changes falls back to the plain track and thumb.
    if (slider.getComponentID() == "presetMorphAmount")
    {
        drawMorphFader (g, x, y, width, height, sliderPos, slider);
        return;
    }

    const auto thumb = slider.findColour (juce::Slider::thumbColourId);
    // Styles other than these two take the horizontal branch.
    const bool vertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical;
    const float anchor = valueBarAnchor (slider, minSliderPos, maxSliderPos, vertical);

    const auto fx = static_cast<float> (x);
    const auto fy = static_cast<float> (y);
    const auto fw = static_cast<float> (juce::jmax (0, width));
    const auto fh = static_cast<float> (juce::jmax (0, height));

    if (! vertical)
    {
        const float cy = fy + fh * 0.5f;

        // The faint track spans the whole area at one fifth of the thumb colour's opacity (0x33 of
        // 0xff). The value bar is laid over it with the same 6 px height.
        g.setColour (withAlphaByte (thumb, 0x33));
        g.fillRoundedRectangle (fx, cy - 3.0f, fw, 6.0f, 3.0f);

        // The value can lie on either side of the anchor, so the two coordinates are ordered
        // before a width is taken from them.
        float left = juce::jmin (sliderPos, anchor);
        float right = juce::jmax (sliderPos, anchor);
        // A resonator level ignores the anchor: its bar runs from the left edge even when the
        // range crosses zero, and is limited to the area.
        if (slider.getComponentID() == "bank-level")
        {
            left = fx;
            right = juce::jlimit (fx, fx + fw, sliderPos);
        }

        g.setColour (thumb);
        // A value exactly on the anchor has no bar, just the thumb.
        if (right > left)
            g.fillRoundedRectangle (left, cy - 3.0f, right - left, 6.0f, 2.0f);

        // The dark dot of radius 3 over the disc of radius 7 leaves a ring 4 px wide in the thumb
        // colour.
        fillCircle (g, { sliderPos, cy }, 7.0f);
        g.setColour (juce::Colour (0xff111317));
        fillCircle (g, { sliderPos, cy }, 3.0f);
        return;
    }

    const float cx = fx + fw * 0.5f;

    g.setColour (withAlphaByte (thumb, 0x33));
    g.fillRoundedRectangle (cx - 3.0f, fy, 6.0f, fh, 3.0f);

    // Screen y grows downwards, so low is the upper end of the bar on screen.
    const float low = juce::jmin (sliderPos, anchor);
    const float high = juce::jmax (sliderPos, anchor);
    g.setColour (thumb);
    if (high > low)
        g.fillRoundedRectangle (cx - 3.0f, low, 6.0f, high - low, 2.0f);

    fillCircle (g, { cx, sliderPos }, 7.0f);
    g.setColour (juce::Colour (0xff111317));
    fillCircle (g, { cx, sliderPos }, 3.0f);
}

void KlavorinLookAndFeel::drawMorphFader (juce::Graphics& g, int, int y, int, int height,
                                          float sliderPos, juce::Slider& slider)
{
    using namespace KlavorinTheme;

    const bool enabled = slider.isEnabled();
    // The centre line is 2 px above the middle because more is drawn below it than above: the pad
    // starts at m - 12 and the middle tick ends at m + 15. With y 0 and height 40, m is 18 and the
    // drawing covers 6 to 33.
    const float m = static_cast<float> (y) + static_cast<float> (height) * 0.5f - 2.0f;
    // The track ends come from the slider's own value mapping, not from the x and width passed in,
    // which is why those parameters are unnamed. Groove, bar and ticks are all placed from these
    // two positions.
    const auto left = static_cast<float> (slider.getPositionOfValue (slider.getMinimum()));
    const auto right = static_cast<float> (slider.getPositionOfValue (slider.getMaximum()));
    const float span = right - left;

    // A dark groove on a light panel would read as a hole: use the raised surface there.
    const auto groove = studioLight && display.getPerceivedBrightness() < 0.5f ? surfaceRaised : display;
    // The groove reaches 7 px past both ends of the track. A span of -14 or less leaves no groove,
    // and the value-independent bar below needs a span above zero.
    const float grooveWidth = juce::jmax (span + 14.0f, 0.0f);
    if (grooveWidth > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (groove.darker (0.11f), left - 7.0f, m - 7.0f,
                                                 groove.brighter (0.06f), left - 7.0f, m + 7.0f, false));
        g.fillRoundedRectangle (left - 7.0f, m - 7.0f, grooveWidth, 14.0f, 6.0f);
        g.setColour (withAlphaByte (outline, 0xbf));
        // Insetting by half a pixel keeps the 1 px outline inside the groove's edge.
        g.drawRoundedRectangle (left - 6.5f, m - 6.5f, juce::jmax (0.0f, grooveWidth - 1.0f), 13.0f, 6.0f, 1.0f);
    }

    const int barAlpha = enabled ? 0xe6 : 0x47;
    // Just over half a turn of hue gives a colour nearly opposite the accent, so the two ends of
    // the morph stay distinguishable whatever the accent is, unless it is a grey.
    const auto partner = accent.withRotatedHue (0.52f);
    if (span > 0.0f)
    {
        juce::ColourGradient bar (withAlphaByte (accent, barAlpha), left, m,
                                  withAlphaByte (partner, barAlpha), right, m, false);
        // The middle stop is mostly muted text with 28 % of the blended end colours, so the bar
        // passes through a near-neutral tone at the halfway mark.
        bar.addColour (0.5, withAlphaByte (mutedText.interpolatedWith (accent.interpolatedWith (partner, 0.5f), 0.28f), barAlpha));
        g.setGradientFill (bar);
        g.fillRoundedRectangle (left, m - 3.0f, span, 6.0f, 4.0f);
    }

    g.setColour (withAlphaByte (mutedText, enabled ? 0xad : 0x66));
    for (int tick = 0; tick <= 8; ++tick)
    {
        // Nine ticks divide the span into eighths, rounded to whole coordinates. With left 20 and
        // span 160, tick 3 is at 80, and the taller tick 4 marks the centre at 100.
        const auto tickX = static_cast<float> (juce::roundToInt (left + static_cast<float> (tick) / 8.0f * span));
        g.fillRect (tickX, m + 10.0f, 1.0f, tick == 4 ? 5.0f : 3.0f);
    }

    // This shadow has the pad's size but lies 2 px lower, so it must be drawn first; a strip of it
    // stays visible under the pad.
    g.setColour (withAlphaByte (juce::Colours::black, 0x47));
    g.fillRoundedRectangle (sliderPos - 10.0f, m - 10.0f, 20.0f, 24.0f, 5.0f);

    KlavorinHardwareStyle::drawRubberPad (g, { sliderPos - 10.0f, m - 12.0f, 20.0f, 24.0f }, accent, false,
                                          slider.isMouseOver (true), slider.isMouseButtonDown (true), 0.0f,
                                          display.interpolatedWith (surfaceRaised, studioLight ? 0.18f : 0.36f), 1.0f);

    const auto lineColour = juce::Colours::white.interpolatedWith (accent, 0.33f);
    // Two wide, faint strokes under the sharp line make it appear lit. A disabled fader leaves
    // them out and halves the line's opacity.
    if (enabled)
    {
        g.setColour (lineColour.withMultipliedAlpha (0.0585f));
        g.drawLine (sliderPos, m - 6.0f, sliderPos, m + 6.0f, 6.0f);
        g.setColour (lineColour.withMultipliedAlpha (0.117f));
        g.drawLine (sliderPos, m - 6.0f, sliderPos, m + 6.0f, 3.5f);
    }

    g.setColour (withAlphaByte (lineColour, enabled ? 0xff : 0x80));
    g.fillRoundedRectangle (sliderPos - 0.75f, m - 7.0f, 1.5f, 14.0f, 0.65f);
}

void KlavorinLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float startAngle, float endAngle,
                                            juce::Slider& slider)
{
    const auto size = static_cast<float> (juce::jmin (width, height));
    // The 5 px inset leaves room for the arc's stroke. An area of 60 by 80 gives radius 25 and a
    // centre 30 px below the top, which leaves the lowest 20 px free.
    const float radius = juce::jmax (size * 0.5f - 5.0f, 0.0f);
    // The knob sits at the top of an area taller than wide, where the readout goes below it.
    const juce::Point<float> centre (static_cast<float> (x) + static_cast<float> (width) * 0.5f,
                                     static_cast<float> (y) + size * 0.5f);
    // sliderPos is a proportion from 0 to 1 here, not a pixel position as in the linear sliders.
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    // The hardware look is requested through a property on the slider. At a radius of 3 or less,
    // which means a shorter side of 16 px or less, the plain knob is drawn instead.
    if (static_cast<bool> (slider.getProperties().getWithDefault ("hardwareSoundKnob", false)) && radius > 3.0f)
    {
        drawHardwareKnob (g, centre, radius, sliderPos, startAngle, endAngle, angle, slider);
        return;
    }

    g.setColour (KlavorinTheme::backgroundBottom);
    // The disc ends 3 px inside the arc's centre line. Half the 2.5 px stroke takes 1.25 px of
    // that, leaving a visible gap of 1.75 px.
    fillCircle (g, centre, juce::jmax (radius - 3.0f, 0.0f));

    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId));
    g.strokePath (arc (centre, radius, startAngle, endAngle), arcStroke (2.5f));

    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    g.setColour (fill);
    // The value arc grows from the start angle for bipolar ranges too; there is no zero anchor as
    // in the linear sliders.
    g.strokePath (arc (centre, radius, startAngle, angle), arcStroke (2.5f));

    g.setColour (fill.withMultipliedBrightness (0.75f));
    fillCircle (g, centre, 1.75f);
}

void KlavorinLookAndFeel::drawHardwareKnob (juce::Graphics& g, juce::Point<float> centre, float radius,
                                            float sliderPos, float startAngle, float endAngle, float angle,
                                            juce::Slider& slider)
{
    using namespace KlavorinTheme;

    // The body stays clear of the ring: at radius 25 it ends at 23.2, while the 2.2 px outline arc
    // reaches inwards to 23.9.
    const float body = juce::jmax (radius - 1.8f, 0.0f);
    const auto outlineColour = slider.findColour (juce::Slider::rotarySliderOutlineColourId);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    g.setColour (withAlphaByte (backgroundBottom.darker (0.4f), 0x59));
    fillCircle (g, centre.translated (0.0f, 1.0f), body);

    const auto lightSide = surfaceRaised.interpolatedWith (backgroundBottom, 0.58f);
    const auto darkSide = backgroundBottom.interpolatedWith (surfaceRaised, 0.14f);
    // The radial gradient is centred up and to the left, and its radius of about 1.35 bodies just
    // exceeds the distance to the far rim, about 1.33. The dark colour is thus almost fully
    // reached at the lower right.
    g.setGradientFill (juce::ColourGradient (lightSide, centre.x - 0.22f * body, centre.y - 0.25f * body,
                                             darkSide, centre.x + 0.68f * body, centre.y + 0.75f * body, true));
    fillCircle (g, centre, body);

    g.setColour (withAlphaByte (outline.interpolatedWith (lightSide, 0.45f), 0xd9));
    g.drawEllipse (centre.x - body + 0.5f, centre.y - body + 0.5f, 2.0f * body - 1.0f, 2.0f * body - 1.0f, 1.0f);

    g.setColour (withAlphaByte (juce::Colours::white, 0x2b));
    // The rim is lit from the upper left: the white arc covers roughly -80 to 11 degrees, the
    // black one 40 to 166 degrees.
    g.strokePath (arc (centre, body - 0.8f, -1.4f, 0.2f), arcStroke (0.9f));
    g.setColour (withAlphaByte (juce::Colours::black, 0x40));
    g.strokePath (arc (centre, body - 0.8f, 0.7f, 2.9f), arcStroke (0.9f));

    g.setColour (outlineColour);
    g.strokePath (arc (centre, radius, startAngle, endAngle), arcStroke (2.2f));

    const auto valueArc = arc (centre, radius, startAngle, angle);
    // The glow goes under the value arc and is left out for a disabled slider or one at its
    // minimum. The arc itself is stroked either way.
    if (slider.isEnabled() && sliderPos > 0.0001f)
        KlavorinLighting::glowPath (g, valueArc, fill, 2.5f, 0.8f, 1.0f);
    g.setColour (fill);
    g.strokePath (valueArc, arcStroke (2.5f));

    // Angle zero points up and y grows downwards, hence the sine for x and the negated cosine for
    // y. At angle 0 the pointer runs straight up, from 0.3 to 0.68 of the body radius.
    const juce::Point<float> direction (std::sin (angle) * body, -std::cos (angle) * body);
    g.setColour (withAlphaByte (text, 0xfa));
    g.drawLine ({ centre + direction * 0.3f, centre + direction * 0.68f }, 1.7f);
}
