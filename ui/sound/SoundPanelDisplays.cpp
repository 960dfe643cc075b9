/*
 * Draws the sound panel's envelope, filter, waveform and scope displays. The envelope's and
 * filter's update() build paths for the size and recessedGraph flag of that moment and paint()
 * only replays them, so update() has to run again after either changes. The envelope and the scope
 * split their drawing: a still part goes to a BackdropPicture with a key hashed from what it
 * shows, and the moving part (playhead dot, trace, readout) is painted over it. playheadPoint()
 * repeats the curve formulas of update(), while playheadArea(), traceArea() and readoutArea() tell
 * which pixels the moving parts can touch.
 */
#include "ui/sound/SoundPanelDisplays.h"

#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/KlavorinLighting.h"
#include "ui/look/KlavorinTheme.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
struct PlotArea
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// The rectangle that curves and grid are mapped into. With inset, the margin is a fifth of the
// size but at most 6 by 5.5 pixels: a 200 by 100 display gives x 6, y 5.5, width 188 and height
// 89, while a display 10 pixels wide gets a margin of 2 and keeps a width of 6.
PlotArea plotAreaOf (const juce::Component& display, bool inset)
{
    const auto w = (float) std::max (display.getWidth(), 0);
    const auto h = (float) std::max (display.getHeight(), 0);
    if (! inset)
        return { 0.0f, 0.0f, w, h };

    const auto ix = std::min (0.2f * w, 6.0f);
    const auto iy = std::min (0.2f * h, 5.5f);
    return { ix, iy, std::max (w - 2.0f * ix, 0.0f), std::max (h - 2.0f * iy, 0.0f) };
}

// Dark displays stay readable under the light theme by taking the raised surface.
juce::Colour displayBackground()
{
    if (KlavorinTheme::studioLight && KlavorinTheme::display.getPerceivedBrightness() < 0.5f)
        return KlavorinTheme::surfaceRaised;
    return KlavorinTheme::display;
}

juce::Colour gridColour()
{
    if (KlavorinTheme::studioLight)
    {
        // The light theme scales the grid's own alpha to 65 percent, so 200 becomes 130; the dark
        // theme below ignores that alpha and sets a fixed one. The long literal matches the return
        // type of lround, which std::min needs.
        const auto alpha = std::min (255L, std::lround (KlavorinTheme::displayGrid.getAlpha() * 0.65));
        return KlavorinTheme::displayGrid.withAlpha ((juce::uint8) alpha);
    }
    return KlavorinTheme::displayGrid.withAlpha ((juce::uint8) 0xa6);
}

// One hashing step: xor, then multiply, wrapping as unsigned arithmetic does. The result depends
// on the order of the mixed values, so a key has to mix its parts in a fixed order.
juce::uint64 mixed (juce::uint64 h, juce::uint64 v) noexcept { return (h ^ v) * 1099511628211ull; }

// What a display's still picture shows besides its own content: the panel behind it, its place
// and size, and the theme's display colours.
juce::uint64 backdropKey (const juce::Component& display)
{
    juce::uint64 h = 1469598103934665603ull;
    const auto b = display.getBounds();
    // Two coordinates share one 64-bit word. The inner cast to 32 bits keeps a negative x or y
    // from sign-extending over the other half.
    h = mixed (h, (juce::uint64) (juce::uint32) b.getX() << 32 | (juce::uint32) b.getY());
    h = mixed (h, (juce::uint64) (juce::uint32) b.getWidth() << 32 | (juce::uint32) b.getHeight());
    h = mixed (h, display.isOpaque() ? 1u : 0u);
    // A change of the panel's own background key changes this one as well. Under a parent of
    // another type the key simply lacks that part.
    if (const auto* panel = dynamic_cast<const SoundControlsComponent*> (display.getParentComponent()))
        h = mixed (h, panel->staticBackgroundKeyUsed);
    for (const auto& c : { displayBackground(), gridColour(), KlavorinTheme::text, KlavorinTheme::display, KlavorinTheme::surfaceRaised })
        h = mixed (h, c.getARGB());
    return mixed (h, KlavorinTheme::studioLight ? 1u : 0u);
}

