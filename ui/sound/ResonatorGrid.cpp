/*
 * Plots four combs as points, frequency running logarithmically to the right and feedback upwards,
 * and lets the mouse move them. The values stay in the sliders: pointFor turns them into pixels
 * for painting and hit tests, and moveCombTo does the reverse and writes them back. A press either
 * opens a menu, hits a lock badge or picks the comb in dragIndex, which drags then follow until
 * the button is released. Moving a comb does not repaint by itself; refresh compares the sliders
 * and lock states with its last snapshot and repaints on a difference.
 */
#include "ui/sound/ResonatorGrid.h"

#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinTheme.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// moveCombTo uses the same range as pow (1800, u), and paint has grid fractions worked out from
// it, so all three have to change together.
constexpr double logRange = 7.495542; // ln (18000 / 10)
constexpr double maximumFeedback = 0.995;

// 10 Hz gives 0, about 424 Hz gives 0.5 and 18 kHz gives 1. A frequency of zero or below yields
// minus infinity or NaN, which fails the comparison and lands at 0.
double frequencyFraction (double frequency)
{
    const double u = std::log (frequency / 10.0) / logRange;
    return u > 0.0 ? std::min (u, 1.0) : 0.0;
}

// The 0.4 power spreads out the high feedback values: half the maximum sits at only 0.24 of the
// height, nine tenths at 0.60. It is the inverse of the 2.5 power in moveCombTo.
double feedbackFraction (double feedback)
{
    const double q = feedback / maximumFeedback;
    if (q < 0.0)
        return 0.0;
    // Above 1 the base of the power would be negative and the result NaN.
    if (q > 1.0)
        return 1.0;
    return 1.0 - std::pow (1.0 - q, 0.4);
}

// An alpha from 0 to 1 as a colour byte, saturating outside that range.
juce::uint8 alphaByte (double alpha)
{
    // Written as a negation so that NaN also ends up as 0.
    if (! (alpha > 0.0))
        return 0;
    if (alpha >= 1.0)
        return 255;
    return (juce::uint8) std::lround (alpha * 255.0);
}

juce::uint8 scaledAlpha (juce::Colour colour, double scale)
{
    return (juce::uint8) std::min (255L, std::lround (colour.getAlpha() * scale));
}
} // namespace

const std::array<juce::Colour, 4> SoundControlsComponent::ResonatorGrid::colours {
    juce::Colour (0xffff3b81), juce::Colour (0xff24e5ff), juce::Colour (0xffffe14d), juce::Colour (0xff65ff8f)
};

SoundControlsComponent::ResonatorGrid::ResonatorGrid() = default;

SoundControlsComponent::ResonatorGrid::~ResonatorGrid() = default;

//==============================================================================
juce::Rectangle<float> SoundControlsComponent::ResonatorGrid::plotArea() const
{
    // The margins are 9 pixels at the sides and 8 above and below. A component smaller than its
    // margins gives an empty plot, not a negative one. paint repeats 9 and 8 as literals.
    return { 9.0f, 8.0f, (float) std::max (0, getWidth() - 18), (float) std::max (0, getHeight() - 16) };
}

juce::Point<float> SoundControlsComponent::ResonatorGrid::pointFor (double frequency, double feedback, juce::Rectangle<float> area)
{
    // Pixel y grows downwards, so the feedback height is taken off the bottom edge.
    return { area.getX() + area.getWidth() * (float) frequencyFraction (frequency),
             area.getY() + area.getHeight() - area.getHeight() * (float) feedbackFraction (feedback) };
}

// Top left corner of a comb's two badges, 50 by 20 pixels together. mouseDown and paint both take
// it from here, so presses land where the badges are drawn.
juce::Point<float> SoundControlsComponent::ResonatorGrid::badgeOrigin (juce::Point<float> point, juce::Rectangle<float> area)
{
    const float left = area.getX();
    const float top = area.getY();
    // Kept inside the plot: with a plot from 9 to 291, a point at x 280 asks for 287 and gets 241.
    // The inner max stops the limit from falling below the left edge when the plot is narrower
    // than the badges.
    const float x = std::min (std::max (point.x + 7.0f, left), std::max (left, left + area.getWidth() - 50.0f));
    const float y = std::min (std::max (point.y - 17.0f, top), std::max (top, top + area.getHeight() - 20.0f));
    return { x, y };
}

