/*
 * Expands a compact table of parameter families into one sound's definitions, then repeats those
 * for each sound to form the plugin's parameter layout. The expanded definitions and the full ids
 * and names are each built on first use and kept for the life of the process. Everything rests on
 * one order, sound by sound and then table order: a parameter's index is its sound times the
 * definitions per sound, plus its place among them. The name lists, the id lookup by index and the
 * layout all count that way, so none of them can change order alone.
 */
#include "processor/HostParameters.h"
#include "processor/PluginProcessor.h"

#include "dsp/DrumParameterFields.h"
#include "sequencer/StateIdentifiers.h"

#include <vector>


namespace HostParameters
{
namespace
{
// One row of the registration table. A numbered family expands into `count`
// parameters, its number appended to the id and placed between the two label
// pieces. Families marked `loopsWithNext` are expanded together, one pass per
// number, so that their members interleave (the three resonator banks).
struct Family
{
    // Also the key for finding the record field, once any number has been appended.
    const char* id;
    const char* labelBefore;
    const char* labelAfter;
    Kind kind;
    // All in the parameter's own units, the default included. An interval of 0 leaves the value
    // continuous. A skew below 1 gives more of the travel to low values: with 0 to 10 and skew
    // 0.3, the midpoint is about 0.99 rather than 5.
    float minimum, maximum, interval, skew, defaultValue;
    DisplayUnit unit;
    // Zero means one parameter without a number; a count of 12 gives numbers 1 to 12. The members
    // of a family share one range and default, which is why "metalAllpass1" and "metalAllpass2",
    // with defaults 0.45 and 0.65, are two rows of their own.
    int count = 0;
    // Set on each row of a group except its last, which ends the chain by leaving it unset.
    bool loopsWithNext = false;
    // Takes the default from the resonator tuning table by number, ignoring `defaultValue`. It
    // belongs only on rows with a count, because the lookup needs a number of at least 1.
    bool defaultFromCombTuning = false;
};

constexpr auto F = Kind::floatValue;
constexpr auto B = Kind::boolValue;
constexpr auto I = Kind::intValue;
using U = DisplayUnit;

// Row order is registration order, so inserting or moving a row shifts the index of every
// parameter after it, in this sound and in all later ones.
constexpr Family families[] = {
    { "sourceMix",             "Osc/Noise",                    "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "oscPitch",              "Pitch",                        "", F,    0.0f,   127.0f,   0.0f,     1.0f,     60.0f, U::plain },
    { "velOsc",                "Vel->Osc",                     "", F,   -1.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "velDecay",              "Vel->Decay",                   "", F,   -1.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "oscDecay",              "Decay",                        "", F,    0.0f,    10.0f,   0.001f,   0.3f,      0.5f, U::time },
    { "oscShape",              "Shape",                        "", F, -100.0f,   100.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "oscWaveform",           "Waveform",                     "", F,    0.0f,     5.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "xModAmount",            "FM",                           "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "cymbalStrike",          "Metal Mix",                    "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "cymbalDecay",           "Metal Decay",                  "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "cymbalSize",            "Metal Size",                   "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "cymbalBrightness",      "Metal Brightness",             "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "cymbalWash",            "Metal Wash",                   "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "metalDispBypass",       "Metal Dispersion Bypass",      "", B,    0.0f,     1.0f,   1.0f,     1.0f,      1.0f, U::plain },
    { "metalDispMix",          "Disperser Dry/Wet",            "", F,    0.0f,     1.0f,   0.01f,    1.0f,      1.0f, U::plain },
    { "metalDispDelay",        "Metal Dispersion Delay",       "", F,    0.0f,     0.02f,  0.00001f, 1.0f,    0.004f, U::time },
    { "metalVibratoDepth",     "Metal Vibrato Depth",          "", F,    0.0f,     1.0f,   0.001f,   1.0f,      0.0f, U::plain },
    { "metalVibratoSpeed",     "Metal Vibrato Noise Cutoff",   "", F,    0.1f,    50.0f,   0.01f,    1.0f,      2.0f, U::frequency },
    { "metalVibratoSmoothing", "Metal Vibrato Smoothing",      "", F,    0.0f,     1.0f,   0.001f,   1.0f,      0.5f, U::plain },
    { "metalAllpassDelay",     "Metal Allpass Nudge",          "", F,    0.0f,     1.0f,   0.001f,   1.0f,      0.7f, U::plain },
    { "metalAllpass1",         "Metal Allpass 1",              "", F,   -0.98f,    0.98f,  0.001f,   1.0f,     0.45f, U::plain },
    { "metalAllpass2",         "Metal Allpass 2",              "", F,   -0.98f,    0.98f,  0.001f,   1.0f,     0.65f, U::plain },
    { "metalPhaseDistortion",  "Metal Phase Distortion",       "", F,    0.0f,     1.0f,   0.001f,   1.0f,      0.0f, U::plain },
    { "metalFeedbackDb",       "Metal Feedback",               "", F,  -60.0f,    -0.1f,   0.01f,    1.0f,     -6.0f, U::decibels },
    { "metalCombBypass",       "Metal Comb Bank Bypass",       "", B,    0.0f,     1.0f,   1.0f,     1.0f,      1.0f, U::plain },
    { "metalCombMix",          "Resonators Dry/Wet",           "", F,    0.0f,     1.0f,   0.01f,    1.0f,      1.0f, U::plain },
    { "metalDispFeedback",     "Metal Disp Feedback",          "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "metalAllpass",          "Metal Allpass",                "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "metalDrive",            "Metal Drive",                  "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "metalCombFeedback",     "Metal Comb Feedback",          "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "metalDamping",          "Metal Damping",                "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "metalSpread",           "Metal Spread",                 "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.5f, U::plain },
    { "metalCombLevel",        "Metal Comb ",                  "", F,    0.0f,     1.0f,   0.01f,    1.0f,      1.0f, U::plain,         12 },
    { "metalCombFrequency",    "Metal Comb Frequency ",        "", F,   10.0f, 18000.0f,   0.0f,     0.35f,     0.0f, U::frequency,     12, false, true },
    { "metalCombFeedbackTrim", "Metal Comb Feedback ",         "", F,    0.0f,     0.995f, 0.0f,     1.0f,      0.8f, U::plain,         12 },
    { "metalBankShift",        "Metal Bank Shift ",            "", F, -1200.0f, 1200.0f,   0.01f,    1.0f,      0.0f, U::bankShift,     3 },
    { "metalBankHighpassCutoff", "Metal Bank ", " High-pass Cutoff", F, 20.0f, 18000.0f,   1.0f,     0.35f,   120.0f, U::frequency,     3, true },
    { "metalBankLevel",        "Metal Bank ",            " Level", F,    0.0f,     1.0f,   0.001f,   1.0f,      1.0f, U::gain,          3, true },
    { "metalBankPan",          "Metal Bank ",              " Pan", F,   -1.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain,         3 },
    { "noiseAttack",           "N. Attack",                    "", F,    0.0f,    10.0f,   0.001f,   0.3f,      0.0f, U::time },
    { "noiseDecay",            "N. Decay",                     "", F,    0.0f,    10.0f,   0.001f,   0.3f,      0.2f, U::time },
    { "noiseShape",            "N. Shape",                     "", F, -100.0f,   100.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "noiseFilterCutoff",     "N. Color",                     "", F,   20.0f, 20000.0f,   1.0f,     0.3f,   8000.0f, U::frequency },
    { "filterEnvAmount",       "F. Env",                       "", F,   -1.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "noiseStereo",           "N. Stereo",                    "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "pitchEnvAmount",        "P. Env Amt",                   "", F, -240.0f,   240.0f,   0.01f,    1.0f,      0.0f, U::semitones },
    { "pitchEnvAttack",        "P. Env Att",                   "", F,    0.0f,    10.0f,   0.001f,   0.3f,      0.0f, U::time },
    { "pitchEnvDecay",         "P. Env Dec",                   "", F,    0.0f,    10.0f,   0.001f,   0.3f,      0.2f, U::time },
    { "pitchEnvShape",         "P. Env Shape",                 "", F, -100.0f,   100.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "pitchFollow",           "P. Follow",                    "", F,    0.0f,     4.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "stutterLength",         "Clapper Len",                  "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::stutterLength },
    { "stutterStrength",       "Clapper Amt",                  "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "filterCutoff",          "Filter Cutoff",                "", F,   20.0f, 20000.0f,   1.0f,     0.3f,  20000.0f, U::frequency },
    { "filterRes",             "Filter Res",                   "", F,    0.1f,    10.0f,   0.01f,    1.0f,    0.707f, U::plain },
    { "filterType",            "Filter Type",                  "", F,    0.0f,     3.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "distDrive",             "Drive",                        "", F,    0.0f,    24.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "eqFreq",                "EQ Freq",                      "", F,   20.0f, 20000.0f,   1.0f,     0.3f,   1000.0f, U::frequency },
    { "eqGain",                "EQ Gain",                      "", F,  -30.0f,    30.0f,   0.01f,    1.0f,      0.0f, U::decibels },
    { "eqQ",                   "EQ Q",                         "", F,    0.1f,    10.0f,   0.01f,    1.0f,      1.0f, U::plain },
    { "masterVol",             "Volume",                       "", F,    0.0f,     1.0f,   0.01f,    1.0f,      0.8f, U::gain },
    { "pan",                   "Pan",                          "", F,   -1.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "outputBus",             "Output",                       "", I,    1.0f,    12.0f,   1.0f,     1.0f,      1.0f, U::plain },
    { "chokeGroup",            "Choke",                        "", I,    0.0f,     2.0f,   1.0f,     1.0f,      0.0f, U::plain },
    { "velVol",                "Vel->Vol",                     "", F,    0.0f,     1.0f,   0.01f,    1.0f,      1.0f, U::plain },
    { "velCut",                "Vel->Cut",                     "", F,   -1.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "velPitch",              "Vel->Pitch",                   "", F,   -1.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "velNoise",              "Vel->Noise",                   "", F,   -1.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
    { "velAttack",             "Vel->Attack",                  "", F,   -1.0f,     1.0f,   0.01f,    1.0f,      0.0f, U::plain },
};

// Adds up each row's own count, with 0 standing for one parameter. Interleaving changes the order
// but not the sum: the three bank rows that loop together still add 3 + 3 + 3 = 9.
constexpr int expandedCount()
{
    int n = 0;
    for (const auto& family : families)
        n += family.count > 0 ? family.count : 1;
    return n;
}

// The result array has exactly this many slots and is filled without a bounds check. A row too
// many would write past its end and a row too few would leave blank definitions, so a change to
// the table must come with a change to `perSound`.
static_assert (expandedCount() == perSound, "the table must expand to one sound's parameters");

// Turns one row into one definition; number 0 means unnumbered. "metalBankLevel" with number 2
// becomes the id "metalBankLevel2" and the label "Metal Bank 2 Level", the number going to the end
// of the id but between the two pieces of the label.
Definition makeDefinition (const Family& family, int number)
{
    Definition definition;
    definition.id = family.id;
    definition.label = family.labelBefore;
    if (number > 0)
    {
        definition.id += std::to_string (number);
        definition.label += std::to_string (number);
    }
    definition.label += family.labelAfter;
    definition.kind = family.kind;
    definition.minimum = family.minimum;
    definition.maximum = family.maximum;
    definition.interval = family.interval;
    definition.skew = family.skew;
    // Numbers start at 1 and the tuning table at 0, so "metalCombFrequency3" takes entry 2. Number
    // 0 would wrap round to a huge index. The 0.0 in that family's row is never used as a default.
    definition.defaultValue = family.defaultFromCombTuning
                            ? DSP::metalResonatorDefaultFrequencies[static_cast<size_t> (number - 1)]
                            : family.defaultValue;
    definition.unit = family.unit;
    // Looked up only now because the field belongs to the finished id, number included. A negative
    // result trips the assertion in debug builds only; a release build carries it on in the
    // definition.
    definition.fieldIndex = DSP::drumParameterFieldIndex (definition.id);

    // Every row drives a record field; the tests hold the table to that.
    jassert (definition.fieldIndex >= 0);
    return definition;
}

// Walks the table group by group, a group being either one row or a run of rows that loop
// together, and appends its definitions in registration order.
std::array<Definition, perSound> buildDefinitions()
{
    std::array<Definition, perSound> result;
    size_t next = 0;
    constexpr size_t numFamilies = sizeof (families) / sizeof (families[0]);

    for (size_t first = 0; first < numFamilies;)
    {
        auto last = first;
        // Moves on while the current row is marked, so the first unmarked row is still part of the
        // group: the high-pass cutoff and level rows are marked, the pan row is not, and all three
        // are taken. The bound stops a mark on the table's final row from running past the end.
        while (families[last].loopsWithNext && last + 1 < numFamilies)
            ++last;

        // The first row's count serves the whole group, so rows that loop together must have equal
        // counts. With unequal ones the number of definitions written here would differ from the
        // sum that the static assertion checks.
        const int count = families[first].count;
        if (count == 0)
        {
            result[next++] = makeDefinition (families[first], 0);
        }
        else
        {
            // The number is the outer loop, which gives cutoff 1, level 1, pan 1, cutoff 2 and so
            // on. A family on its own simply runs through its numbers, so all twelve comb levels
            // come before the first comb frequency.
            for (int n = 1; n <= count; ++n)
                for (auto f = first; f <= last; ++f)
                    result[next++] = makeDefinition (families[f], n);
        }

        first = last + 1;
    }

    return result;
}
} // namespace

const std::array<Definition, perSound>& definitions()
{
    // Built by the first caller, with the language making simultaneous first calls wait. The
    // returned reference stays valid afterwards.
    static const auto table = buildDefinitions();
    return table;
}

juce::String idPrefix (int soundIndex)
{
    return StateIds::soundIdPrefix (soundIndex);
}

// Counts sounds from 1 and pads to two digits: index 0 gives "S01 " and index 9 gives "S10 ". The
// space at the end separates it from the label.
juce::String namePrefix (int soundIndex)
{
    return "S" + juce::String (soundIndex + 1).paddedLeft ('0', 2) + " ";
}

// Builds a new string on each call. `registeredId` returns the same text from the stored list when
// the parameter's index is known.
juce::String parameterId (int soundIndex, const Definition& definition)
{
    return idPrefix (soundIndex) + juce::String (definition.id);
}

} // namespace HostParameters

namespace
{
// The full ids and names of every host parameter in registration order, built once a
// process: each instance registers the same ones, and a copied juce::String costs a
// reference count where a built one costs its allocations.
struct RegisteredNames
{
    // Parallel lists: the same index in both is the same parameter.
    std::vector<juce::String> ids, names;
};

const RegisteredNames& registeredNames()
{
    static const RegisteredNames table = []
    {
        RegisteredNames result;
        result.ids.reserve (HostParameters::total);
        result.names.reserve (HostParameters::total);

        // Must nest as `createParameterLayout` does, sounds outside and definitions inside, since
        // that function picks its ids and names by running index.
        for (int sound = 0; sound < HostParameters::numSounds; ++sound)
        {
            const auto ids = HostParameters::idPrefix (sound);
            const auto names = HostParameters::namePrefix (sound);

            for (const auto& definition : HostParameters::definitions())
            {
                result.ids.push_back (ids + juce::String (definition.id));
                result.names.push_back (names + juce::String (definition.label));
            }
        }
        return result;
    }();
    return table;
}
} // namespace

// The index is the place in registration order. One outside the list, negative included, gives an
// empty string; that string is static too, so the reference is valid in either case.
const juce::String& HostParameters::registeredId (int parameterIndex)
{
    static const juce::String none;
    const auto& ids = registeredNames().ids;
    return parameterIndex >= 0 && parameterIndex < (int) ids.size() ? ids[(size_t) parameterIndex] : none;
}

juce::AudioProcessorValueTreeState::ParameterLayout KlavorinV2AudioProcessor::createParameterLayout()
{
    // Handed to the layout in one range: its single-parameter add grows its list by one
    // each time, moving every parameter registered so far.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.reserve (HostParameters::total);
    const auto& registered = registeredNames();

    for (int sound = 0; sound < HostParameters::numSounds; ++sound)
    {
        for (const auto& definition : HostParameters::definitions())
        {
            // The size before the push is the index of the parameter about to be added. This holds
            // only while each case below pushes exactly one parameter; a kind that pushed none
            // would leave every later parameter with the id and name of the one before it.
            const auto index = parameters.size();
            const juce::ParameterID id { registered.ids[index], 0 };
            const auto& name = registered.names[index];

            switch (definition.kind)
            {
                case HostParameters::Kind::floatValue:
                    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
                        id, name, juce::NormalisableRange<float> (definition.minimum, definition.maximum, definition.interval, definition.skew),
                        definition.defaultValue));
                    break;
                case HostParameters::Kind::boolValue:
                    // The table keeps switches as floats, so 0.5 and above means on; both bypass
                    // rows hold 1.0 and start on.
                    parameters.push_back (std::make_unique<juce::AudioParameterBool> (id, name, definition.defaultValue >= 0.5f));
                    break;
                case HostParameters::Kind::intValue:
                    // Interval and skew play no part for this kind. The casts drop any fraction,
                    // so integer rows need whole limits and defaults, as in 1 to 12 for the
                    // output.
                    parameters.push_back (std::make_unique<juce::AudioParameterInt> (
                        id, name, static_cast<int> (definition.minimum), static_cast<int> (definition.maximum),
                        static_cast<int> (definition.defaultValue)));
                    break;
            }
        }
    }

    // The layout moves the pointers out of the range and owns the parameters from here on; the
    // vector is left with empty pointers.
    return { parameters.begin(), parameters.end() };
}
