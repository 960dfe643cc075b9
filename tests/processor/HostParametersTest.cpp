/*
 * Pins the plugin's host parameter list to fixed expectations: order, ids, names, ranges, defaults
 * and displayed text. The layout tests share one processor that lives for the whole suite, so a
 * value set in one test is still there in the next; the tests that read current values therefore
 * call resetToLayoutDefaults() first. The list is 12 sounds of 109 parameters, and a parameter's
 * index is its zero-based sound times 109 plus its place in the sound. The two table tests at the
 * end need no processor: they hold the host definitions against the fields and defaults of the DSP
 * record.
 */
#include <gtest/gtest.h>

#include "dsp/DrumParameterFields.h"
#include "processor/HostParameters.h"
#include "processor/PluginProcessor.h"

#include <set>

namespace
{
// The processor is static because googletest builds a new fixture object for each test; a plain
// member would be constructed again every time.
struct ProcessorFixture : ::testing::Test
{
    static void SetUpTestSuite() { processor = new KlavorinV2AudioProcessor(); }
    // Setting the pointer back to null keeps it from dangling, and lets a repeated run of the
    // suite start with a new processor.
    static void TearDownTestSuite() { delete processor; processor = nullptr; }
    static KlavorinV2AudioProcessor* processor;

    // The constructor loads the factory kit; these tests look at the layout's own defaults.
    static void resetToLayoutDefaults()
    {
        // Both calls use the normalised 0 to 1 scale, so no conversion is needed. The notifying
        // setter matters: the value tree state updates the raw values that the tests read when it
        // hears as a listener that a parameter changed.
        for (auto* parameter : processor->getParameters())
            parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    static juce::RangedAudioParameter* at (int index)
    {
        // An index outside the list gives null, because juce::Array returns a default element
        // there, and so does a parameter without a range. Callers that dereference the result at
        // once must have checked the list's size before.
        return dynamic_cast<juce::RangedAudioParameter*> (processor->getParameters()[index]);
    }
};

KlavorinV2AudioProcessor* ProcessorFixture::processor = nullptr;

using HostParameterLayout = ProcessorFixture;

// Selects which JUCE parameter class a row must have. It is separate from HostParameters::Kind,
// which describes the definitions table.
enum class Kind { floating, boolean, integer };

// What the host should see for one parameter. The numbers are in plain units, not normalised ones.
struct Expected
{
    // Position in the whole list: sound 9's pan is 8 * 109 + 101 = 973, and the last entry is 11 *
    // 109 + 108 = 1307.
    int index;
    const char* id;
    const char* name;
    Kind kind;
    // An interval of 0 means the value moves without steps, and a skew of 1 means a linear range.
    // A skew below 1 gives the low end of the range more of the travel.
    float minimum, maximum, interval, skew, defaultValue;
};

// One row per kind of parameter: plain, continuous, skewed, fine-grained, switch,
// integer, the numbered families and the interleaved resonator banks.
const Expected expectedRows[] = {
    { 0,    "s01_sourceMix",             "S01 Osc/Noise",                       Kind::floating,  0.0f,    1.0f,    0.01f,    1.0f,   0.5f },
    { 1,    "s01_oscPitch",              "S01 Pitch",                           Kind::floating,  0.0f,  127.0f,    0.0f,     1.0f,  60.0f },
    { 4,    "s01_oscDecay",              "S01 Decay",                           Kind::floating,  0.0f,   10.0f,    0.001f,   0.3f,   0.5f },
    { 6,    "s01_oscWaveform",           "S01 Waveform",                        Kind::floating,  0.0f,    5.0f,    0.01f,    1.0f,   0.0f },
    { 13,   "s01_metalDispBypass",       "S01 Metal Dispersion Bypass",         Kind::boolean,   0.0f,    1.0f,    1.0f,     1.0f,   1.0f },
    { 15,   "s01_metalDispDelay",        "S01 Metal Dispersion Delay",          Kind::floating,  0.0f,    0.02f,   0.00001f, 1.0f,   0.004f },
    { 23,   "s01_metalFeedbackDb",       "S01 Metal Feedback",                  Kind::floating, -60.0f,  -0.1f,    0.01f,    1.0f,  -6.0f },
    { 24,   "s01_metalCombBypass",       "S01 Metal Comb Bank Bypass",          Kind::boolean,   0.0f,    1.0f,    1.0f,     1.0f,   1.0f },
    { 32,   "s01_metalCombLevel1",       "S01 Metal Comb 1",                    Kind::floating,  0.0f,    1.0f,    0.01f,    1.0f,   1.0f },
    { 41,   "s01_metalCombLevel10",      "S01 Metal Comb 10",                   Kind::floating,  0.0f,    1.0f,    0.01f,    1.0f,   1.0f },
    { 44,   "s01_metalCombFrequency1",   "S01 Metal Comb Frequency 1",          Kind::floating, 10.0f, 18000.0f,   0.0f,     0.35f, 430.0f },
    { 55,   "s01_metalCombFrequency12",  "S01 Metal Comb Frequency 12",         Kind::floating, 10.0f, 18000.0f,   0.0f,     0.35f, 14800.0f },
    { 67,   "s01_metalCombFeedbackTrim12", "S01 Metal Comb Feedback 12",        Kind::floating,  0.0f,    0.995f,  0.0f,     1.0f,   0.8f },
    { 70,   "s01_metalBankShift3",       "S01 Metal Bank Shift 3",              Kind::floating, -1200.0f, 1200.0f, 0.01f,    1.0f,   0.0f },
    { 71,   "s01_metalBankHighpassCutoff1", "S01 Metal Bank 1 High-pass Cutoff", Kind::floating, 20.0f, 18000.0f,  1.0f,     0.35f, 120.0f },
    { 75,   "s01_metalBankLevel2",       "S01 Metal Bank 2 Level",              Kind::floating,  0.0f,    1.0f,    0.001f,   1.0f,   1.0f },
    { 79,   "s01_metalBankPan3",         "S01 Metal Bank 3 Pan",                Kind::floating, -1.0f,    1.0f,    0.01f,    1.0f,   0.0f },
    { 84,   "s01_filterEnvAmount",       "S01 F. Env",                          Kind::floating, -1.0f,    1.0f,    0.01f,    1.0f,   0.0f },
    { 93,   "s01_filterCutoff",          "S01 Filter Cutoff",                   Kind::floating, 20.0f, 20000.0f,   1.0f,     0.3f, 20000.0f },
    { 102,  "s01_outputBus",             "S01 Output",                          Kind::integer,   1.0f,   12.0f,    1.0f,     1.0f,   1.0f },
    { 103,  "s01_chokeGroup",            "S01 Choke",                           Kind::integer,   0.0f,    2.0f,    1.0f,     1.0f,   0.0f },
    { 108,  "s01_velAttack",             "S01 Vel->Attack",                     Kind::floating, -1.0f,    1.0f,    0.01f,    1.0f,   0.0f },
    { 109,  "s02_sourceMix",             "S02 Osc/Noise",                       Kind::floating,  0.0f,    1.0f,    0.01f,    1.0f,   0.5f },
    { 8 * 109 + 101, "s09_pan",          "S09 Pan",                             Kind::floating, -1.0f,    1.0f,    0.01f,    1.0f,   0.0f },
    { 9 * 109 + 101, "s10_pan",          "S10 Pan",                             Kind::floating, -1.0f,    1.0f,    0.01f,    1.0f,   0.0f },
    { 4 * 109 + 55, "s05_metalCombFrequency12", "S05 Metal Comb Frequency 12",  Kind::floating, 10.0f, 18000.0f,   0.0f,     0.35f, 14800.0f },
    { 1307, "s12_velAttack",             "S12 Vel->Attack",                     Kind::floating, -1.0f,    1.0f,    0.01f,    1.0f,   0.0f },
};
} // namespace

TEST_F (HostParameterLayout, HoldsAllParametersInRegistrationOrder)
{
    const auto& parameters = processor->getParameters();
    // Has to be an ASSERT: the next two lines dereference fixed positions, which exist only if the
    // list has its 12 * 109 = 1308 entries.
    ASSERT_EQ (parameters.size(), 1308);
    EXPECT_EQ (at (0)->getParameterID(), "s01_sourceMix");
    EXPECT_EQ (at (1307)->getParameterID(), "s12_velAttack");

    // Every sound repeats the same list under its own prefix.
    for (int i = 0; i < parameters.size(); ++i)
    {
        // The remainder picks the definition and the quotient picks the sound. Index 110 gives
        // definition 1 of zero-based sound 1, which is "s02_oscPitch".
        const auto& definition = HostParameters::definitions()[static_cast<size_t> (i % 109)];
        EXPECT_EQ (at (i)->getParameterID(), HostParameters::parameterId (i / 109, definition)) << i;
    }
}

TEST_F (HostParameterLayout, SpotChecksEveryKind)
{
    for (const auto& row : expectedRows)
    {
        SCOPED_TRACE (row.id);
        auto* parameter = at (row.index);
        // A missing parameter ends the whole test here, since the checks below dereference it.
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        // The argument is a maximum length; 100 is longer than the names in the table, so they
        // come back uncut.
        EXPECT_EQ (parameter->getName (100), row.name);
        // Zero is the hint a juce::ParameterID carries when none is given.
        EXPECT_EQ (parameter->getVersionHint(), 0);
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_EQ (parameter->getLabel(), "");

        // All three classes are ranged parameters and would pass the range checks below alike, so
        // the cast is what tells a switch or an integer from a float with the same limits.
        switch (row.kind)
        {
            case Kind::floating: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr); break;
            case Kind::boolean:  EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr); break;
            case Kind::integer:  EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (parameter), nullptr); break;
        }

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        // A symmetric skew would bend the range around its centre instead of from its minimum,
        // with the same four numbers above.
        EXPECT_FALSE (range.symmetricSkew);
        // The default is stored normalised and comes back through the skew, which costs some
        // rounding. The tolerance grows with the value, about 0.148 for 14800, and the small
        // constant keeps it above zero when the default is 0.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue,
                     std::abs (row.defaultValue) * 1.0e-5f + 1.0e-6f);
    }
}

