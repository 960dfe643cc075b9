#pragma once

// What a component really draws as text: a graphics context that paints as usual and
// records every glyph with its font, its box and the clip it was drawn under. Tests read
// the record to find boxes for missing glyphs, curtailed, wrapped, squeezed or clipped text.
#include <JuceHeader.h>

#include <map>
#include <vector>

namespace TestSupport
{
struct DrawnGlyph
{
    juce::juce_wchar character = 0;
    juce::Font font;
    juce::Rectangle<float> box;  // in the coordinates of the painted component
    juce::Rectangle<float> clip; // the clip in force, same coordinates
};

class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    explicit GlyphRecorder (const juce::Image& image) : juce::LowLevelGraphicsSoftwareRenderer (image) {}

    void addTransform (const juce::AffineTransform& t) override
    {
        transforms.back() = t.followedBy (transforms.back());
        juce::LowLevelGraphicsSoftwareRenderer::addTransform (t);
    }

    void setOrigin (juce::Point<int> o) override
    {
        transforms.back() = juce::AffineTransform::translation ((float) o.x, (float) o.y).followedBy (transforms.back());
        juce::LowLevelGraphicsSoftwareRenderer::setOrigin (o);
    }

    void saveState() override
    {
        transforms.push_back (transforms.back());
        juce::LowLevelGraphicsSoftwareRenderer::saveState();
    }

    void restoreState() override
    {
        if (transforms.size() > 1)
            transforms.pop_back();
        juce::LowLevelGraphicsSoftwareRenderer::restoreState();
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        const auto& font = getFont();
        const auto character = (juce::juce_wchar) glyphNumber;
        const auto width = font.getStringWidthFloat (juce::String::charToString (character));
        const auto local = t.followedBy (transforms.back());

        // The glyph's advance box from its baseline origin, mapped to the component.
        auto box = juce::Rectangle<float> (0.0f, -font.getAscent(), width, font.getHeight()).transformedBy (local);
        auto clip = getClipBounds().toFloat().transformedBy (transforms.back());
        glyphs.push_back ({ character, font, box, clip });

        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

    std::vector<DrawnGlyph> glyphs;

private:
    std::vector<juce::AffineTransform> transforms { juce::AffineTransform() };
};

// Paints the component alone (with its children when asked) at its own size and returns
// what it drew as text.
inline std::vector<DrawnGlyph> drawnGlyphs (juce::Component& component, bool withChildren)
{
    const int w = std::max (1, component.getWidth()), h = std::max (1, component.getHeight());
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    GlyphRecorder recorder (image);
    {
        juce::Graphics g (recorder);
        if (withChildren)
            component.paintEntireComponent (g, true);
        else
            component.paint (g);
    }
    return std::move (recorder.glyphs);
}

inline juce::String textOf (const std::vector<DrawnGlyph>& glyphs)
{
    juce::String text;
    for (const auto& glyph : glyphs)
        text << juce::String::charToString (glyph.character);
    return text;
}

// True when the typeface has no glyph of its own for the character and draws its
// replacement box. FreeType faces hand out the ".notdef" outline for such characters.
inline bool isMissingGlyph (const juce::Font& font, juce::juce_wchar character)
{
    auto typeface = font.getTypefacePtr();
    if (typeface == nullptr)
        return true;

    static std::map<juce::Typeface*, juce::String> replacementOutlines;
    auto& replacement = replacementOutlines[typeface.get()];
    if (replacement.isEmpty())
    {
        juce::Path box;
        typeface->getOutlineForGlyph (0x10fffd, box); // a private-use character no font here carries
        replacement = box.toString() + " ";
    }

    juce::Path outline;
    if (! typeface->getOutlineForGlyph ((int) character, outline))
        return true;
    return outline.toString() + " " == replacement;
}
} // namespace TestSupport
