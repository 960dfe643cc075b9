#pragma once

#include <JuceHeader.h>

#include <array>
#include <string>

// The per-sound host parameters, in the order the host sees them. Every row names
// the field of DSP::DrumParameters that it drives; the layout, the per-sound caches
// and the tests all read this one list.
namespace HostParameters
{

enum class Kind
{
    floatValue,
    boolValue,
    intValue
};

// How the editors show and read a parameter's value; ParameterDisplay formats by it.
// The numbers are fixed: ParameterDisplay::Kind is this enumeration.
enum class DisplayUnit
{
    plain = 0,          // a plain number, or the control's own text
    time = 1,           // seconds, shown in ms or s
    frequency = 2,      // hertz, shown in Hz or kHz
    bankShift = 3,      // a resonator bank's shift in hertz
    decibels = 4,
    gain = 5,           // a linear gain, shown in decibels
    semitones = 6,
    stutterLength = 7   // normalised 0 to 1, shown as 6 to 60 ms
};

struct Definition
{
    std::string id;         // without the sound prefix, e.g. "metalCombLevel7"
    std::string label;      // without the sound prefix, e.g. "Metal Comb 7"
    Kind kind;
    float minimum;
    float maximum;
    float interval;
    float skew;
    float defaultValue;     // bool: 0 or 1
    DisplayUnit unit;
    int fieldIndex;         // row of DSP::drumParameterFields
};

static constexpr int numSounds = 12;
static constexpr int perSound = 109;
static constexpr int total = numSounds * perSound;

// The 109 rows of one sound, in registration order.
const std::array<Definition, perSound>& definitions();

// "s01_" … "s12_" and "S01 " … "S12 " for sound index 0 … 11.
juce::String idPrefix (int soundIndex);
juce::String namePrefix (int soundIndex);

// The full host id of a row for one sound, e.g. "s03_filterCutoff".
juce::String parameterId (int soundIndex, const Definition& definition);

// The full host id of the parameter the layout registers at this index (0 to total - 1):
// the very string it gives the parameter, so that comparing the two costs no walk
// through their characters. Empty for any other index.
const juce::String& registeredId (int parameterIndex);

} // namespace HostParameters