bool SoundControlsComponent::ResonatorGrid::hasComb (int comb) const
{
    return frequencySliders[(size_t) comb] != nullptr && feedbackSliders[(size_t) comb] != nullptr;
}

SoundControlsComponent::ResonatorGrid::ClosestPoint
SoundControlsComponent::ResonatorGrid::findClosestPoint (juce::Point<float> point, juce::Rectangle<float> area) const
{
    // Index 0 is also the answer when no comb has both sliders, so callers must be ready for null
    // sliders there. On equal distances the lower index wins.
    ClosestPoint best { 0, std::numeric_limits<float>::max() };
    for (int comb = 0; comb < 4; ++comb)
    {
        if (! hasComb (comb))
            continue;

        const auto position = pointFor (frequencySliders[(size_t) comb]->getValue(), feedbackSliders[(size_t) comb]->getValue(), area);
        const auto distance = position.getDistanceFrom (point);
        if (distance < best.distance)
            best = { comb, distance };
    }
    return best;
}

// Either slider of a comb leads to the same 26 pixel square around its point. Null or a slider
// that belongs to no comb gives the whole component.
juce::Rectangle<int> SoundControlsComponent::ResonatorGrid::locateBounds (juce::Slider* slider) const
{
    for (size_t comb = 0; comb < 4; ++comb)
    {
        if (slider == nullptr || (slider != frequencySliders[comb] && slider != feedbackSliders[comb]))
            continue;

        const auto* frequency = frequencySliders[comb];
        const auto* feedback = feedbackSliders[comb];
        const auto area = plotArea();
        // A missing partner slider counts as the lower limit, which puts the point on the left or
        // bottom edge.
        const double kx = frequency != nullptr ? frequencyFraction (frequency->getValue()) : 0.0;
        const double ky = feedback != nullptr ? 1.0 - feedbackFraction (feedback->getValue()) : 1.0;
        const double cx = area.getX() + area.getWidth() * kx;
        const double cy = area.getY() + area.getHeight() * ky;
        return { (int) std::nearbyint (cx - 13.0), (int) std::nearbyint (cy - 13.0), 26, 26 };
    }
    return getLocalBounds();
}

//==============================================================================
void SoundControlsComponent::ResonatorGrid::moveCombTo (int comb, juce::Point<float> position)
{
    // A comb without a frequency slider is left alone entirely, while one without a feedback
    // slider still moves sideways.
    auto* frequencySlider = frequencySliders[(size_t) comb];
    if (frequencySlider == nullptr)
        return;

    const auto area = plotArea();
    // A plot of no size puts every press at its lower limits.
    const double u = area.getWidth() > 0.0f ? (position.x - area.getX()) / area.getWidth() : 0.0;
    // Measured from the bottom edge, so that up means more feedback.
    const double v = area.getHeight() > 0.0f ? (area.getY() + area.getHeight() - position.y) / area.getHeight() : 0.0;

    // The inverse of frequencyFraction: u = 0.5 gives 10 * sqrt (1800), about 424 Hz. A drag can
    // leave the plot, so positions beyond its edges hold the limits.
    const double frequency = u < 0.0 ? 10.0 : (u > 1.0 ? 18000.0 : 10.0 * std::pow (1800.0, u));
    // The inverse of feedbackFraction: v = 0.5 gives (1 - 0.177) * 0.995, about 0.819.
    const double feedback = v > 1.0 ? maximumFeedback : (v < 0.0 ? 0.0 : (1.0 - std::pow (1.0 - v, 2.5)) * maximumFeedback);

    // Synchronous notification runs the listeners inside this call, so frequency listeners still
    // see the old feedback value.
    frequencySlider->setValue (frequency, juce::sendNotificationSync);
    if (auto* feedbackSlider = feedbackSliders[(size_t) comb])
        feedbackSlider->setValue (feedback, juce::sendNotificationSync);
}

