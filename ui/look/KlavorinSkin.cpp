#include "ui/look/KlavorinSkin.h"

#include "presets/LibraryFiles.h"
#include "presets/RegularFiles.h"
#include "presets/UserFolders.h"
#include "sequencer/StateValues.h"

#include "resources/BinaryData.h"

#include <cmath>
#include <limits>

namespace
{
const juce::String skinResourceFileName { "KlavorinSkin.json" };
const juce::String themeFileName { "KlavorinTheme.txt" };

const juce::String darkNeon { "Dark Neon" };
const juce::String slateContrast { "Slate Contrast" };
const juce::String studioLightTheme { "Studio Light" };

KlavorinSkin::Palette darkNeonPalette()
{
    return { { "backgroundTop", 0xff141922 }, { "backgroundBottom", 0xff0d1117 }, { "header", 0xff1a222c },
             { "surface", 0xff171e27 },       { "surfaceRaised", 0xff1d2631 },    { "display", 0xff0b121a },
             { "displayGrid", 0xff243646 },   { "outline", 0xff2c3744 },          { "text", 0xffedf3f8 },
             { "mutedText", 0xff9eabb8 },     { "accent", 0xff3bd9ff },           { "padFlashLow", 0x4d3bd9ff },
             { "padFlashHigh", 0xe6b1f0ff },  { "velocity", 0xffd68e3d },         { "synthesis", 0xff3bd9ff },
             { "dispersion", 0xffb1e6eb },    { "resonators", 0xff95ebb0 },       { "finish", 0xfffef831 } };
}

KlavorinSkin::Palette slateContrastPalette()
{
    return { { "backgroundTop", 0xff1f2c32 }, { "backgroundBottom", 0xff172127 }, { "header", 0xff2b3b42 },
             { "surface", 0xff2a3a41 },       { "surfaceRaised", 0xff33474e },    { "display", 0xff0d1a20 },
             { "displayGrid", 0xff35525d },   { "outline", 0xff647e87 },          { "text", 0xfff1f8f7 },
             { "mutedText", 0xffb2c5c7 },     { "accent", 0xff3bd9ff },           { "padFlashLow", 0x4d3bd9ff },
             { "padFlashHigh", 0xe6b1f0ff },  { "velocity", 0xff65cfff },         { "synthesis", 0xff3bd9ff },
             { "dispersion", 0xff45dac5 },    { "resonators", 0xff93e27a },       { "finish", 0xffb1a4ff } };
}

KlavorinSkin::Palette studioLightPalette()
{
    return { { "backgroundTop", 0xffd9e3e2 }, { "backgroundBottom", 0xffc8d4d3 }, { "header", 0xffe8efed },
             { "surface", 0xffe1e9e7 },       { "surfaceRaised", 0xffedf3f1 },    { "display", 0xff102126 },
             { "displayGrid", 0xff38555a },   { "outline", 0xff607d80 },          { "text", 0xff17272b },
             { "mutedText", 0xff466166 },     { "accent", 0xff007f9d },           { "padFlashLow", 0x4d007f9d },
             { "padFlashHigh", 0xe699ccd8 },  { "velocity", 0xff147fa8 },         { "synthesis", 0xff007f9d },
             { "dispersion", 0xff008c7d },    { "resonators", 0xff438b35 },       { "finish", 0xff765bc4 } };
}

// A number from a skin document as a 64-bit integer. Values that do not fit (or are not
// finite) are clamped rather than cast, which would be undefined.
juce::int64 toInt64 (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return static_cast<juce::int64> (value);

    if (! (value.isDouble() || value.isString()))
        return 0;

    const double number = value.isDouble() ? static_cast<double> (value) : StateValues::parseNumber (value.toString());
    if (! std::isfinite (number))
        return 0;

    constexpr double limit = 9.2e18;
    return static_cast<juce::int64> (juce::jlimit (-limit, limit, number));
}

int toInt (const juce::var& value)
{
    const auto number = toInt64 (value);
    return static_cast<int> (juce::jlimit (static_cast<juce::int64> (std::numeric_limits<int>::min()),
                                           static_cast<juce::int64> (std::numeric_limits<int>::max()),
                                           number));
}

juce::uint32 toColour (const juce::var& value)
{
    return static_cast<juce::uint32> (static_cast<juce::uint64> (toInt64 (value)) & 0xffffffffu);
}

int roundedToGrid (int size)
{
    const auto rounded = static_cast<juce::int64> (std::llround (static_cast<double> (size) / 8.0)) * 8;
    return static_cast<int> (juce::jmin (rounded, static_cast<juce::int64> ((std::numeric_limits<int>::max() / 8) * 8)));
}

// JUCE's JSON parser recurses once per nesting level: refuse hostile nesting before it does.
bool nestingWithin (const juce::String& text, int maximumDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }

        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > maximumDepth)
                return false;
        }
        else if (c == '}' || c == ']')
            --depth;
    }

    return true;
}