// Hashes the bits, not the value: 0 and -0 count as different, and a NaN with unchanged bits still
// gives the same key.
juce::uint64 mixedFloat (juce::uint64 h, float v) noexcept
{
    juce::uint32 bits = 0;
    std::memcpy (&bits, &v, sizeof (bits));
    return mixed (h, bits);
}

juce::uint64 mixedPath (juce::uint64 h, const juce::Path& path)
{
    for (juce::Path::Iterator i (path); i.next();)
    {
        h = mixed (h, (juce::uint64) i.elementType);
        for (const auto v : { i.x1, i.y1, i.x2, i.y2, i.x3, i.y3 })
            h = mixedFloat (h, v);
    }
    return h;
}

// The beat asks these for every moving playhead: an identifier made from text would look
// its name up in JUCE's string pool each time.
const juce::Identifier recessedGraphFlag { "recessedGraph" }, oscillatorDisplayFlag { "oscillatorDisplay" };

// A property that was never set reads as false, so the flat look is the default.
bool flag (const juce::Component& component, const juce::Identifier& name)
{
    return (bool) component.getProperties().getWithDefault (name, false);
}

// The reduced clip lasts until the graphics state is restored, so callers save the state first.
// playheadArea() and traceArea() use the same 2-pixel margin and must change along with it.
void clipInsideRecess (juce::Graphics& g, int w, int h)
{
    g.reduceClipRegion (2, 2, std::max (w - 4, 0), std::max (h - 4, 0));
}

// Background, then either the recess or, for the oscillator's displays, their face.
void drawDisplayBody (juce::Graphics& g, const juce::Component& display, bool inset, bool face, float corner)
{
    const auto w = (float) std::max (display.getWidth(), 0);
    const auto h = (float) std::max (display.getHeight(), 0);

    g.setColour (displayBackground());
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, corner);

    if (inset)
    {
        KlavorinHardwareStyle::drawEnvelopeRecess (g, { 0.0f, 0.0f, w, h }, corner);
        return;
    }

    if (! face)
        return;

    // The half-pixel inset centres the 1-pixel outline on the outermost pixel row and column
    // instead of letting half of it fall outside.
    const juce::Rectangle<float> faceArea (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    // The tint fades to nothing between y 0 and y 5; below that the transparent end colour carries
    // on, so only the top five pixels are shaded.
    g.setGradientFill (juce::ColourGradient (KlavorinTheme::backgroundBottom.withAlpha ((juce::uint8) 0x4c), 0.0f, 0.0f,
                                             KlavorinTheme::backgroundBottom.withAlpha ((juce::uint8) 0), 0.0f, 5.0f, false));
    g.fillRoundedRectangle (faceArea, 4.0f);
    g.setColour (KlavorinTheme::outline.withAlpha ((juce::uint8) 0xa6));
    g.drawRoundedRectangle (faceArea, 4.0f, 1.0f);
    // The line stays 4 pixels clear of the rounded corners at both ends, so it needs a display
    // wider than 8 pixels.
    if (w - 4.0f > 4.0f)
    {
        g.setColour (KlavorinTheme::backgroundBottom.withAlpha ((juce::uint8) 0x73));
        g.fillRect (4.0f, 1.0f, w - 8.0f, 1.0f);
    }
}

void drawQuarterLines (juce::Graphics& g, const PlotArea& area)
{
    if (area.height <= 0.0f)
        return;
    // Truncating x puts each line on a whole pixel: with x 6 and width 190, the quarters at 53.5,
    // 101 and 148.5 are drawn at 53, 101 and 148.
    for (int k = 1; k <= 3; ++k)
        g.fillRect ((float) (int) (area.x + area.width * (float) k / 4.0f), area.y, 1.0f, area.height);
}

