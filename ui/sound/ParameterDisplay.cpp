/*
 * Turns parameter values into readout text and typed text back into values. Two classifications
 * steer this: kind looks the id up in the host parameter table, and relativeForm asks the lock's
 * law first and falls back on kind. The absolute writer and parser switch on kind, the relative
 * pair on relativeForm, so a change to how a unit is written needs the matching change in its
 * parser. Both parsers finish in store, which turns away values that are not finite. The only
 * state is the unit table, built on first use.
 */
#include "ui/sound/ParameterDisplay.h"

#include "sequencer/SequencerState.h"
#include "sequencer/StateValues.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string_view>

namespace ParameterDisplay
{
namespace
{
// How a relative lock's amount is written and read: the lock's law decides where it
// scales or moves in a unit of its own (ratios, octaves, semitones, decibels); where it
// adds in the parameter's own unit, the parameter's display unit decides.
enum class RelativeForm
{
    plain,
    ratio,
    octaves,
    semitones,
    linear,
    decibels,
    time,
    stutterTime,
    frequency
};

// An id without a lock table row counts as Law::sum, so its display unit alone decides the form.
RelativeForm relativeForm (const juce::String& id)
{
    using Law = SequencerState::RelativeLockLaw;
    // The view borrows the id's own bytes, so it is valid only while id lives.
    const auto lock = SequencerState::findSequencerLockParameter (std::string_view (id.toRawUTF8(), id.getNumBytesAsUTF8()));
    const auto law = lock >= 0 ? SequencerState::sequencerLockParameterTable[(size_t) lock].law : Law::sum;

    switch (law)
    {
        case Law::ratio:      return RelativeForm::ratio;
        case Law::octave:
        case Law::combOctave: return RelativeForm::octaves;
        case Law::pitch:      return RelativeForm::semitones;
        case Law::gain:
        case Law::level:      return RelativeForm::decibels;
        case Law::sum:
        case Law::pan:        break;
    }

    switch (kind (id))
    {
        case Kind::semitones:     return RelativeForm::semitones;
        // A gain whose lock adds is offset in linear gain, not in decibels, which is why
        // parseRelative refuses "db" for this form.
        case Kind::gain:          return RelativeForm::linear;
        case Kind::decibels:      return RelativeForm::decibels;
        case Kind::time:          return RelativeForm::time;
        case Kind::stutterLength: return RelativeForm::stutterTime;
        case Kind::frequency:
        case Kind::bankShift:     return RelativeForm::frequency;
        case Kind::plain:         break;
    }
    return RelativeForm::plain;
}

// juce::String (double, n) rounds through iostreams, so 0.125 would come out as 0.12:
// round halves away from zero first, then print the already-rounded number.
juce::String withDecimals (double value, int decimals)
{
    decimals = juce::jlimit (0, 15, decimals);
    // The longest finite double has 309 digits before the point; with sign, point and 15 decimals
    // that still fits.
    std::array<char, 512> buffer {};

    if (std::isfinite (value))
    {
        // With 2 decimals, 0.125 scales to 12.5, rounds to 13 and prints as "0.13".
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
    // Negative numbers bring their own minus sign, so only the plus is added; zero counts as
    // positive.
    return amount >= 0.0 ? "+" : "";
}

// The parsers take a NaN from here to mean that no number could be read.
double leadingNumber (const juce::String& text)
{
    return StateValues::parseNumber (text);
}

juce::String normalisedText (const juce::String& text)
{
    return text.trim().toLowerCase();
}

// The only place where the parsers write their result, so each failing path leaves the caller's
// value as it was.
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
    // Built once, on the first call. emplace keeps the first row if an id occurs twice.
    static const auto units = []
    {
        std::map<juce::String, Kind> byId;
        for (const auto& definition : HostParameters::definitions())
            byId.emplace (juce::String (definition.id), definition.unit);
        return byId;
    }();

    const auto found = units.find (id);
    return found != units.end() ? found->second : Kind::plain;
}

juce::String compact (double value, int decimals)
{
    decimals = juce::jlimit (0, 15, decimals);

    // Small values are written as 0 so that no "-0" appears.
    if (std::abs (value) < 0.5 * std::pow (10.0, -decimals))
        value = 0.0;

    auto text = withDecimals (value, decimals);

    // Zeros are cut only behind a point, so "100" stays whole while "1.50" becomes "1.5" and
    // "2.00" becomes "2".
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
    // The magnitude picks the unit, so negative lock amounts switch at the same place: 0.0125
    // gives "12.5 ms", -1.25 gives "-1.25 s".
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
        // The normalised length spans 6 to 60 ms: 0.5 gives 0.033 s, shown as "33 ms".
        // parseAbsolute inverts the same two constants.
        case Kind::stutterLength: return time (0.006 + 0.054 * value);
        case Kind::frequency:
        case Kind::bankShift:     return frequency (value);
        case Kind::decibels:      return compact (value, 2) + " dB";
        case Kind::semitones:     return compact (value, 2) + " st";
        case Kind::gain:
        {
            // Zero has no finite logarithm, so silence gets its own text, which parseAbsolute
            // reads back as gain 0.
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

    switch (relativeForm (id))
    {
        // A ratio multiplies, so it carries an "x" instead of a sign.
        case RelativeForm::ratio:       return "x" + withDecimals (amount, 2);
        case RelativeForm::octaves:     return sign + withDecimals (amount, 2) + " oct";
        case RelativeForm::semitones:   return sign + compact (amount, 2) + " st";
        case RelativeForm::linear:      return sign + compact (amount, 2) + " lin";
        case RelativeForm::decibels:    return sign + compact (amount, 2) + " dB";
        case RelativeForm::time:        return sign + time (amount);
        // An amount is a difference, so the 6 ms base of the absolute length is left out: 0.5
        // gives "+27 ms".
        case RelativeForm::stutterTime: return sign + time (amount * 0.054);
        case RelativeForm::frequency:   return sign + frequency (amount);
        case RelativeForm::plain:       break;
    }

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
        // Tested before the number is read, because these texts mean gain 0 and store would refuse
        // an infinity.
        if (t.startsWith ("-inf") || t == "off")
            return store (0.0, result);

        const auto d = leadingNumber (t);
        if (std::isnan (d))
            return false;
        // Decibels become linear gain: -6 gives about 0.501, and -1000 or less gives exactly 0.
        return store (d > -1000.0 ? std::pow (10.0, d * 0.05) : 0.0, result);
    }

    auto v = leadingNumber (t);
    if (std::isnan (v))
        return false;

    // "ms" also ends in "s", so milliseconds have to be recognised before seconds are.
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
            // "33 ms", "33" and "0.033 s" all give 0.5. Lengths outside 6 to 60 ms land outside 0
            // to 1; nothing is clamped here.
            v = ((seconds ? v : v / 1000.0) - 0.006) / 0.054;
            break;
        }