// JUCE's JSON parser reads an integer into a 64-bit value and an exponent into an int without
// a check, both undefined beyond their range: refuse integer digits past 18 and exponent
// digits past 5 (after leading zeros), which no skin value comes near. A minus sign must lead
// a digit, as JSON has it: at the end of the text JUCE's parser reads on past the string.
bool numbersWithinRange (const juce::String& text)
{
    constexpr int maximumIntegerDigits = 18;
    constexpr int maximumExponentDigits = 5;

    bool inString = false;
    bool escaped = false;
    juce::juce_wchar previous = 0;
    juce::juce_wchar beforePrevious = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = *p;

        if (inString || c == '"' || ! juce::CharacterFunctions::isDigit (c))
        {
            if (inString)
            {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
            }
            else if (c == '"')
            {
                inString = true;
            }
            else if (c == '-' && ! juce::CharacterFunctions::isDigit (*(p + 1)))
            {
                return false;
            }

            beforePrevious = previous;
            previous = c;
            ++p;
            continue;
        }

        const auto isE = [] (juce::juce_wchar x) { return x == 'e' || x == 'E'; };
        const bool exponent = isE (previous) || ((previous == '+' || previous == '-') && isE (beforePrevious));
        const bool fraction = previous == '.';

        if (exponent)
            while (*p == '0')
                ++p;

        int digits = 0;
        for (; juce::CharacterFunctions::isDigit (*p); ++p)
            ++digits;

        if (digits > (exponent ? maximumExponentDigits : (fraction ? digits : maximumIntegerDigits)))
            return false;

        beforePrevious = previous;
        previous = '0';
    }

    return true;
}

// Parses a skin document; a void var when it is not a JSON object of sane shape.
juce::var parseObject (const juce::String& text, int maximumNesting)
{
    if (! nestingWithin (text, maximumNesting) || ! numbersWithinRange (text))
        return {};

    juce::var result;
    if (juce::JSON::parse (text, result).failed() || ! result.isObject())
        return {};

    return result;
}

// Reads a small user file as UTF-8 text, a byte-order mark left out. Links, folders, devices,
// pipes, oversized files and invalid UTF-8 are refused, so a hostile file can neither hang the
// editor nor make it allocate. The outcome tells whether anything was there at all.
RegularFiles::Outcome readSmallTextFile (const juce::File& file, juce::int64 maximumBytes, juce::String& text)
{
    auto result = RegularFiles::read (file, maximumBytes, true);
    if (! result.ok())
        return result.outcome;

    auto* data = static_cast<const char*> (result.bytes.getData());
    auto size = static_cast<int> (result.bytes.getSize());
    if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data))
    {
        data += 3;
        size -= 3;
    }

    if (size > 0 && ! juce::CharPointer_UTF8::isValidString (data, size))
        return RegularFiles::Outcome::failed;

    text = size > 0 ? juce::String::fromUTF8 (data, size) : juce::String();
    return RegularFiles::Outcome::read;
}

juce::String embeddedSkinText()
{
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        if (juce::String (juce::CharPointer_UTF8 (BinaryData::originalFilenames[i])) != skinResourceFileName)
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        if (data == nullptr)
            continue;
        if (size <= 0 || ! juce::CharPointer_UTF8::isValidString (data, size))
            return {};

        return juce::String::fromUTF8 (data, size);
    }

    return {};
}

void mergeColours (KlavorinSkin::Palette& target, const juce::var& roles)
{
    if (auto* object = roles.getDynamicObject())
        for (const auto& role : object->getProperties())
            target[role.name.toString()] = toColour (role.value);
}
} // namespace

void KlavorinSkin::load()
{
    loadDocument (embeddedSkinText());
    applyUserThemeChoice();
}

