/*
 * Draws the selected automation lane as an editable curve and turns mouse gestures into changes of
 * its points. The handlers convert pixels into a position and value from 0 to 1, then pass an edit
 * to the owner's updateSelected; the curve keeps no copy of the points, just the selected and
 * dragged indices and the lane the selection belongs to. Painting splits in two: a cached still
 * picture of grid, curve and handles, redrawn when a hash of its inputs or the display scale
 * changes, and the playhead line drawn over it on each paint.
 */
#include "ui/pattern/AutomationEditorComponent.h"

#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinLighting.h"
#include "ui/look/KlavorinTheme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
void sortPoints (DSP::AutomationLane& lane)
{
    // The stable sort keeps points at equal positions in their existing order, so a point just
    // appended ends up after those it coincides with.
    std::stable_sort (lane.points.begin(), lane.points.end(),
                      [] (const DSP::AutomationPoint& a, const DSP::AutomationPoint& b) { return a.position < b.position; });
}

// The last point equal to this one, so a point placed on top of another is found after it.
int lastIndexOf (const DSP::AutomationLane& lane, const DSP::AutomationPoint& point)
{
    // Exact floating-point comparison works because the callers look for the very value they
    // stored in the lane a moment before.
    for (int i = (int) lane.points.size(); --i >= 0;)
        if (lane.points[(size_t) i].position == point.position && lane.points[(size_t) i].value == point.value)
            return i;
    return -1;
}

juce::Colour curveColour()
{
    auto c = KlavorinTheme::accent;
    if (KlavorinTheme::studioLight)
    {
        // The light theme darkens the accent by scaling its channels and dropping the fraction:
        // 255 becomes 188. Alpha is kept.
        const auto scale = [] (juce::uint8 v) { return (juce::uint8) (v * 0.7407407f); };
        c = juce::Colour (scale (c.getRed()), scale (c.getGreen()), scale (c.getBlue()), c.getAlpha());
    }
    return c;
}

juce::Colour highlightColour()
{
    return KlavorinTheme::studioLight ? KlavorinTheme::text : juce::Colours::white;
}
} // namespace

AutomationEditorComponent::Curve::Curve (AutomationEditorComponent& o)
    : owner (o)
{
    setComponentID ("automation-curve");
    // JUCE does not paint what lies behind an opaque component. The promise holds because
    // paintStill first fills the whole area with this same colour.
    setOpaque (displayFillColour().isOpaque());
}

int AutomationEditorComponent::Curve::plotWidth() const noexcept
{
    // The plot has a margin of 10 px on the left and right; toScreen, fromScreen and the drawing
    // code repeat that 10, so they must change together.
    return std::max (getWidth() - 20, 0);
}

int AutomationEditorComponent::Curve::plotHeight() const noexcept
{
    // Takes off 8 px above, 8 px below and 18 px for the ruler text. A height of 200 leaves a plot
    // of 166, from y 8 to 174.
    return std::max (std::max (getHeight() - 16, 0) - 18, 0);
}

juce::Rectangle<int> AutomationEditorComponent::Curve::playheadArea (int x) const noexcept
{
    // One pixel wider on both sides than the playhead line, which leaves room for rounding.
    return { x - 1, 8, 3, plotHeight() };
}

juce::Point<float> AutomationEditorComponent::Curve::toScreen (const DSP::AutomationPoint& point) const noexcept
{
    const auto pw = (float) plotWidth(), ph = (float) plotHeight();
    // Values grow upwards: 1 is at y 8 and 0 at the bottom of the plot. With a plot height of 166,
    // a value of 0.5 lands at y 91.
    return { (float) point.position * pw + 10.0f, (8.0f + ph) - point.value * ph };
}

DSP::AutomationPoint AutomationEditorComponent::Curve::fromScreen (juce::Point<float> position) const noexcept
{
    const auto pw = (double) plotWidth(), ph = (double) plotHeight();
    DSP::AutomationPoint point;
    // Callers must have checked that the plot has a size, since both lines divide by it. Clamping
    // pins a drag outside the plot to its edge. With a plot width of 400, x = 110 gives 100 / 400
    // = 0.25.
    point.position = juce::jlimit (0.0, 1.0, ((double) position.x - 10.0) / pw);
    point.value = (float) juce::jlimit (0.0, 1.0, (8.0 + ph - (double) position.y) / ph);
    return point;
}