// Level of the envelope curve at t (0 to 1) of one of its segments, p the curve power.
float attackLevel (float t, float p)
{
    // Runs from 0 to 1. Halfway, power 1 gives 0.5, power 2 gives 0.25 and power 0.5 gives about
    // 0.71.
    return std::pow (t, p);
}

float decayLevel (float u, float p)
{
    // Falls from 1 to 0. The two forms meet in a straight line at power 1; halfway, power 2 gives
    // 0.25 and power 0.5 gives 1 - 0.5 squared, which is 0.75.
    return p >= 1.0f ? std::pow (1.0f - u, p) : 1.0f - std::pow (u, 1.0f / p);
}
} // namespace

//==============================================================================
bool SoundControlsComponent::EnvelopeVisualizer::usesInsetGraph() const
{
    return flag (*this, recessedGraphFlag);
}

// Besides the two paths, this leaves totalTime, attackFraction and curvePower for playheadPoint(),
// so the dot follows the curve last built here and not times assigned to the fields directly.
void SoundControlsComponent::EnvelopeVisualizer::update (float newAttack, float newDecay, float newShape)
{
    attack = newAttack;
    decay = newDecay;
    shape = newShape;

    fillPath.clear();
    strokePath.clear();

    const bool inset = usesInsetGraph();
    const auto area = plotAreaOf (*this, inset);
    // The exponent halves for every 20 steps of shape: 0 gives 1 (straight lines), 100 gives 1/32
    // and -100 gives 32.
    const float p = std::pow (2.0f, -shape / 20.0f);
    // The attack's share of the width, where the peak sits: 0.1 s attack and 0.3 s decay put it at
    // a quarter. The floor of 0.001 avoids dividing by zero when both times are 0.
    const float attackWidth = juce::jlimit (0.0f, 1.0f, attack / std::max (0.001f, attack + decay)) * area.width;
    const float bottom = area.y + area.height;

    fillPath.startNewSubPath (area.x, bottom);
    if (inset)
        strokePath.startNewSubPath (area.x, bottom);

    constexpr int pointsPerSegment = 30;
    // Counting starts at 1 because the sub-path already begins at the point for t 0. With no
    // attack all these points share one x, which draws a vertical rise.
    for (int i = 1; i <= pointsPerSegment; ++i)
    {
        const float t = (float) i / (float) pointsPerSegment;
        const juce::Point<float> point (area.x + t * attackWidth, area.y + (1.0f - attackLevel (t, p)) * area.height);
        fillPath.lineTo (point);
        if (inset)
            strokePath.lineTo (point);
    }

    // The stroke ends where the curve comes within half a pixel of the baseline.
    const float decayWidth = area.width - attackWidth;
    bool strokeEnded = false;
    for (int i = 1; i <= pointsPerSegment; ++i)
    {
        const float u = (float) i / (float) pointsPerSegment;
        const float level = decayLevel (u, p);
        const juce::Point<float> point (area.x + attackWidth + u * decayWidth, area.y + (1.0f - level) * area.height);
        fillPath.lineTo (point);
        if (inset && ! strokeEnded)
        {
            strokePath.lineTo (point);
            // Tested after the point is added, so the stroke still includes the point that reaches
            // the baseline. At a height of 89 this happens once the level is below about 0.0056.
            strokeEnded = level * area.height <= 0.5f;
        }
    }

    // Copied before the fill is closed, so strokePath gets no edge along the baseline.
    if (! inset)
        strokePath = fillPath;

    fillPath.lineTo (area.x + area.width, bottom);
    fillPath.closeSubPath();

    totalTime = attack + decay;
    // For a total of a millisecond or less there is no usable ratio. playheadPoint() makes the
    // same test and then keeps the dot on the baseline.
    if (totalTime > 0.001f)
    {
        attackFraction = juce::jlimit (0.0f, 1.0f, attack / totalTime);
        curvePower = p;
    }
    else
    {
        attackFraction = 0.0f;
        curvePower = 1.0f;
    }
    repaint();
}