void SoundControlsComponent::ResonatorGrid::mouseDown (const juce::MouseEvent& event)
{
    const auto area = plotArea();
    const auto position = event.position;

    if (event.mods.isPopupMenu())
    {
        // The nearest point gets the menu however far away the press was, and no slider is moved.
        const auto closest = findClosestPoint (position, area);
        if (onPointMenu)
            onPointMenu (frequencySliders[(size_t) closest.index], feedbackSliders[(size_t) closest.index]);
        return;
    }

    // Badges are tested before the points because they sit right beside them; otherwise a press on
    // a badge would drag the comb.
    if (lockStateOf)
    {
        for (size_t comb = 0; comb < 4; ++comb)
        {
            if (! hasComb ((int) comb))
                continue;

            const auto point = pointFor (frequencySliders[comb]->getValue(), feedbackSliders[comb]->getValue(), area);
            const auto badge = badgeOrigin (point, area);
            // Half-open ranges keep the two badges apart: with badge.x at 100, F takes 100 up to
            // but not including 125, and R takes 125 up to but not including 150.
            const bool inRow = badge.y <= position.y && position.y < badge.y + 20.0f;

            // A state of 0 means that no badge is drawn, so the press has to fall through to the
            // points.
            if (inRow && lockStateOf (frequencySliders[comb]) != 0 && badge.x <= position.x && position.x < badge.x + 25.0f)
            {
                if (onLockBadgeClicked)
                    onLockBadgeClicked (frequencySliders[comb]);
                // Without this, dragging on from the badge could move a comb.
                dragIndex = -1;
                return;
            }

            if (inRow && lockStateOf (feedbackSliders[comb]) != 0 && badge.x + 25.0f <= position.x && position.x < badge.x + 50.0f)
            {
                if (onLockBadgeClicked)
                    onLockBadgeClicked (feedbackSliders[comb]);
                dragIndex = -1;
                return;
            }
        }
    }

    // The nearest comb jumps to the pointer at once. Its index is kept for the drag, so passing
    // close to another point does not switch combs.
    dragIndex = findClosestPoint (position, area).index;
    moveCombTo (dragIndex, position);
}

void SoundControlsComponent::ResonatorGrid::mouseDrag (const juce::MouseEvent& event)
{
    if (dragIndex >= 0 && dragIndex < 4)
        moveCombTo (dragIndex, event.position);
}

void SoundControlsComponent::ResonatorGrid::mouseUp (const juce::MouseEvent&)
{
    dragIndex = -1;
}

void SoundControlsComponent::ResonatorGrid::mouseMove (const juce::MouseEvent& event)
{
    // paint compares this position with the badges to highlight the one under the pointer.
    hoverPosition = event.position;
    repaint();
}

void SoundControlsComponent::ResonatorGrid::mouseExit (const juce::MouseEvent&)
{
    // Far outside the component, so that no badge counts as hovered.
    hoverPosition = { -1000.0f, -1000.0f };
    repaint();
}

//==============================================================================
void SoundControlsComponent::ResonatorGrid::refresh()
{
    std::array<double, 8> values {};
    std::array<int, 8> states {};
    for (size_t comb = 0; comb < 4; ++comb)
    {
        // Each comb fills two neighbouring slots, frequency then feedback: comb 2 uses slots 4 and
        // 5.
        const std::pair<size_t, juce::Slider*> pair[] = { { 2 * comb, frequencySliders[comb] }, { 2 * comb + 1, feedbackSliders[comb] } };
        for (const auto& [slot, slider] : pair)
        {
            values[slot] = slider != nullptr ? slider->getValue() : 0.0;
            states[slot] = slider != nullptr && lockStateOf ? lockStateOf (slider) : 0;
        }
    }

    // hasPolled forces a repaint on the first call, even if the snapshot happens to equal the
    // stored arrays. bypassed is not compared, so a change of it alone triggers nothing here.
    const bool changed = ! hasPolled || values != lastValues || states != lastLockStates;
    hasPolled = true;
    lastValues = values;
    lastLockStates = states;
    if (changed)
        repaint();
}