int AutomationEditorComponent::Curve::pointNear (const DSP::AutomationLane& lane, juce::Point<float> position) const noexcept
{
    int best = -1;
    // A point must be closer than 12 px to count. The strict comparison lets the lower index win
    // when distances are equal.
    float bestDistance = 12.0f;
    for (size_t i = 0; i < lane.points.size(); ++i)
    {
        const auto distance = toScreen (lane.points[i]).getDistanceFrom (position);
        if (distance < bestDistance)
        {
            best = (int) i;
            bestDistance = distance;
        }
    }
    return best;
}

void AutomationEditorComponent::Curve::mouseDown (const juce::MouseEvent& e)
{
    const auto* lane = owner.selectedLane();
    if (lane == nullptr)
        return;
    // An index from another lane means nothing here, so the selection is dropped when the lane has
    // changed.
    if (lane->id != pointLaneId)
    {
        pointLaneId = lane->id;
        selectedPoint = -1;
    }

    const int pw = plotWidth(), ph = plotHeight();
    const auto mx = e.position.x, my = e.position.y;
    // Presses up to 6 px outside the plot are accepted, so that handles sitting on its edge can
    // still be grabbed.
    if (pw <= 0 || ph <= 0 || mx < 4.0f || mx >= (float) pw + 16.0f || my < 2.0f || my >= (float) ph + 14.0f)
        return;

    const int hit = pointNear (*lane, e.position);

    if (e.mods.isPopupMenu() || e.mods.isCtrlDown())
    {
        // The last remaining point cannot be removed this way.
        if (lane->points.size() >= 2 && hit >= 0)
        {
            // The edit checks the index again against the lane it is handed. The lane pointer read
            // above is not used after an edit.
            owner.updateSelected ([hit] (DSP::AutomationLane& edited)
            {
                if (hit < (int) edited.points.size())
                    edited.points.erase (edited.points.begin() + hit);
            });
            // Indices after the erased point have shifted, so no selection is kept.
            selectedPoint = -1;
        }
        return;
    }

    if (hit >= 0)
    {
        // Grabbing a point changes nothing in the lane yet; the first mouseDrag does.
        dragIndex = selectedPoint = hit;
        repaint();
        return;
    }

    // Adding is stricter than grabbing: the press must be inside the plot itself, without the 6 px
    // margin.
    if (mx < 10.0f || mx >= 10.0f + (float) pw || my < 8.0f || my >= 8.0f + (float) ph)
        return;

    const auto point = fromScreen (e.position);
    int added = -1;
    // The new index is returned through a captured reference. If the edit does not run, it stays
    // -1 and no drag begins.
    owner.updateSelected ([point, &added] (DSP::AutomationLane& edited)
    {
        edited.points.push_back (point);
        sortPoints (edited);
        added = lastIndexOf (edited, point);
    });
    dragIndex = selectedPoint = added;
    repaint();
}

void AutomationEditorComponent::Curve::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0 || plotWidth() <= 0 || plotHeight() <= 0 || owner.selectedLane() == nullptr)
        return;

    const auto point = fromScreen (e.position);
    const int index = dragIndex;
    int moved = index;
    owner.updateSelected ([point, index, &moved] (DSP::AutomationLane& edited)
    {
        if (index >= (int) edited.points.size())
            return;
        edited.points[(size_t) index] = point;
        sortPoints (edited);
        // Sorting may move the dragged point, so its index is looked up again. Dragging point 1
        // past point 2 makes it point 2, and without this the next drag event would move its
        // neighbour.
        moved = lastIndexOf (edited, point);
    });
    dragIndex = moved;
    selectedPoint = dragIndex;
}

void AutomationEditorComponent::Curve::mouseUp (const juce::MouseEvent&)
{
    // Just the drag ends; selectedPoint stays, so the handle remains highlighted.
    dragIndex = -1;
}

juce::String AutomationEditorComponent::Curve::getTooltip()
{
    juce::String text ("Ruler numbers are quarter-note beats; brighter lines mark bars. Click to add points, drag to edit, "
                       "right-click to remove. Centre is zero modulation.");
    if (const auto* lane = owner.selectedLane())
    {
        const auto beatsPerBar = owner.processor.transportQuarterNotesPerBar.load (std::memory_order_relaxed);
        // A lane of 2 bars at 4 quarter notes per bar reads as 8 beats.
        text << "\nFull cycle: " << formatCompactNumber (lane->bars) << " bars / " << formatCompactNumber (lane->bars * beatsPerBar)
             << " quarter-note beats.";
        if (lane->loop == DSP::AutomationLane::LoopMode::pingPong)
            text << " Ping-pong traverses the curve twice per cycle.";
    }
    return text;
}