void SoundControlsComponent::EnvelopeVisualizer::paint (juce::Graphics& g)
{
    // The key has to change whenever paintStill() would draw something else, so anything new drawn
    // there belongs in stillKey() too.
    still.draw (g, *this, stillKey(), [this] (juce::Graphics& s) { paintStill (s); });

    if (const auto point = playheadPoint())
    {
        const juce::Graphics::ScopedSaveState saved (g);
        if (usesInsetGraph())
            clipInsideRecess (g, std::max (getWidth(), 0), std::max (getHeight(), 0));
        g.setColour (colour.withAlpha ((juce::uint8) 0x66));
        // playheadArea() is built around this radius of 5. A larger dot needs a larger area there,
        // or a moving playhead leaves traces behind.
        g.fillEllipse (point->x - 5.0f, point->y - 5.0f, 10.0f, 10.0f);
        g.setColour (colour);
        g.fillEllipse (point->x - 3.0f, point->y - 3.0f, 6.0f, 6.0f);
    }
}

void SoundControlsComponent::EnvelopeVisualizer::parentHierarchyChanged()
{
    // Decided again whenever the chain of parents changes. JUCE doesn't paint what lies behind an
    // opaque component, so the corners outside the rounded face then have to be covered by the
    // display's own drawing.
    setOpaque (BackdropPicture::canBakeBackdrop (*this));
}

juce::uint64 SoundControlsComponent::EnvelopeVisualizer::stillKey() const
{
    auto h = backdropKey (*this);
    h = mixed (h, colour.getARGB());
    // The two look flags take one bit each, so their four combinations give different values. The
    // playhead is not part of the key: moving it leaves the still picture valid.
    h = mixed (h, (usesInsetGraph() ? 1u : 0u) | (flag (*this, oscillatorDisplayFlag) ? 2u : 0u));
    return mixedPath (mixedPath (h, fillPath), strokePath);
}

void SoundControlsComponent::EnvelopeVisualizer::paintStill (juce::Graphics& g)
{
    const bool inset = usesInsetGraph();
    const auto area = plotAreaOf (*this, inset);
    const int w = std::max (getWidth(), 0);
    const int h = std::max (getHeight(), 0);

    drawDisplayBody (g, *this, inset, flag (*this, oscillatorDisplayFlag), 4.0f);

    g.setColour (gridColour());
    g.drawLine (area.x, area.y + area.height / 2.0f, area.x + area.width, area.y + area.height / 2.0f, 1.0f);
    g.drawRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 4.0f, 1.0f);

    juce::Graphics::ScopedSaveState saved (g);
    if (inset)
        clipInsideRecess (g, w, h);

    KlavorinLighting::glowPath (g, strokePath, colour, 2.0f, 1.0f, 0.75f);
    g.setColour (colour);
    // The flat look strokes the closed fill path, so its line also runs along the baseline; the
    // recessed look strokes only the open curve.
    g.strokePath (inset ? strokePath : fillPath, juce::PathStrokeType (2.0f));

    // Strongest at the display's bottom edge and gone at its top. The gradient spans the whole
    // height, not just the plot area.
    g.setGradientFill (juce::ColourGradient (colour.withAlpha ((juce::uint8) 0x4c), 0.0f, (float) h,
                                             colour.withAlpha ((juce::uint8) 0), 0.0f, 0.0f, false));
    g.fillPath (fillPath);
}

