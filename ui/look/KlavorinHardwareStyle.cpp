#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/ColourHelpers.h"
#include "ui/look/KlavorinLighting.h"
#include "ui/look/KlavorinTheme.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using ColourHelpers::withAlphaByte;

// Reduces an area by d on each side, never below an empty size.
juce::Rectangle<float> inset (float x, float y, float w, float h, float d)
{
    return { x + d, y + d, juce::jmax (0.0f, w - 2.0f * d), juce::jmax (0.0f, h - 2.0f * d) };
}

void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize,
                           juce::Colour top, float topY, juce::Colour bottom, float bottomY)
{
    g.setGradientFill (juce::ColourGradient (top, area.getX(), topY, bottom, area.getX(), bottomY, false));
    g.fillRoundedRectangle (area, cornerSize);
}
} // namespace

namespace KlavorinHardwareStyle
{
void drawRubberPad (juce::Graphics& g,
                    juce::Rectangle<float> area,
                    juce::Colour selectionColour,
                    bool selected,
                    bool hovered,
                    bool pressed,
                    float flashLevel,
                    juce::Colour bodyColour,
                    float flashTint)
{
    for (const auto layer : { RubberPadLayer::body, RubberPadLayer::flash, RubberPadLayer::rim })
        drawRubberPadLayer (g, layer, area, selectionColour, selected, hovered, pressed, flashLevel, bodyColour, flashTint);
}

void drawRubberPadLayer (juce::Graphics& g,
                         RubberPadLayer layer,
                         juce::Rectangle<float> area,
                         juce::Colour selectionColour,
                         bool selected,
                         bool hovered,
                         bool pressed,
                         float flashLevel,
                         juce::Colour bodyColour,
                         float flashTint)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState state (g);
    const auto inner = inset (x, y, w, h, 1.0f);

    if (layer == RubberPadLayer::body)
    {
        auto body = bodyColour.getAlpha() == 0
                        ? KlavorinTheme::surfaceRaised.interpolatedWith (KlavorinTheme::backgroundBottom, 0.62f)
                        : bodyColour;
        if (hovered)
            body = body.brighter (0.08f);
        if (pressed)
            body = body.darker (0.12f);

        const auto top = pressed ? body.brighter (0.02f) : body.brighter (0.1f);
        const auto bottom = pressed ? body.darker (0.13f) : body.darker (0.2f);
        fillVerticalGradient (g, inner, 5.0f, top, y + 1.0f, bottom, y + h - 1.0f);
        return;
    }

    if (layer == RubberPadLayer::flash)
    {
        if (juce::jlimit (0.0f, 1.0f, flashLevel) > 0.0f)
        {
            g.setColour (rubberPadFlashColour (flashLevel, flashTint));
            g.fillRoundedRectangle (inner, 5.0f);
        }
        return;
    }

    g.setColour (withAlphaByte (KlavorinTheme::outline, hovered ? 0xd9 : 0xa6));
    g.drawRoundedRectangle (inset (x, y, w, h, 0.5f), 6.0f, 1.0f);

    g.setColour (withAlphaByte (juce::Colours::white, pressed ? 0x08 : 0x1f));
    g.drawLine (x + 6.0f, y + 2.0f, x + w - 6.0f, y + 2.0f);

    g.setColour (withAlphaByte (juce::Colours::black, pressed ? 0x2e : 0x52));
    g.drawLine (x + 6.0f, y + h - 2.0f, x + w - 6.0f, y + h - 2.0f);

    if (selected)
    {
        g.setColour (selectionColour);
        g.drawRoundedRectangle (area, 6.0f, 2.0f);
    }
}

juce::Colour rubberPadFlashColour (float flashLevel, float flashTint)
{
    const auto tint = KlavorinTheme::padFlashLow.interpolatedWith (KlavorinTheme::padFlashHigh, juce::jlimit (0.0f, 1.0f, flashTint));
    return tint.withMultipliedAlpha (juce::jlimit (0.0f, 1.0f, flashLevel));
}