//==============================================================================
void SoundControlsComponent::ResonatorGrid::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto area = plotArea();
    const float plotWidth = area.getWidth();
    const float plotHeight = area.getHeight();
    const bool light = KlavorinTheme::studioLight;

    // Background and recess.
    auto background = juce::Colour (0xff111820);
    // A light theme may still have a dark display colour; the raised surface colour then replaces
    // it.
    if (light)
        background = KlavorinTheme::display.getPerceivedBrightness() < 0.5f ? KlavorinTheme::surfaceRaised : KlavorinTheme::display;
    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);
    KlavorinHardwareStyle::drawEnvelopeRecess (g, getLocalBounds().toFloat(), 5.0f);

    // Decade lines at 10 Hz ... 5 kHz, the right edge at 18 kHz, and feedback quarters.
    g.setColour (light ? KlavorinTheme::displayGrid : juce::Colour (0xa633404b));
    if (plotHeight > 0.0f)
    {
        // Precomputed frequencyFraction values for 10, 20, 50, 100, 200, 500, 1000, 2000 and 5000
        // Hz.
        static constexpr float fractions[] = { 0.0f, 0.0924746f, 0.2147194f, 0.3071939f, 0.3996685f,
                                               0.5219133f, 0.6143879f, 0.7068625f, 0.8291072f };
        // The cast drops the fraction so that each line fills one whole pixel column.
        for (const float k : fractions)
            g.fillRect ((float) (int) (9.0f + plotWidth * k), 8.0f, 1.0f, plotHeight);
        g.fillRect (9.0f + plotWidth, 8.0f, 1.0f, plotHeight);
    }
    // These lines divide the height, not the feedback value: the middle one stands at a feedback
    // of about 0.819.
    if (plotWidth > 0.0f)
        for (int j = 1; j <= 3; ++j)
            g.fillRect (9.0f, (float) (int) (8.0f + plotHeight * (float) j / 4.0f), plotWidth, 1.0f);

    // Axis labels; "1k" marks the middle of the plot, not the kilohertz line.
    g.setColour (light ? KlavorinTheme::mutedText : juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.setFont (juce::Font (9.0f));
    const int labelY = (int) (plotHeight - 3.0f);
    g.drawText ("10", 9, labelY, 20, 10, juce::Justification::centredLeft, false);
    g.drawText ("1k", (int) (9.0f + plotWidth / 2.0f - 10.0f), labelY, 20, 10, juce::Justification::centred, false);
    g.drawText ("18k", (int) (9.0f + plotWidth - 26.0f), labelY, 26, 10, juce::Justification::centredRight, false);
    g.drawText ("FB", 11, 10, 18, 10, juce::Justification::centredLeft, false);

    const float a = bypassed ? 0.24f : 1.0f;

    for (size_t comb = 0; comb < 4; ++comb)
    {
        if (! hasComb ((int) comb))
            continue;

        const double frequency = frequencySliders[comb]->getValue();
        const double q = feedbackSliders[comb]->getValue();
        const auto point = pointFor (frequency, q, area);
        const float px = point.x, py = point.y;

        auto c = colours[comb];
        if (bypassed)
            c = c.interpolatedWith (KlavorinTheme::mutedText, 0.82f);
        if (light)
        {
            // Scales each channel down and truncates: 255 becomes 188.
            constexpr float darken = 0.7407407f;
            c = juce::Colour ((juce::uint8) (c.getRed() * darken), (juce::uint8) (c.getGreen() * darken),
                              (juce::uint8) (c.getBlue() * darken), c.getAlpha());
        }

        // Measured to the component's edges, not the plot's, so rings may spill into the margin
        // but stop a pixel short of the border.
        const float edge = std::min ({ px, py, w - px, h - py });
        const float ringRadius = juce::jlimit (0.0f, 26.0f, edge - 1.0f);
        const double u = std::log (frequency / 10.0) / logRange;
        // The ring pattern gets denser with frequency: 1.4 ripples at 10 Hz, 4.2 at about 424 Hz
        // and 7 at 18 kHz. A logarithm that is not finite counts as the low end.
        const double ripples = u < 0.0 || ! std::isfinite (u) ? 1.4 : 1.4 + 5.6 * std::min (1.0, u);

        if (ringRadius > 0.0f)
        {
            for (int j = 40; j >= 1; --j)
            {
                const double t = j / 40.0;
                // The sine makes the ripples, while t and the power of 1 - t fade them out at the
                // centre and the rim. Multiplying by q means that a comb without feedback shows no
                // rings.
                const double alpha = (0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * ripples * t))
                                   * 0.7 * a * t * q * std::pow (1.0 - t, 1.65);
                const auto radius = (float) t * ringRadius;
                g.setColour (c.withAlpha (alphaByte (alpha)));
                g.drawEllipse (px - radius, py - radius, 2.0f * radius, 2.0f * radius, 1.35f);
            }
        }

        // The halo brightens with feedback, from 0.14 at none to about 0.42 at the maximum, before
        // the bypass dimming.
        g.setColour (c.withAlpha (alphaByte ((0.14 + 0.28 * q) * a)));
        g.fillEllipse (px - 8.0f, py - 8.0f, 16.0f, 16.0f);
        g.setColour (c.withAlpha (alphaByte (0.6 * a)));
        g.fillEllipse (px - 7.0f, py - 7.0f, 14.0f, 14.0f);

        if (! bypassed)
        {
            // The widest stroke is 7 pixels, 3.5 to each side, so staying 4 pixels off the edge
            // keeps the glow inside the component.
            const float reach = juce::jlimit (0.0f, 6.0f, edge - 4.0f);
            const juce::Line<float> lines[] = { { px - reach, py, px + reach, py }, { px, py - reach, px, py + reach } };
            for (const auto& line : lines)
            {
                // A wide faint stroke under a narrower, stronger one makes the glow; at full
                // colour alpha they come to 14 and 28 of 255.
                g.setColour (c.withAlpha (scaledAlpha (c, 0.054)));
                g.drawLine (line, 7.0f);
                g.setColour (c.withAlpha (scaledAlpha (c, 0.108)));
                g.drawLine (line, 4.5f);
            }
        }

        g.setColour (c.withAlpha (bypassed ? alphaByte (0.24) : (juce::uint8) 255));
        g.drawLine (px - 6.0f, py, px + 6.0f, py, 2.0f);
        g.drawLine (px, py - 6.0f, px, py + 6.0f, 2.0f);

        if (lockStateOf)
        {
            const auto badge = badgeOrigin (point, area);
            const std::pair<juce::Slider*, const char*> badges[] = { { frequencySliders[comb], "F" }, { feedbackSliders[comb], "R" } };
            for (size_t b = 0; b < 2; ++b)
            {
                const int state = lockStateOf (badges[b].first);
                if (state == 0)
                    continue;

                // Each badge keeps its own 25 pixel slot even if the other is hidden, matching the
                // ranges tested in mouseDown.
                const float bx = badge.x + 25.0f * (float) b;
                g.setColour (KlavorinTheme::mutedText);
                g.setFont (juce::Font (9.0f, juce::Font::bold));
                g.drawText (badges[b].second, (int) std::lround (bx), (int) std::lround (badge.y), 7, 20,
                            juce::Justification::centred, false);

                const bool hovered = juce::Rectangle<float> (bx, badge.y, 25.0f, 20.0f).contains (hoverPosition);
                // State 2 shows a plus-minus sign and any other nonzero state an "A". The sign is
                // given as UTF-8 bytes, so it needs the explicit CharPointer_UTF8.
                drawLockBadge (g, { bx + 7.0f, badge.y, 18.0f, 20.0f },
                               state == 2 ? juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) : juce::String ("A"), hovered, false);
            }
        }
    }
}