TEST_F (HostParameterLayout, FreshTreeHoldsTheDefaults)
{
    resetToLayoutDefaults();
    for (int sound = 1; sound <= 12; ++sound)
    {
        // Padding to two digits gives "s03_" for sound 3 and "s12_" for sound 12.
        const auto prefix = "s" + juce::String (sound).paddedLeft ('0', 2) + "_";
        // Reads the plain value, not the normalised one. The id must exist, because an unknown one
        // yields a null pointer that is dereferenced here.
        auto value = [&] (const char* id) { return processor->apvts.getRawParameterValue (prefix + id)->load(); };
        EXPECT_EQ (value ("metalDispBypass"), 1.0f);
        EXPECT_EQ (value ("metalCombBypass"), 1.0f);
        EXPECT_EQ (value ("outputBus"), 1.0f);
        EXPECT_EQ (value ("chokeGroup"), 0.0f);
        EXPECT_EQ (value ("oscPitch"), 60.0f);
        EXPECT_EQ (value ("filterCutoff"), 20000.0f);
        EXPECT_FLOAT_EQ (value ("masterVol"), 0.8f);
        // Skewed ranges reach the raw value through the normalised one.
        EXPECT_NEAR (value ("metalCombFrequency1"), 430.0f, 0.01f);
        // The tolerance is wider than for 430 because neighbouring floats lie about 0.001 apart
        // near 14800, against about 0.00003 near 430.
        EXPECT_NEAR (value ("metalCombFrequency12"), 14800.0f, 0.1f);
    }
}