bool KlavorinSkin::loadDocument (const juce::String& jsonText)
{
    if (jsonText.isEmpty() || jsonText.getNumBytesAsUTF8() > static_cast<size_t> (maximumSkinFileBytes))
        return false;

    const auto document = parseObject (jsonText, maximumJsonNesting);
    const auto* root = document.getDynamicObject();
    if (root == nullptr)
        return false;

    const int version = toInt (root->getProperty ("version"));
    if (version < 3 || version > 5)
        return false;

    if (root->hasProperty ("theme"))
    {
        const auto newTheme = root->getProperty ("theme").toString();
        if (newTheme != theme)
            palette = paletteForTheme (newTheme);
        theme = newTheme;
    }

    const int width = toInt (root->getProperty ("canvasWidth"));
    const int height = toInt (root->getProperty ("canvasHeight"));
    if (width > 0 && height > 0)
    {
        canvasWidth = roundedToGrid (width);
        canvasHeight = roundedToGrid (height);
    }

    if (auto* sections = root->getProperty ("sections").getDynamicObject())
    {
        for (const auto& section : sections->getProperties())
        {
            const auto* entry = section.value.getDynamicObject();
            if (entry == nullptr)
                continue;

            const auto key = section.name.toString();
            if (entry->hasProperty ("x") && entry->hasProperty ("y"))
                positions[key] = { toInt (entry->getProperty ("x")), toInt (entry->getProperty ("y")) };

            const int spanWidth = toInt (entry->getProperty ("width"));
            const int spanHeight = toInt (entry->getProperty ("height"));
            if (spanWidth > 0 && spanHeight > 0)
                spans[key] = { spanWidth, spanHeight };
        }
    }

    if (auto* palettes = root->getProperty ("themePalettes").getDynamicObject())
        for (const auto& themePalette : palettes->getProperties())
            if (themePalette.value.isObject())
                mergeColours (themePalettes[themePalette.name.toString()], themePalette.value);

    const auto& documentPalette = root->getProperty ("palette");
    if (documentPalette.isObject())
        mergeColours (palette, documentPalette);
    else if (const auto stored = themePalettes.find (theme); stored != themePalettes.end())
        palette = stored->second;

    return true;
}

void KlavorinSkin::applyUserThemeChoice()
{
    juce::String name;

    // A theme file, when there is one, is the whole answer: the skin file is not opened.
    juce::String content;
    const auto themeOutcome = readSmallTextFile (themePreferenceFile(), maximumThemeFileBytes, content);
    if (themeOutcome == RegularFiles::Outcome::read)
    {
        name = content.trim();
    }
    else if (themeOutcome == RegularFiles::Outcome::missing || themeOutcome == RegularFiles::Outcome::folder)
    {
        if (readSmallTextFile (skinFile(), maximumSkinFileBytes, content) == RegularFiles::Outcome::read)
        {
            const auto userDocument = parseObject (content, maximumJsonNesting);
            if (const auto* root = userDocument.getDynamicObject())
                name = root->getProperty ("theme").toString();
        }
    }

    if (! isThemeName (name))
        return;

    theme = name;
    if (const auto stored = themePalettes.find (name); stored != themePalettes.end())
        palette = stored->second;
    else
        palette = paletteForTheme (name);
}

bool KlavorinSkin::save() const
{
    const auto target = themePreferenceFile();
    if (target.getParentDirectory().createDirectory().failed())
        return false;

    // rename(2) over the old file: another editor reading it meanwhile finds the old theme or
    // the new one, never no file.
    return LibraryFiles::writeAtomically (target, theme.toRawUTF8(), theme.getNumBytesAsUTF8());
}

void KlavorinSkin::ensurePaletteDefaults()
{
    for (const auto& role : paletteForTheme (theme))
        palette.insert (role);
}

bool KlavorinSkin::hasPosition (const juce::String& key) const
{
    return positions.find (key) != positions.end();
}

void KlavorinSkin::setExactPosition (const juce::String& key, SectionPosition position)
{
    positions[key] = position;
    save();
}

KlavorinSkin::Palette KlavorinSkin::paletteForTheme (const juce::String& themeName)
{
    if (themeName == studioLightTheme)
        return studioLightPalette();
    if (themeName == slateContrast)
        return slateContrastPalette();
    return darkNeonPalette();
}

bool KlavorinSkin::isThemeName (const juce::String& name)
{
    return name == darkNeon || name == slateContrast || name == studioLightTheme;
}

juce::File KlavorinSkin::skinFile()
{
    return UserFolders::configDirectory()
        .getChildFile ("Wendmark Audio")
        .getChildFile ("Klavorin V2")
        .getChildFile (skinResourceFileName);
}

juce::File KlavorinSkin::themePreferenceFile() const
{
    return skinFile().getSiblingFile (themeFileName);
}