void drawPicture (juce::Graphics& g, const juce::Image& picture, juce::AffineTransform toComponent, juce::Rectangle<int> area)
{
    if (! picture.isValid() || area.isEmpty())
        return;
    // Drawn as an image, not as a tiled fill of the area: the same pixels, without the tiled
    // fill's wrap-around arithmetic on every one of them.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setColour (juce::Colours::black);
    if (! g.reduceClipRegion (area))
        return;
    // Only the part under the clip is handed on: the renderer cuts the whole image it is given
    // into an edge table, line by line, before it copies a pixel, and a beat repaints a strip
    // or a few cells of a picture as large as the step grid. Whole pixels of the picture keep
    // every copied pixel where it was; a pixel more on each side covers the rounding.
    const auto inPicture = g.getClipBounds().toFloat().transformedBy (toComponent.inverted()).getSmallestIntegerContainer().expanded (1).getIntersection (picture.getBounds());
    if (inPicture.isEmpty())
        return;
    if (inPicture == picture.getBounds())
    {
        g.drawImageTransformed (picture, toComponent);
        return;
    }
    g.drawImageTransformed (picture.getClippedImage (inPicture),
                            juce::AffineTransform::translation ((float) inPicture.getX(), (float) inPicture.getY()).followedBy (toComponent));
}

void drawPicture (juce::Graphics& g, const juce::Image& picture, juce::AffineTransform toComponent, const juce::RectangleList<int>& areas)
{
    if (! picture.isValid())
        return;
    auto parts = areas;
    parts.clipTo (g.getClipBounds());
    // Filled rectangle by rectangle with the picture as a tile, which lands every pixel where
    // an image copy puts it: a copy as an image would cut an edge table for each part and, as
    // its parts rarely match the window's pixels at a fitted scale, carve the clip out of it
    // line by line, which costs more than the tile's arithmetic on the few pixels of a part.
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setFillType (juce::FillType (picture, toComponent));
    for (const auto& part : parts)
        g.fillRect (part);
}

void drawRoundedOutline (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float thickness)
{
    if (! (thickness > 0.0f) || area.isEmpty())
        return;
    const auto half = thickness * 0.5f;
    juce::Path ring;
    ring.addRoundedRectangle (area.expanded (half), cornerSize + half);
    if (const auto inner = area.reduced (half); ! inner.isEmpty())
        ring.addRoundedRectangle (inner, std::max (0.0f, cornerSize - half));
    ring.setUsingNonZeroWinding (false);
    g.fillPath (ring);
}

void drawSwitchSurface (juce::Graphics& g,
                        juce::Rectangle<float> area,
                        juce::Colour colour,
                        float cornerSize,
                        bool on,
                        bool highlighted,
                        bool down,
                        bool enabled,
                        bool glowWhenOn,
                        bool raised)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (w <= 0.0f || h <= 0.0f)
        return;

    juce::Graphics::ScopedSaveState state (g);

    const bool lit = on && enabled && glowWhenOn;
    auto face = lit ? colour.interpolatedWith (KlavorinTheme::backgroundBottom, 0.22f)
                    : KlavorinTheme::surfaceRaised.interpolatedWith (KlavorinTheme::backgroundBottom, 0.58f);

    if (enabled && raised)
        face = face.brighter (0.05f);
    if (enabled && highlighted)
        face = face.brighter (0.1f);
    if (enabled && down)
        face = face.darker (0.16f);
    if (! enabled)
        face = face.interpolatedWith (raised ? KlavorinTheme::backgroundBottom : KlavorinTheme::surface, 0.45f);

    const bool sunk = on || down;
    const auto top = sunk ? face.brighter (0.02f) : face.brighter (0.1f);
    const auto bottom = sunk ? face.darker (0.1f) : face.darker (0.18f);
    fillVerticalGradient (g, area, cornerSize, top, y, bottom, y + h);

    g.setColour (withAlphaByte (KlavorinTheme::outline, enabled ? 0x8c : 0x47));
    g.drawRoundedRectangle (inset (x, y, w, h, 0.5f), cornerSize, 1.0f);

    g.setColour (withAlphaByte (juce::Colours::white, sunk ? 0x09 : (enabled && raised ? 0x30 : 0x1f)));
    g.drawLine (x + cornerSize, y + 1.0f, x + w - cornerSize, y + 1.0f);

    g.setColour (withAlphaByte (juce::Colours::black, sunk ? 0x40 : 0x52));
    g.drawLine (x + cornerSize, y + h - 1.0f, x + w - cornerSize, y + h - 1.0f);

    if (lit)
    {
        g.setColour (colour.brighter (0.35f).withMultipliedAlpha (0.2f));
        g.drawRoundedRectangle (inset (x, y, w, h, 1.0f), cornerSize, 1.5f);
        g.setColour (colour.brighter (0.38f).withMultipliedAlpha (0.16f));
        g.fillRoundedRectangle (inset (x, y, w, h, 1.5f), juce::jmax (cornerSize - 1.0f, 0.0f));
    }
}