TEST_F (HostParameterLayout, HasNoNoiseFilterEnvParameter)
{
    // Matching the end of the id covers all the sound prefixes at once.
    for (auto* p : processor->getParameters())
        EXPECT_FALSE (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID().endsWith ("noiseFilterEnv"));

    // The tree is asked as well as the list, with and without a prefix, so the id can't be reached
    // by name either.
    EXPECT_EQ (processor->apvts.getParameter ("s01_noiseFilterEnv"), nullptr);
    EXPECT_EQ (processor->apvts.getParameter ("noiseFilterEnv"), nullptr);
}

TEST_F (HostParameterLayout, ShowsValuesWithTheIntervalsDecimals)
{
    resetToLayoutDefaults();
    // The digits follow the range's interval: 0.01 shows two decimals, 0.001 three, 0.00001 five
    // and 1 none. An interval of 0 gives no such hint, and the text then has seven.
    const struct { const char* id; const char* text; } cases[] = {
        { "s01_sourceMix", "0.50" },
        { "s01_oscDecay", "0.500" },
        { "s01_metalDispDelay", "0.00400" },
        { "s01_oscPitch", "60.0000000" },
        { "s01_filterCutoff", "20000" },
        { "s01_outputBus", "1" },
    };
    for (const auto& c : cases)
    {
        auto* parameter = processor->apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        EXPECT_EQ (parameter->getCurrentValueAsText(), c.text) << c.id;
    }
}

