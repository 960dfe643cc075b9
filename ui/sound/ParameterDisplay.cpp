#include "ui/sound/ParameterDisplay.h"

#include "sequencer/StateValues.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace ParameterDisplay
{
namespace
{
bool isOneOf (const juce::String& id, std::initializer_list<const char*> ids)
{
    for (auto* candidate : ids)
        if (id == candidate)
            return true;
    return false;
}

bool startsWithOneOf (const juce::String& id, std::initializer_list<const char*> prefixes)
{
    for (auto* prefix : prefixes)
        if (id.startsWith (prefix))
            return true;
    return false;
}

// juce::String (double, n) rounds through iostreams, so 0.125 would come out as 0.12:
// round halves away from zero first, then print the already-rounded number.
juce::String withDecimals (double value, int decimals)
{
    decimals = juce::jlimit (0, 15, decimals);
    std::array<char, 512> buffer {};

    if (std::isfinite (value))
    {
        const double scale = std::pow (10.0, decimals);
        const double scaled = value * scale;

        // Beyond 2^52 a double has no fraction left to round.
        if (std::abs (scaled) < 4503599627370496.0)
            value = std::copysign (std::round (scaled) / scale, value);

        std::snprintf (buffer.data(), buffer.size(), "%.*f", decimals, value);
        return juce::String (buffer.data());
    }

    if (std::isnan (value))
        return "nan";
    return value < 0.0 ? "-inf" : "inf";
}

juce::String signText (double amount)
{
    return amount >= 0.0 ? "+" : "";
}

double leadingNumber (const juce::String& text)
{
    return StateValues::parseNumber (text);
}

juce::String normalisedText (const juce::String& text)
{
    return text.trim().toLowerCase();
}

bool store (double value, double& result)
{
    if (! std::isfinite (value))
        return false;
    result = value;
    return true;
}
} // namespace

Kind kind (const juce::String& id)
{
    if (isOneOf (id, { "oscDecay", "noiseAttack", "noiseDecay", "pitchEnvAttack", "pitchEnvDecay", "metalDispDelay" }))
        return Kind::time;
    if (id == "stutterLength")
        return Kind::stutterLength;
    if (isOneOf (id, { "noiseFilterCutoff", "filterCutoff", "eqFreq", "metalVibratoSpeed" })
        || startsWithOneOf (id, { "metalCombFrequency", "metalBankHighpassCutoff" }))
        return Kind::frequency;
    if (id.startsWith ("metalBankShift"))
        return Kind::bankShift;
    if (isOneOf (id, { "eqGain", "metalFeedbackDb" }))
        return Kind::decibels;
    if (id == "masterVol" || id.startsWith ("metalBankLevel"))
        return Kind::gain;
    if (id == "pitchEnvAmount")
        return Kind::semitones;
    return Kind::plain;
}

juce::String compact (double value, int decimals)
{
    decimals = juce::jlimit (0, 15, decimals);

    // Small values are written as 0 so that no "-0" appears.
    if (std::abs (value) < 0.5 * std::pow (10.0, -decimals))
        value = 0.0;

    auto text = withDecimals (value, decimals);

    if (text.containsChar ('.'))
    {
        text = text.trimCharactersAtEnd ("0");
        if (text.endsWithChar ('.'))
            text = text.dropLastCharacters (1);
    }

    return text;
}

juce::String time (double seconds)
{
    if (std::abs (seconds) < 1.0)
        return compact (seconds * 1000.0, 2) + " ms";
    return compact (seconds, 3) + " s";
}

juce::String frequency (double hertz)
{
    if (std::abs (hertz) >= 1000.0)
        return compact (hertz / 1000.0, 3) + " kHz";
    return compact (hertz, 2) + " Hz";
}

juce::String absolute (const juce::String& id, double value)
{
    switch (kind (id))
    {
        case Kind::plain:         return {};
        case Kind::time:          return time (value);
        case Kind::stutterLength: return time (0.006 + 0.054 * value);
        case Kind::frequency:
        case Kind::bankShift:     return frequency (value);
        case Kind::decibels:      return compact (value, 2) + " dB";
        case Kind::semitones:     return compact (value, 2) + " st";
        case Kind::gain:
        {
            if (value <= 0.0)
                return "-inf dB";
            auto decibels = 20.0 * std::log10 (value);
            if (decibels < -100.0)
                decibels = -100.0;
            return withDecimals (decibels, 1) + " dB";
        }
    }

    return {};
}

juce::String relative (const juce::String& id, double amount)
{
    const auto sign = signText (amount);

    if (isOneOf (id, { "oscDecay", "noiseAttack", "noiseDecay", "pitchEnvAttack", "pitchEnvDecay" }))
        return "x" + withDecimals (amount, 2);

    if (isOneOf (id, { "noiseFilterCutoff", "filterCutoff", "eqFreq" })
        || startsWithOneOf (id, { "metalBankHighpassCutoff", "metalCombFrequency" }))
        return sign + withDecimals (amount, 2) + " oct";

    if (isOneOf (id, { "oscPitch", "pitchEnvAmount" }))
        return sign + compact (amount, 2) + " st";

    if (id == "masterVol")
        return sign + compact (amount, 2) + " lin";

    if (isOneOf (id, { "eqGain", "metalFeedbackDb" }) || id.startsWith ("metalBankLevel"))
        return sign + compact (amount, 2) + " dB";

    if (id == "metalDispDelay")
        return sign + time (amount);

    if (id == "stutterLength")
        return sign + time (amount * 0.054);

    if (id == "metalVibratoSpeed" || id.startsWith ("metalBankShift"))
        return sign + frequency (amount);

    return sign + withDecimals (amount, 2);
}

bool parseAbsolute (const juce::String& id, const juce::String& text, double& result)
{
    const auto k = kind (id);
    if (k == Kind::plain)
        return false;

    const auto t = normalisedText (text);

    if (k == Kind::gain)
    {
        if (t.startsWith ("-inf") || t == "off")
            return store (0.0, result);

        const auto d = leadingNumber (t);
        if (std::isnan (d))
            return false;
        return store (d > -1000.0 ? std::pow (10.0, d * 0.05) : 0.0, result);
    }

    auto v = leadingNumber (t);
    if (std::isnan (v))
        return false;

    const bool millis = t.contains ("ms");

    switch (k)
    {
        case Kind::time:
            if (millis)
                v /= 1000.0;
            break;

        case Kind::stutterLength:
        {
            // A bare number is milliseconds: the range is only 6 to 60 ms.
            const bool seconds = t.endsWithChar ('s') && ! millis;
            v = ((seconds ? v : v / 1000.0) - 0.006) / 0.054;
            break;
        }

        case Kind::frequency:
        case Kind::bankShift:
            if (t.contains ("khz"))
                v *= 1000.0;
            break;

        case Kind::decibels:
        case Kind::semitones:
        case Kind::gain:
        case Kind::plain:
            break;
    }

    return store (v, result);
}

bool parseRelative (const juce::String& id, const juce::String& text, double& result)
{
    // The ratio texts are written "x1.50"; any run of leading x's is dropped.
    const auto t = normalisedText (text).trimCharactersAtStart ("x");

    if (id == "masterVol" && t.contains ("db"))
        return false;

    auto v = leadingNumber (t);
    if (std::isnan (v))
        return false;

    if (id == "metalDispDelay")
    {
        if (t.contains ("ms"))
            v /= 1000.0;
    }
    else if (id == "stutterLength")
    {
        if (t.contains ("ms"))
            v = (v / 1000.0) / 0.054;
        else if (t.endsWithChar ('s'))
            v /= 0.054;
    }
    else if (id == "metalVibratoSpeed" || id.startsWith ("metalBankShift"))
    {
        if (t.contains ("khz"))
            v *= 1000.0;
    }

    return store (v, result);
}
} // namespace ParameterDisplay
