/*
 * Holds the colour values that the editor's painting code reads and draws the titled frame around
 * a section. The colours are plain mutable globals without locking, so they belong to the thread
 * that paints. The frame measures its legend first, cuts a gap of that size out of the clip
 * region, strokes the outline and then writes the legend into the gap.
 */
#include "ui/look/KlavorinTheme.h"

#include <array>
#include <cmath>

namespace KlavorinTheme
{
// The "Dark Neon" palette: what every editor shows before a skin palette is applied.
juce::Colour backgroundTop { 0xff141922 };
juce::Colour backgroundBottom { 0xff0d1117 };
juce::Colour header { 0xff1a222c };
juce::Colour surface { 0xff171e27 };
juce::Colour surfaceRaised { 0xff1d2631 };
juce::Colour display { 0xff0b121a };
juce::Colour displayGrid { 0xff243646 };
juce::Colour outline { 0xff2c3744 };
juce::Colour text { 0xffedf3f8 };
juce::Colour mutedText { 0xff9eabb8 };
juce::Colour accent { 0xff3bd9ff };
// The flash colours are stored separately with their own alpha; changing accent does not change
// them.
juce::Colour padFlashLow { 0x4d3bd9ff };
juce::Colour padFlashHigh { 0xe6b1f0ff };

bool studioLight = false;

namespace
{
juce::Font legendFont()
{
    return juce::Font (11.0f, juce::Font::bold);
}

int measuredLegendWidth (const juce::String& upperText)
{
    return static_cast<int> (std::ceil (legendFont().getStringWidthFloat (upperText)));
}

// The section frames repaint often: their legends are measured once per process.
struct KnownLegends
{
    static constexpr int count = 8;
    // Names must be upper case, since lookups use the upper-cased legend. Raise count along with
    // any added name.
    std::array<juce::String, count> names { "VELOCITY", "SYNTHESIS", "DISPERSION", "RESONATORS",
                                            "FINISH", "SCOPE", "P-LOCKS", "AUTOMATION" };
    std::array<int, count> widths {};

    KnownLegends()
    {
        for (int i = 0; i < count; ++i)
            widths[static_cast<size_t> (i)] = measuredLegendWidth (names[static_cast<size_t> (i)]);
    }
};

int legendWidth (const juce::String& upperText)
{
    // Built on the first call, not at program start, so no font is needed during static
    // initialisation.
    static const KnownLegends known;

    for (int i = 0; i < KnownLegends::count; ++i)
        if (known.names[static_cast<size_t> (i)] == upperText)
            return known.widths[static_cast<size_t> (i)];

    return measuredLegendWidth (upperText);
}
} // namespace

void drawSectionLegendBorder (juce::Graphics& g,
                              juce::Rectangle<float> bounds,
                              const juce::String& legend,
                              juce::Colour textColour,
                              juce::Colour lineColour,
                              float cornerSize,
                              bool drawLegend)
{
    const int x = juce::roundToInt (bounds.getX());
    const int y = juce::roundToInt (bounds.getY());
    const int w = juce::roundToInt (bounds.getWidth());

    const auto upperText = legend.toUpperCase();
    const int textWidth = legendWidth (upperText);
    // A measured width of 50 in a frame 200 wide gives a gap of 62: the text plus 6 px on both
    // sides. Frames of 24 px or less get no gap.
    const int gapWidth = w <= 24 ? 0 : juce::jmin (textWidth + 12, w - 24);

    {
        // The clip must be restored before the text is drawn, or the legend would be cut away with
        // the line.
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion ({ x + 12, y - 8, gapWidth, 16 });
        g.setColour (lineColour);
        g.drawRoundedRectangle (bounds, cornerSize, 1.0f);
    }

    if (! drawLegend)
        return;

    g.setColour (textColour);
    g.setFont (legendFont());
    g.drawText (upperText, juce::Rectangle<int> (x + 18, y - 8, juce::jmax (0, gapWidth - 12), 16),
                juce::Justification::centredLeft, true);
}
} // namespace KlavorinTheme