// Hashes what paintStill draws from. Anything new that affects the picture must be mixed in here,
// or the old image stays on screen. The playhead is left out on purpose, as its movement must not
// cause a redraw of the still.
std::uint64_t AutomationEditorComponent::Curve::stillKey() const
{
    std::uint64_t h = 1469598103934665603ull;
    // Exclusive-or followed by multiplication makes the result depend on the order of the values,
    // so swapped points give a different key.
    const auto mix = [&h] (std::uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    // Hashing the bit pattern catches the smallest change, which rounding to an integer would
    // lose.
    const auto mixDouble = [&mix] (double v) { std::uint64_t bits = 0; std::memcpy (&bits, &v, sizeof (bits)); mix (bits); };

    // Width goes into the upper 32 bits and height into the lower, so 300 by 200 and 200 by 300
    // differ.
    mix ((std::uint64_t) (std::uint32_t) getWidth() << 32 | (std::uint32_t) getHeight());
    mix (KlavorinTheme::studioLight ? 1u : 0u);
    for (const auto& c : { displayFillColour(), KlavorinTheme::displayGrid, KlavorinTheme::mutedText, curveColour(), highlightColour() })
        mix (c.getARGB());
    mixDouble (owner.processor.transportQuarterNotesPerBar.load (std::memory_order_relaxed));
    mix ((std::uint64_t) (std::int64_t) selectedPoint);
    mix (pointLaneId);

    if (const auto* lane = owner.selectedLane())
    {
        mix (lane->id);
        mixDouble (lane->bars);
        mix ((std::uint64_t) lane->interpolation);
        mix (lane->enabled ? 1u : 0u);
        for (const auto& point : lane->points)
        {
            mixDouble (point.position);
            mixDouble ((double) point.value);
        }
    }
    return h;
}

void AutomationEditorComponent::Curve::paint (juce::Graphics& g)
{
    const auto* lane = owner.selectedLane();
    const auto drawPlayhead = [&]
    {
        if (lane == nullptr || plotWidth() <= 0 || plotHeight() <= 0)
            return;
        const auto o = owner.playheadPosition (*lane);
        g.setColour (highlightColour().withAlpha ((juce::uint8) 0x8c));
        g.fillRect ((int) (o * plotWidth() + 10.0), 8, 1, plotHeight());
    };

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written as a negated range test so that a NaN scale also fails it. In these cases the curve
    // is painted directly, without allocating an image.
    if (getWidth() <= 0 || getHeight() <= 0 || ! (scale > 0.0f && scale <= 16.0f))
    {
        paintStill (g);
        drawPlayhead();
        return;
    }

    const auto key = stillKey();
    if (still.isNull() || key != stillKeyUsed || scale != stillScale)
    {
        // The image is sized in physical pixels, rounded up: a width of 301 at scale 1.5 needs
        // 452. The transform below lets paintStill keep working in component coordinates.
        still = juce::Image (displayFillColour().isOpaque() ? juce::Image::RGB : juce::Image::ARGB,
                             juce::roundToInt (std::ceil ((float) getWidth() * scale)),
                             juce::roundToInt (std::ceil ((float) getHeight() * scale)), true);
        juce::Graphics picture (still);
        picture.addTransform (juce::AffineTransform::scale (scale));
        paintStill (picture);
        stillKeyUsed = key;
        stillScale = scale;
    }
    // The inverse scale brings the physical-pixel image back to component size.
    KlavorinHardwareStyle::drawPicture (g, still, juce::AffineTransform::scale (1.0f / scale), getLocalBounds());
    drawPlayhead();
}

void AutomationEditorComponent::Curve::paintStill (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (displayFillColour());
    KlavorinHardwareStyle::drawEnvelopeRecess (g, { 0.0f, 0.0f, (float) w, (float) h }, 4.0f);

    const auto* lane = owner.selectedLane();
    const int pw = plotWidth(), ph = plotHeight();
    if (lane == nullptr || pw <= 0 || ph <= 0)
        return;

    const auto bars = lane->bars;
    const auto totalBeats = bars * owner.processor.transportQuarterNotesPerBar.load (std::memory_order_relaxed);
    const auto plotBottom = (int) (8.0 + ph);

    // Quarter-note ruler.
    if (totalBeats > 0.0)
    {
        // Lines are spaced to give labels about 36 px each. A plot 360 px wide has room for 10, so
        // 64 beats give a step of ceil(6.4) = 7 and lines at 7, 14, 21 and so on.
        const int step = std::max (1, (int) std::ceil (totalBeats / std::max ((double) pw / 36.0, 1.0)));
        for (int b = step; (double) b < totalBeats; b += step)
        {
            const auto exactX = ((double) b / totalBeats) * pw + 10.0;
            const int x = (int) exactX;
            g.setColour (KlavorinTheme::displayGrid);
            g.fillRect (x, 8, 1, ph);
            // Numbers near either end are left out, because the "0 beats" label and the 150 px
            // cycle text use the same row.
            if (exactX > 48.0 && exactX < (double) pw - 140.0)
            {
                g.setColour (KlavorinTheme::mutedText);
                g.setFont (juce::Font (10.0f));
                g.drawText (juce::String (b), x + 2, plotBottom + 2, 40, 14, juce::Justification::centredLeft, false);
            }
        }
    }

    // Bar lines.
    {
        // The same scheme with 100 px per bar label: 16 bars on 400 px give a step of 4. The loop
        // counts from zero and the labels from one, so they read bar 5, 9 and 13.
        const int step = std::max (1, (int) std::ceil (bars / std::max ((double) pw / 100.0, 1.0)));
        g.setFont (juce::Font (10.0f));
        for (int k = step; (double) k < bars; k += step)
        {
            const int x = (int) (((double) k / bars) * pw + 10.0);
            g.setColour (KlavorinTheme::mutedText.withAlpha ((juce::uint8) 0x8c));
            g.fillRect (x, 8, 1, ph);
            g.drawText ("bar " + juce::String (k + 1), x + 3, 10, 55, 14, juce::Justification::centredLeft, false);
        }
    }

    const int zeroY = (int) (ph * 0.5 + 8.0);
    g.setColour (KlavorinTheme::displayGrid);
    g.fillRect (10, zeroY, pw, 1);

    const auto colour = curveColour();
    if (! lane->points.empty())
    {
        juce::Path path;
        auto current = toScreen (lane->points.front());
        // The curve starts at the left edge at the first point's height and ends at the right edge
        // at the last one's, so it is flat outside the points.
        path.startNewSubPath (10.0f, current.y);
        for (const auto& point : lane->points)
        {
            const auto at = toScreen (point);
            // Hold keeps the previous height up to the new point and then jumps, which adds a
            // corner before it. Otherwise one straight line joins the points.
            if (lane->interpolation == DSP::AutomationLane::Interpolation::hold)
                path.lineTo (at.x, current.y);
            path.lineTo (at);
            current = at;
        }
        path.lineTo (10.0f + (float) pw, current.y);

        if (lane->enabled)
            KlavorinLighting::glowPath (g, path, colour, 1.8f, 1.0f, 0.75f);
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (1.8f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    for (size_t i = 0; i < lane->points.size(); ++i)
    {
        const auto at = toScreen (lane->points[i]);
        // The lane is compared as well, because selectedPoint may still belong to a lane that was
        // shown earlier.
        const bool highlighted = (int) i == selectedPoint && pointLaneId == lane->id;
        const auto radius = highlighted ? 5.0f : 3.0f;
        g.setColour (highlighted ? highlightColour() : colour);
        g.fillEllipse (at.x - radius, at.y - radius, radius * 2.0f, radius * 2.0f);
    }

    g.setColour (KlavorinTheme::mutedText);
    g.setFont (juce::Font (11.0f));
    g.drawText ("0 beats", 10, plotBottom + 2, 48, 14, juce::Justification::centredLeft, false);
    g.drawFittedText (formatCompactNumber (bars) + " bars / " + formatCompactNumber (totalBeats) + " beats",
                      (int) (10.0 + pw) - 150, plotBottom + 2, 150, 14, juce::Justification::centredRight, 1);

    g.setColour (KlavorinTheme::mutedText.withAlpha ((juce::uint8) 0xcc));
    g.fillRect ((int) (10.0 + pw), 8, 1, ph + 3);
    g.drawText ("+", 12, 8, 14, 12, juce::Justification::centredLeft, false);
    // The zero label is centred on the middle line, as a value of 0.5 means no modulation.
    g.drawText ("0", 12, zeroY - 6, 14, 12, juce::Justification::centredLeft, false);
    g.drawText ("-", 12, plotBottom - 12, 14, 12, juce::Justification::centredLeft, false);
}