std::optional<juce::Point<float>> SoundControlsComponent::EnvelopeVisualizer::playheadPoint() const
{
    // Written as a negated range so that a NaN playhead, which fails both comparisons, also gives
    // no dot.
    if (! (playhead > 0.001f && playhead < 0.999f))
        return std::nullopt;

    const auto area = plotAreaOf (*this, usesInsetGraph());
    {
        const float x = area.x + playhead * area.width;
        float level = 0.0f;
        if (totalTime > 0.001f)
        {
            // The playhead is a share of the total time, so comparing it with attackFraction picks
            // the segment. With attackFraction 0.25, a playhead of 0.625 is halfway down the
            // decay, and curve power 2 puts it at level 0.25.
            if (playhead <= attackFraction)
            {
                const float ratio = attackFraction <= 0.0001f ? 1.0f : playhead / attackFraction;
                level = attackLevel (ratio, curvePower);
            }
            else
            {
                const float rest = 1.0f - attackFraction;
                const float v = rest <= 0.0001f ? 0.0f : 1.0f - (playhead - attackFraction) / rest;
                // This is decayLevel() with v standing for 1 - u. The two have to stay in step, or
                // the dot leaves the drawn curve.
                level = curvePower >= 1.0f ? std::pow (v, curvePower) : 1.0f - std::pow (1.0f - v, 1.0f / curvePower);
            }
        }

        return juce::Point<float> (x, area.y + (1.0f - level) * area.height);
    }
}

juce::Rectangle<int> SoundControlsComponent::EnvelopeVisualizer::playheadArea() const
{
    const auto point = playheadPoint();
    if (! point)
        return {};
    // The dot's radius is 5; a pixel more on each side covers its antialiased edge. It draws
    // inside the display (inside the recess, where it has one): an area past that edge would
    // only make the panel behind paint, the more so where the editor is scaled and areas round
    // outwards.
    const auto w = std::max (getWidth(), 0), h = std::max (getHeight(), 0);
    const auto drawable = usesInsetGraph() ? juce::Rectangle<int> (2, 2, std::max (w - 4, 0), std::max (h - 4, 0)) : getLocalBounds();
    return juce::Rectangle<float> (point->x - 6.0f, point->y - 6.0f, 12.0f, 12.0f).getSmallestIntegerContainer().getIntersection (drawable);
}

//==============================================================================
bool SoundControlsComponent::FilterVisualizer::usesInsetGraph() const
{
    return flag (*this, recessedGraphFlag);
}

// Makes one curve point per pixel column on a logarithmic frequency axis. An empty spectrum leaves
// both paths empty, so only the body and grid are drawn.
void SoundControlsComponent::FilterVisualizer::update (const std::vector<float>& magnitudes)
{
    fillPath.clear();
    strokePath.clear();

    if (magnitudes.empty())
    {
        repaint();
        return;
    }

    const bool inset = usesInsetGraph();
    const auto area = plotAreaOf (*this, inset);
    const int w = std::max (getWidth(), 0);
    const auto n = magnitudes.size();
    const float bottom = area.y + area.height;

    fillPath.startNewSubPath (area.x, bottom);

    for (int i = 0; i < w; ++i)
    {
        const double fraction = (double) i / (double) w;
        // Runs from 20 Hz towards 20 kHz: a fraction of 0.5 gives about 632 Hz. The fraction stays
        // below 1, so 20 kHz itself is not reached.
        const double frequency = 20.0 * std::pow (1000.0, fraction);
        // A fractional index into the spectrum, whose last value stands for 24 kHz. With 513
        // values, 632 Hz falls at about 13.49, so values 13 and 14 are mixed roughly half and
        // half.
        const double position = frequency / 24000.0 * (double) (n - 1);
        const auto k = (size_t) position;

        double magnitude = 0.0;
        // Interpolation needs a right-hand neighbour. With a single value every position is 0, and
        // the branch below uses that value for the whole width.
        if (k + 1 < n)
        {
            const double between = position - (double) k;
            magnitude = (1.0 - between) * magnitudes[k] + between * magnitudes[k + 1];
        }
        else if (k + 1 == n)
        {
            magnitude = magnitudes[k];
        }

        // Missing, silent and damaged values all sit on the floor.
        const double level = magnitude > 0.0 && std::isfinite (magnitude) ? std::max (20.0 * std::log10 (magnitude), -100.0)
                                                                          : -100.0;
        const float x = inset ? area.x + (float) fraction * area.width : area.x + (float) i;
        // The height covers 96 dB with 0 dB in the middle, on the horizontal grid line. The floor
        // of -100 dB lies 52/96 of the height below the plot, so silence draws no line inside it.
        const float y = area.y + area.height - (float) (level + 48.0) * area.height / 96.0f;

        // The first point opens a new sub-path instead of continuing from the baseline, which
        // keeps a vertical edge out of the outline. Closing the fill supplies that left edge.
        if (i == 0)
            fillPath.startNewSubPath (x, y);
        else
            fillPath.lineTo (x, y);
    }

    // Copied before the two baseline corners are added, so the outline is the curve alone.
    strokePath = fillPath;

    fillPath.lineTo (area.x + area.width, bottom);
    fillPath.lineTo (area.x, bottom);
    fillPath.closeSubPath();
    repaint();
}