        case Kind::frequency:
        case Kind::bankShift:
            if (t.contains ("khz"))
                v *= 1000.0;
            break;

        // These numbers are already in the parameter's unit; gain and plain have returned above.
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
    const auto form = relativeForm (id);

    // A decibel step has no fixed linear size, as it depends on the gain it starts from, so it
    // cannot become an amount to add.
    if (form == RelativeForm::linear && t.contains ("db"))
        return false;

    auto v = leadingNumber (t);
    if (std::isnan (v))
        return false;

    switch (form)
    {
        case RelativeForm::time:
            if (t.contains ("ms"))
                v /= 1000.0;
            break;

        // Here a bare number is the normalised amount, unlike in parseAbsolute: "0.5", "27 ms" and
        // "0.027 s" all give 0.5.
        case RelativeForm::stutterTime:
            if (t.contains ("ms"))
                v = (v / 1000.0) / 0.054;
            else if (t.endsWithChar ('s'))
                v /= 0.054;
            break;

        case RelativeForm::frequency:
            if (t.contains ("khz"))
                v *= 1000.0;
            break;

        case RelativeForm::plain:
        case RelativeForm::ratio:
        case RelativeForm::octaves:
        case RelativeForm::semitones:
        case RelativeForm::linear:
        case RelativeForm::decibels:
            break;
    }

    return store (v, result);
}
} // namespace ParameterDisplay
