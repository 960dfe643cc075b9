#pragma once

#include <JuceHeader.h>

#include "processor/HostParameters.h"

// Value texts of the sound parameters for the panel's readouts and the lock inspector,
// and the reading back of typed values. Every function takes the parameter id without
// its sound prefix and a number in the parameter's own unit (seconds, hertz, decibels,
// linear gain, semitones; the normalised value for the stutter length).
namespace ParameterDisplay
{
// The display unit of the host parameter table's row; plain for an id it has no row for.
using Kind = HostParameters::DisplayUnit;

Kind kind (const juce::String& parameterId);

// Empty for plain parameters: they show their own text.
juce::String absolute (const juce::String& parameterId, double value);

// The amount of a relative lock, signed, in the unit that lock applies.
juce::String relative (const juce::String& parameterId, double amount);

// Both return false and leave the result untouched when the text is not theirs to read:
// every plain parameter, a decibel text for the linear level amount, and any text whose
// value is not a finite number ("nan", "inf", an overflowing exponent), which no caller
// could clamp into a range.
bool parseAbsolute (const juce::String& parameterId, const juce::String& text, double& result);
bool parseRelative (const juce::String& parameterId, const juce::String& text, double& result);

// Fixed decimals, halves rounded away from zero, trailing zeros and point dropped.
juce::String compact (double value, int decimals);

juce::String time (double seconds);
juce::String frequency (double hertz);
} // namespace ParameterDisplay