void SoundControlsComponent::FilterVisualizer::paint (juce::Graphics& g)
{
    const bool inset = usesInsetGraph();
    const auto area = plotAreaOf (*this, inset);
    const int w = std::max (getWidth(), 0);
    const int h = std::max (getHeight(), 0);

    drawDisplayBody (g, *this, inset, false, 4.0f);

    g.setColour (gridColour());
    drawQuarterLines (g, area);
    if (area.width > 0.0f)
        g.fillRect (area.x, (float) (int) (area.y + area.height / 2.0f), area.width, 1.0f);

    juce::Graphics::ScopedSaveState saved (g);
    if (inset)
        clipInsideRecess (g, w, h);

    KlavorinLighting::glowPath (g, strokePath, colour, 2.0f, 1.0f, 0.75f);
    g.setColour (colour);
    g.strokePath (inset ? strokePath : fillPath, juce::PathStrokeType (2.0f));

    g.setColour (colour.withAlpha ((juce::uint8) 0x1a));
    g.fillPath (fillPath);
}

//==============================================================================
void SoundControlsComponent::WaveformVisualizer::paint (juce::Graphics& g)
{
    const auto w = (float) std::max (getWidth(), 0);
    const auto h = (float) std::max (getHeight(), 0);

    // The path is drawn as it stands, in this component's own pixels. Nothing here builds or
    // scales it, so it has to be set again after a resize.
    drawDisplayBody (g, *this, false, flag (*this, oscillatorDisplayFlag), 4.0f);

    g.setColour (gridColour());
    g.drawLine (0.0f, h / 2.0f, w, h / 2.0f, 1.0f);

    KlavorinLighting::glowPath (g, path, colour, 2.0f, 1.0f, 0.75f);
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

//==============================================================================
juce::String SoundControlsComponent::Oscilloscope::readoutText() const
{
    // A load that isn't finite reads as 0, and the clamp keeps lround's result within a 32-bit
    // long. A load of 12.6 shows as 13%.
    const auto load = std::isfinite (cpuLoad) ? juce::jlimit (-1.0e9f, 1.0e9f, cpuLoad) : 0.0f;
    return "CPU: " + juce::String ((juce::int64) std::lround (load)) + "%  S: " + juce::String (voiceCount);
}

void SoundControlsComponent::Oscilloscope::parentHierarchyChanged()
{
    setOpaque (BackdropPicture::canBakeBackdrop (*this));
}

void SoundControlsComponent::Oscilloscope::paintStill (juce::Graphics& g)
{
    // The scope takes the recessed layout whatever the component's flags say; readoutArea() and
    // traceArea() assume the same.
    const auto area = plotAreaOf (*this, true);
    const int w = std::max (getWidth(), 0);
    const int h = std::max (getHeight(), 0);

    g.setColour (displayBackground());
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 5.0f);
    KlavorinHardwareStyle::drawEnvelopeRecess (g, { 0.0f, 0.0f, (float) w, (float) h }, 5.0f);

    g.setColour (gridColour());
    drawQuarterLines (g, area);
    const float centre = area.y + area.height / 2.0f;
    g.drawLine (area.x, centre, area.x + area.width, centre, 1.0f);
}

