#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
struct AcceptedName
{
    const char* text;
    int baseValue;   // the note of this name in octave 0
};

// Two-letter names first, so that "C#" is not read as "C" followed by "#".
constexpr AcceptedName names[] = {
    { "C#", 25 }, { "D#", 27 }, { "F#", 30 }, { "G#", 32 }, { "A#", 34 },
    { "C", 24 },  { "D", 26 },  { "E", 28 },  { "F", 29 },  { "G", 31 },  { "A", 33 },  { "B", 35 },
};

bool isNumberCharacter (juce::juce_wchar c) noexcept
{
    return c == '+' || c == '-' || (c >= '0' && c <= '9');
}

bool holdsOnlyNumberCharacters (juce::String::CharPointerType p) noexcept
{
    for (; ! p.isEmpty(); ++p)
        if (! isNumberCharacter (*p))
            return false;
    return true;
}

// The leading integer as atoi reads it (optional sign, decimal digits, 0 when
// there is none), saturated rather than overflowing on absurdly long digit runs.
long long leadingInteger (juce::String::CharPointerType p) noexcept
{
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }

    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = std::min (value * 10 + (*p - '0'), 1000000000LL);
    return negative ? -value : value;
}

float clampToNote (long long value) noexcept
{
    return static_cast<float> (std::clamp (value, 0LL, 127LL));
}
} // namespace

juce::String KlavorinV2AudioProcessor::midiNoteName (float value)
{
    // Halves go to the even neighbour (the default rounding mode); clamping first
    // keeps huge and infinite values in range, and NaN names the lowest note.
    int note = 0;
    if (! std::isnan (value))
        note = static_cast<int> (std::nearbyint (std::clamp (value, -1.0f, 128.0f)));
    note = juce::jlimit (0, 127, note);

    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

float KlavorinV2AudioProcessor::midiNoteFromName (const juce::String& text)
{
    const auto t = text.trim().toUpperCase();
    const auto v = leadingInteger (t.getCharPointer());

    if (holdsOnlyNumberCharacters (t.getCharPointer()))
        return clampToNote (v);

    for (const auto& name : names)
    {
        if (! t.startsWith (name.text))
            continue;

        const auto rest = t.substring (static_cast<int> (std::strlen (name.text)));
        if (rest.isNotEmpty() && holdsOnlyNumberCharacters (rest.getCharPointer()))
            return clampToNote (name.baseValue + 12 * leadingInteger (rest.getCharPointer()));
    }

    return clampToNote (v);
}