TEST_F (HostParameterLayout, SkewMapsPositionsByTheRangesLaw)
{
    // p maps to minimum + (maximum - minimum) * p^(1/skew).
    auto* decay = processor->apvts.getParameter ("s01_oscDecay");
    // Half the travel gives 10 * 0.5^(1/0.3), about 0.99, where a linear range would give 5. The
    // tolerance leaves room for snapping to the 0.001 interval. No reset is needed, as the mapping
    // doesn't depend on the current value.
    EXPECT_NEAR (decay->convertFrom0to1 (0.5f), 10.0f * std::pow (0.5f, 1.0f / 0.3f), 0.001f);
}

TEST (HostParameterTable, NamesEveryRecordFieldButNoiseFilterEnvOnce)
{
    // Collects the record fields already claimed, so that two definitions pointing at one field
    // are noticed.
    std::set<int> fields;
    for (const auto& definition : HostParameters::definitions())
    {
        // Must stop the test before the casts below, where a negative index would turn into a huge
        // unsigned one.
        ASSERT_GE (definition.fieldIndex, 0) << definition.id;
        EXPECT_EQ (definition.id, DSP::drumParameterFields[static_cast<size_t> (definition.fieldIndex)].name);
        // insert() reports false in second when the index is already in the set.
        EXPECT_TRUE (fields.insert (definition.fieldIndex).second) << definition.id;

        // Switches drive flags and integers drive integers; oscWaveform is the one
        // integer field that the host moves in hundredths.
        const auto fieldKind = DSP::drumParameterFields[static_cast<size_t> (definition.fieldIndex)].kind;
        if (definition.kind == HostParameters::Kind::boolValue)
        {
            EXPECT_EQ (fieldKind, DSP::FieldKind::flagValue) << definition.id;
        }
        if (definition.kind == HostParameters::Kind::intValue)
        {
            EXPECT_EQ (fieldKind, DSP::FieldKind::intValue) << definition.id;
        }
        // Together with the check for boolValue above this ties switches and flags both ways.
        // Integers are tied one way only, which leaves room for the exception named above.
        if (fieldKind == DSP::FieldKind::flagValue)
        {
            EXPECT_EQ (definition.kind, HostParameters::Kind::boolValue) << definition.id;
        }
    }

    // No field appears twice, so the size of the set is also the number of parameters per sound.
    EXPECT_EQ (fields.size(), 109u);
    EXPECT_EQ (fields.count (DSP::drumParameterFieldIndex ("noiseFilterEnv")), 0u);
}

// The record's own defaults part from the host's in these rows only, as its comment says;
// a row that starts to differ, or stops, is a change to that sentence too.
TEST (HostParameterTable, RecordDefaultsDifferOnlyWhereTheRecordSaysSo)
{
    // A set makes the order of these names irrelevant, and the comparison at the end fails on a
    // missing name as well as on an extra one.
    const std::set<std::string> expected {
        "oscDecay", "oscShape", "cymbalStrike", "metalDispDelay", "metalAllpass1", "metalAllpass2",
        "metalCombFeedbackTrim1", "metalCombFeedbackTrim2", "metalCombFeedbackTrim3", "metalCombFeedbackTrim4",
        "metalCombFeedbackTrim5", "metalCombFeedbackTrim6", "metalCombFeedbackTrim7", "metalCombFeedbackTrim8",
        "metalCombFeedbackTrim9", "metalCombFeedbackTrim10", "metalCombFeedbackTrim11", "metalCombFeedbackTrim12",
        "metalBankPan1", "metalBankPan3", "noiseAttack", "noiseShape", "pitchEnvDecay", "pitchEnvShape", "eqGain",
    };

    const DSP::DrumParameters record;
    std::set<std::string> differing;
    for (const auto& definition : HostParameters::definitions())
    {
        const auto& field = DSP::drumParameterFields[static_cast<size_t> (definition.fieldIndex)];
        // The comparison is exact, so a default that differs merely by rounding counts as
        // different too.
        if (DSP::getFieldValue (record, field) != definition.defaultValue)
            differing.insert (definition.id);
    }

    EXPECT_EQ (differing, expected);
}