void SoundControlsComponent::Oscilloscope::paint (juce::Graphics& g)
{
    const auto area = plotAreaOf (*this, true);
    const int w = std::max (getWidth(), 0);
    const int h = std::max (getHeight(), 0);
    const float centre = area.y + area.height / 2.0f;

    // The trace colour is not in this key because paintStill() doesn't use it.
    still.draw (g, *this, backdropKey (*this), [this] (juce::Graphics& s) { paintStill (s); });

    if (samples.size() >= 2)
    {
        juce::Graphics::ScopedSaveState saved (g);
        clipInsideRecess (g, w, h);

        // A damaged value would poison the whole path; it draws on the centre line.
        const auto sampleAt = [this] (size_t i) { return std::isfinite (samples[i]) ? samples[i] : 0.0f; };
        const auto count = samples.size();
        const auto pointAt = [&] (size_t i)
        {
            // Dividing by the count leaves the last sample one step short of the right edge. A
            // sample of 1 reaches the top of the plot area and -1 the bottom.
            return juce::Point<float> (area.x + ((float) i / (float) count) * area.width, centre - sampleAt (i) * area.height / 2.0f);
        };

        // Where several samples fall on one pixel column, their lowest and highest (in the
        // order they come) draw the same pixels as all of them, at a fraction of the stroke's
        // cost: the scope is drawn thirty times a second.
        const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // Counted in physical pixels: a width of 188 at scale 2 gives 376 columns.
        const auto columns = std::max ((size_t) 2, (size_t) std::ceil (std::max (area.width * scale, 1.0f)));
        juce::Path trace;
        trace.startNewSubPath (pointAt (0));
        // A column gives at most two points, so up to twice as many samples as columns there is
        // nothing to save and every sample is drawn.
        if (count <= 2 * columns)
        {
            for (size_t i = 1; i < count; ++i)
                trace.lineTo (pointAt (i));
        }
        else
        {
            for (size_t column = 0, i = 1; column < columns && i < count; ++column)
            {
                // Integer shares of the samples: 1000 samples over 300 columns end at 3, 6, 10 and
                // so on, and the last column ends exactly at the count. Taking at least i + 1
                // guarantees each column a sample.
                const auto end = std::min (count, std::max (i + 1, (column + 1) * count / columns));
                auto low = i, high = i;
                for (auto j = i; j < end; ++j)
                {
                    if (sampleAt (j) < sampleAt (low))
                        low = j;
                    if (sampleAt (j) > sampleAt (high))
                        high = j;
                }
                // The earlier of the two goes first, so the trace never steps back in x. In a flat
                // column both indices stay at i and one point is enough.
                trace.lineTo (pointAt (std::min (low, high)));
                if (low != high)
                    trace.lineTo (pointAt (std::max (low, high)));
                i = end;
            }
        }

        KlavorinLighting::glowTrace (g, trace, colour, 1.5f, 0.8f, 0.75f);
        g.setColour (colour);
        g.strokePath (trace, juce::PathStrokeType (1.5f));
    }

    // Painted last and outside the recess clip, so the box covers the trace.
    paintReadout (g, readoutArea());
}

juce::Rectangle<int> SoundControlsComponent::Oscilloscope::readoutArea() const
{
    const auto area = plotAreaOf (*this, true);
    // A 200 by 100 scope gets a box at x 6, y 6, 120 wide and 20 high.
    return { (int) std::lround (area.x), (int) std::lround (area.y), std::min ((int) std::lround (area.width), 120),
             std::min ((int) std::lround (area.height), 20) };
}