void drawEnvelopeRecess (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (w < 8.0f || h < 8.0f)
        return;

    juce::Graphics::ScopedSaveState state (g);

    juce::Path clip;
    clip.addRoundedRectangle (area, cornerSize);
    g.reduceClipRegion (clip);

    const auto clear = juce::Colours::black.withAlpha (static_cast<juce::uint8> (0));

    g.setGradientFill (juce::ColourGradient (withAlphaByte (juce::Colours::black, KlavorinTheme::studioLight ? 0x3d : 0xad),
                                             x, y, clear, x, y + 4.5f, false));
    g.fillRect (juce::Rectangle<float> (x, y, w, 4.5f));

    g.setGradientFill (juce::ColourGradient (withAlphaByte (juce::Colours::black, 0x85), x, y, clear, x + 4.0f, y, false));
    g.fillRect (juce::Rectangle<float> (x, y, 4.0f, h));

    g.setColour (KlavorinTheme::studioLight ? withAlphaByte (juce::Colours::white, 0x73)
                                            : withAlphaByte (KlavorinTheme::text, 0x38));
    g.drawLine (x + 4.0f, y + h - 1.5f, x + w - 4.0f, y + h - 1.5f);
    g.drawLine (x + w - 1.5f, y + 4.0f, x + w - 1.5f, y + h - 4.0f);
}
} // namespace KlavorinHardwareStyle

namespace KlavorinLighting
{
namespace
{
juce::Colour scaledAlpha (juce::Colour colour, double factor)
{
    const double scaled = factor * static_cast<double> (colour.getAlpha());
    const long alpha = std::isfinite (scaled) ? std::lround (juce::jlimit (0.0, 255.0, scaled)) : 0L;
    return colour.withAlpha (static_cast<juce::uint8> (alpha));
}
} // namespace

void glowPath (juce::Graphics& g,
               const juce::Path& path,
               juce::Colour colour,
               float width,
               float glow,
               float innerScale,
               juce::PathStrokeType::JointStyle joints)
{
    if (path.isEmpty() || ! (glow > 0.0f))
        return;

    const auto stroke = [joints] (float strokeWidth)
    {
        return juce::PathStrokeType (strokeWidth, joints, juce::PathStrokeType::rounded);
    };

    g.setColour (scaledAlpha (colour, 0.09 * glow));
    g.strokePath (path, stroke (width + 5.0f));

    g.setColour (scaledAlpha (colour, 0.18 * glow * innerScale));
    g.strokePath (path, stroke (width + 2.5f));
}

namespace
{
constexpr auto noHeight = std::numeric_limits<float>::max();

// The heights a trace covers in each pixel column it crosses, from its first column on.
struct TraceSpans
{
    float firstColumn = 0.0f;
    float columnWidth = 1.0f;
    std::vector<std::pair<float, float>> spans;
};

TraceSpans traceSpansOf (const juce::Path& trace, float columnWidth)
{
    TraceSpans result;
    const auto bounds = trace.getBounds();
    if (trace.isEmpty() || ! (columnWidth > 0.0f) || ! bounds.isFinite())
        return result;

    const auto firstColumn = std::floor (bounds.getX() / columnWidth);
    const auto columnCount = std::floor (bounds.getRight() / columnWidth) - firstColumn + 1.0f;
    // Past a few thousand columns (a huge zoom) the strokes are the cheaper way.
    if (! (columnCount >= 1.0f && columnCount <= 8192.0f))
        return result;

    result.firstColumn = firstColumn;
    result.columnWidth = columnWidth;
    auto& spans = result.spans;
    spans.assign ((size_t) columnCount, { noHeight, -noHeight });
    const auto columnOf = [&] (float x) { return (size_t) juce::jlimit (0.0f, columnCount - 1.0f, std::floor (x / columnWidth) - firstColumn); };
    const auto cover = [&] (size_t column, float y)
    {
        spans[column].first = std::min (spans[column].first, y);
        spans[column].second = std::max (spans[column].second, y);
    };
    // Each segment covers, in every column it crosses, the heights between where it enters
    // and where it leaves that column.
    const auto addSegment = [&] (juce::Point<float> a, juce::Point<float> b)
    {
        if (b.x < a.x)
            std::swap (a, b);
        const auto dx = b.x - a.x;
        const auto yAt = [&] (float x) { return dx > 0.0f ? a.y + (b.y - a.y) * (x - a.x) / dx : a.y; };
        const auto first = columnOf (a.x), last = columnOf (b.x);
        for (auto column = first; column <= last; ++column)
        {
            const auto left = ((float) column + firstColumn) * columnWidth;
            if (dx > 0.0f)
            {
                cover (column, yAt (std::max (a.x, left)));
                cover (column, yAt (std::min (b.x, left + columnWidth)));
            }
            else
            {
                cover (column, a.y);
                cover (column, b.y);
            }
        }
    };

    juce::Point<float> previous;
    for (juce::Path::Iterator i (trace); i.next();)
    {
        juce::Point<float> end;
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath: previous = { i.x1, i.y1 }; cover (columnOf (i.x1), i.y1); continue;
            case juce::Path::Iterator::lineTo:          end = { i.x1, i.y1 }; break;
            case juce::Path::Iterator::quadraticTo:     end = { i.x2, i.y2 }; break;
            case juce::Path::Iterator::cubicTo:         end = { i.x3, i.y3 }; break;
            case juce::Path::Iterator::closePath:       default: continue;
        }
        addSegment (previous, end);
        previous = end;
    }
    return result;
}

juce::Path bandOf (const TraceSpans& trace, float halfWidth)
{
    juce::Path band;
    const auto& spans = trace.spans;
    const auto columnWidth = trace.columnWidth;
    const auto firstColumn = trace.firstColumn;
    if (spans.empty())
        return band;

    // A stroke reaches its half width every way, also sideways: a column takes in the heights
    // of its neighbours within that reach, less the drop of a disc's edge at their distance.
    const auto reach = (int) std::ceil (halfWidth / columnWidth);
    std::vector<std::pair<float, float>> widened (spans.size(), { noHeight, -noHeight });
    for (size_t column = 0; column < spans.size(); ++column)
    {
        auto& [top, bottom] = widened[column];
        for (int d = -reach; d <= reach; ++d)
        {
            const auto other = (long long) column + d;
            if (other < 0 || other >= (long long) spans.size() || spans[(size_t) other].first > spans[(size_t) other].second)
                continue;
            const auto across = (float) d * columnWidth;
            const auto rise = std::sqrt (std::max (0.0f, halfWidth * halfWidth - across * across));
            top = std::min (top, spans[(size_t) other].first - rise);
            bottom = std::max (bottom, spans[(size_t) other].second + rise);
        }
    }

    // The band's upper edge runs left to right through the columns' centres, its lower edge
    // back; a round cap's reach closes each end.
    bool started = false;
    float lastX = 0.0f, lastMiddle = 0.0f;
    for (size_t column = 0; column < widened.size(); ++column)
    {
        const auto [top, bottom] = widened[column];
        if (top > bottom)
            continue;
        const auto x = ((float) column + firstColumn + 0.5f) * columnWidth;
        if (! started)
        {
            band.startNewSubPath (x - halfWidth, (top + bottom) * 0.5f);
            started = true;
        }
        band.lineTo (x, top);
        lastX = x;
        lastMiddle = (top + bottom) * 0.5f;
    }
    if (! started)
        return band;
    band.lineTo (lastX + halfWidth, lastMiddle);
    for (auto column = widened.size(); column-- > 0;)
    {
        const auto [top, bottom] = widened[column];
        if (top <= bottom)
            band.lineTo (((float) column + firstColumn + 0.5f) * columnWidth, bottom);
    }
    band.closeSubPath();
    return band;
}
} // namespace

