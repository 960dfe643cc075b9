#pragma once

#include <JuceHeader.h>

#include <map>

// The editor's skin: the sound panel's layout (positions and spans per layout key), the
// canvas that layout is drawn for, the palettes of the three themes and the active theme.
// Layout and palettes come from the embedded "KlavorinSkin.json"; only the theme name is
// ever written to disk.
class KlavorinSkin
{
public:
    struct SectionPosition
    {
        int x = 0;
        int y = 0;
    };

    struct SectionSpan
    {
        int width = 0;
        int height = 0;
    };

    using Palette = std::map<juce::String, juce::uint32>;

    std::map<juce::String, SectionPosition> positions;
    std::map<juce::String, SectionSpan> spans;
    Palette palette;
    std::map<juce::String, Palette> themePalettes;
    int canvasWidth = 0;
    int canvasHeight = 0;
    juce::String theme { "Dark Neon" };

    // Reads the embedded skin document, then the user's theme choice. Failures are silent:
    // a part that cannot be read leaves the model as it was.
    void load();

    // Merges one skin document into the model. Returns false, changing nothing, when the
    // text is not a usable skin document (not JSON, not an object, wrong version, too
    // large or too deeply nested).
    bool loadDocument (const juce::String& jsonText);

    // Applies the theme named by the user's theme file or, without one, by the "theme" of
    // the user's skin file. A name other than the three themes changes nothing.
    void applyUserThemeChoice();

    // Writes the theme name to the theme file through a temporary file; true when the
    // file now holds it. Nothing else of the skin reaches the disk.
    bool save() const;

    // Adds every role of the active theme's built-in palette that the palette lacks.
    void ensurePaletteDefaults();

    bool hasPosition (const juce::String& key) const;
    void setExactPosition (const juce::String& key, SectionPosition position);

    // The built-in palette of "Studio Light" or "Slate Contrast", else of "Dark Neon".
    static Palette paletteForTheme (const juce::String& themeName);

    static bool isThemeName (const juce::String& name);

    static juce::File skinFile();
    juce::File themePreferenceFile() const;

    // Outside files larger than these are refused unread.
    static constexpr juce::int64 maximumThemeFileBytes = 256;
    static constexpr juce::int64 maximumSkinFileBytes = 1 << 20;
    static constexpr int maximumJsonNesting = 32;
};
