#include "ui/look/KlavorinHardwareStyle.h"
#include "ui/look/ColourHelpers.h"
#include "ui/look/KlavorinLighting.h"
#include "ui/look/KlavorinTheme.h"

#include <cmath>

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
    const juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setFillType (juce::FillType (picture, toComponent));
    g.fillRect (area);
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
} // namespace KlavorinLighting