juce::Path traceBand (const juce::Path& trace, float halfWidth, float columnWidth)
{
    return bandOf (traceSpansOf (trace, columnWidth), halfWidth);
}

void glowTrace (juce::Graphics& g,
                const juce::Path& trace,
                juce::Colour colour,
                float width,
                float glow,
                float innerScale)
{
    if (trace.isEmpty() || ! (glow > 0.0f))
        return;

    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto columnWidth = scale > 0.0f && scale <= 16.0f ? 1.0f / scale : 1.0f;
    // Each column stands for a whole pixel's width of the trace: half a column less keeps the
    // band as wide as the strokes were.
    // Both bands widen the same columns: the trace is walked once.
    const auto spans = traceSpansOf (trace, columnWidth);
    const auto outer = bandOf (spans, (width + 5.0f) * 0.5f - 0.5f * columnWidth);
    if (outer.isEmpty())
    {
        glowPath (g, trace, colour, width, glow, innerScale, juce::PathStrokeType::beveled);
        return;
    }

    g.setColour (scaledAlpha (colour, 0.09 * glow));
    g.fillPath (outer);

    g.setColour (scaledAlpha (colour, 0.18 * glow * innerScale));
    g.fillPath (bandOf (spans, (width + 2.5f) * 0.5f - 0.5f * columnWidth));
}
} // namespace KlavorinLighting