// Describes the current samples only. Before they are replaced, the old area has to be fetched as
// well, or the old trace stays on screen.
juce::Rectangle<int> SoundControlsComponent::Oscilloscope::traceArea() const
{
    if (samples.size() < 2)
        return {};
    // Starting both at 0 keeps the centre line inside the area even when all samples lie on one
    // side of it. Values that aren't finite count as 0, as in paint().
    float lowest = 0.0f, highest = 0.0f;
    for (const auto value : samples)
    {
        const auto v = std::isfinite (value) ? value : 0.0f;
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }
    const auto area = plotAreaOf (*this, true);
    const float centre = area.y + area.height / 2.0f;
    // The glow's outer band reaches 3.25 pixels from the line, and its ends as far sideways;
    // a further pixel takes in the anti-aliased edge. The trace draws inside the recess: a loud
    // one's area stops there, or it would reach past the scope and make the panel behind paint
    // (the more so where the editor is scaled and areas round outwards).
    constexpr float reach = 5.0f;
    const auto w = std::max (getWidth(), 0), h = std::max (getHeight(), 0);
    // y grows downwards, so the highest sample sets the top edge. With centre 50, height 89 and a
    // highest sample of 0.5, the top is 22.75, rounded out to 22.
    return juce::Rectangle<float>::leftTopRightBottom (area.x - reach, centre - highest * area.height / 2.0f - reach,
                                                      area.x + area.width + reach, centre - lowest * area.height / 2.0f + reach)
        .getSmallestIntegerContainer()
        .getIntersection ({ 2, 2, std::max (w - 4, 0), std::max (h - 4, 0) });
}

void SoundControlsComponent::Oscilloscope::paintReadout (juce::Graphics& g, juce::Rectangle<int> box)
{
    const auto text = readoutText();
    const auto face = KlavorinTheme::studioLight ? KlavorinTheme::surface : juce::Colour (0xff1e1e28);
    const auto ink = KlavorinTheme::studioLight ? KlavorinTheme::text : juce::Colour (0xffe0e0e0);
    // Used both for drawing directly and for filling the picture, so the two ways give the same
    // box.
    const auto draw = [&] (juce::Graphics& target, juce::Rectangle<int> area)
    {
        target.setColour (face);
        target.fillRoundedRectangle (area.toFloat(), 4.0f);
        target.setColour (ink);
        target.setFont (juce::Font (12.0f));
        target.drawText (text, area, juce::Justification::centred, true);
    };

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // An empty box or a scale of zero has no picture to keep, and a huge scale would need a huge
    // one, so these cases draw directly. The negated test also catches a NaN scale.
    if (box.isEmpty() || ! (scale > 0.0f && scale <= 16.0f))
    {
        draw (g, box);
        return;
    }

    auto key = mixed (mixed (mixed ((juce::uint64) text.hashCode64(), face.getARGB()), ink.getARGB()),
                      (juce::uint64) (juce::uint32) box.getWidth() << 32 | (juce::uint32) box.getHeight());
    key = mixedFloat (key, scale);
    if (readoutPicture.isNull() || key != readoutKey)
    {
        // Rounded up so that a partial last pixel is still covered: 120 by 20 at scale 1.125 gives
        // 135 by 23. The image starts out cleared, which leaves the corners outside the rounded
        // box transparent.
        readoutPicture = juce::Image (juce::Image::ARGB, juce::roundToInt (std::ceil ((float) box.getWidth() * scale)),
                                      juce::roundToInt (std::ceil ((float) box.getHeight() * scale)), true);
        juce::Graphics picture (readoutPicture);
        picture.addTransform (juce::AffineTransform::scale (scale));
        draw (picture, box.withZeroOrigin());
        readoutKey = key;
    }
    // Undoing the scale maps one picture pixel to one physical pixel. The box's position is
    // applied only here, so moving the box needs no new picture.
    KlavorinHardwareStyle::drawPicture (g, readoutPicture,
                                        juce::AffineTransform::scale (1.0f / scale).translated ((float) box.getX(), (float) box.getY()), box);
}
