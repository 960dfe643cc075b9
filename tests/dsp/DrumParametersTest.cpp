/*
 * Checks the equality rules of the DrumParameters record and the field table that describes its
 * layout. The table gives the name, offset and kind of each field, and the tests use it to write
 * single fields by name or as raw bits. Two records are then compared with ==. Floats follow one
 * of two rules, a tolerance or an exact match depending on the field, and a slow field-by-field
 * model written here serves as the reference for the real comparison.
 */
#include "dsp/DrumParameterFields.h"
#include "dsp/DrumParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <ostream>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

namespace
{
using DSP::DrumParameters;

static_assert (std::is_trivially_copyable_v<DrumParameters>, "records are copied as plain bytes");
// The tests below step through the record in units of four bytes, which works only while there is
// no padding between fields: 110 * 4 = 440.
static_assert (sizeof (DrumParameters) == 440, "110 fields of four bytes");

DrumParameters withField (const std::string& name, float value)
{
    DrumParameters record;
    // A helper that returns a value cannot use ASSERT, which returns without one. An unknown name
    // is therefore reported by EXPECT, and the null check then keeps the test from dereferencing
    // it.
    const auto* field = DSP::findDrumParameterField (name);
    EXPECT_NE (field, nullptr) << name;
    if (field != nullptr)
        DSP::setFieldValue (record, *field, value);
    return record;
}

// One comparison: two default records that differ at most in the named field, which holds a in one
// and b in the other.
struct EqualityCase
{
    const char* field;
    float a;
    float b;
    bool equal;
};

// Called by googletest to print a parameter. Nine significant digits tell any two floats apart;
// with the usual six, 60 and 60.000004 would look the same.
void PrintTo (const EqualityCase& c, std::ostream* os)
{
    *os << std::setprecision (9) << c.field << " " << c.a << " vs " << c.b;
}

class DrumParametersEquality : public ::testing::TestWithParam<EqualityCase> {};

TEST_P (DrumParametersEquality, ComparesEachFieldGroupByItsRule)
{
    const auto& c = GetParam();
    const auto a = withField (c.field, c.a);
    const auto b = withField (c.field, c.b);
    // Equality has to be symmetric, and != has to be its exact opposite, so each pair is tested in
    // both directions and with both operators.
    EXPECT_EQ (a == b, c.equal) << c.field << ": " << c.a << " vs " << c.b;
    EXPECT_EQ (b == a, c.equal) << c.field << " (reversed)";
    EXPECT_EQ (a != b, ! c.equal);
}

// The same gap of 0.000005 is equal for sourceMix and unequal for metalBankLevel2, which shows the
// two rules side by side. The values 60.000004 and 430.00003 are the next floats after 60 and 430,
// so they are the smallest differences these fields can hold there.
INSTANTIATE_TEST_SUITE_P (
    FieldGroups, DrumParametersEquality,
    ::testing::Values (
        // Tolerance fields: strictly below 1e-5 apart is equal.
        EqualityCase { "sourceMix", 0.5f, 0.500005f, true },
        EqualityCase { "sourceMix", 0.5f, 0.50002f, false },
        EqualityCase { "oscPitch", 60.0f, 60.000004f, true },
        EqualityCase { "metalCombMix", 1.0f, 0.999995f, true },
        EqualityCase { "metalFeedbackDb", -6.0f, -6.001f, false },
        EqualityCase { "velAttack", 0.0f, 0.00002f, false },
        EqualityCase { "pan", -1.0f, -0.999996f, true },
        // Resonator tables compare exactly.
        EqualityCase { "metalBankLevel2", 0.5f, 0.500005f, false },
        EqualityCase { "metalCombFrequency1", 430.0f, 430.00003f, false },
        EqualityCase { "metalCombLevel12", 1.0f, 0.999999f, false },
        EqualityCase { "metalBankPan3", 0.5f, 0.5f, true },
        // Integers and flags.
        EqualityCase { "outputBus", 3.0f, 4.0f, false },
        EqualityCase { "outputBus", 3.0f, 3.0f, true },
        EqualityCase { "oscWaveform", 2.0f, 3.0f, false },
        EqualityCase { "chokeGroup", 1.0f, 1.0f, true },
        EqualityCase { "chokeGroup", 0.0f, 2.0f, false },
        EqualityCase { "metalDispBypass", 0.0f, 1.0f, false },
        EqualityCase { "metalCombBypass", 1.0f, 1.0f, true },
        // Fields the voice ignores still make records unequal.
        EqualityCase { "cymbalWash", 0.5f, 0.6f, false },
        EqualityCase { "metalVibratoSmoothing", 0.5f, 0.7f, false },
        EqualityCase { "noiseFilterEnv", 0.0f, 0.25f, false },
        EqualityCase { "metalCombLevel5", 1.0f, 0.5f, false },
        EqualityCase { "metalSpread", 0.5f, 0.1f, false }));

TEST (DrumParameters, DefaultRecordsAreEqual)
{
    EXPECT_TRUE (DrumParameters {} == DrumParameters {});
}

TEST (DrumParameters, NaNInAnyFloatFieldMakesRecordsUnequal)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    DrumParameters record;
    record.masterVol = nan;
    // A record is unequal even to itself once it holds a NaN. A shortcut that returned true for
    // the same address or for identical bytes would break this.
    EXPECT_FALSE (record == record);

    for (const auto& field : DSP::drumParameterFields)
    {
        if (field.kind != DSP::FieldKind::floatValue)
            continue;

        DrumParameters a;
        auto* slot = reinterpret_cast<unsigned char*> (&a) + field.offset;
        // The bits are copied straight to the field's offset, so the NaN arrives whatever
        // setFieldValue would do with it.
        std::memcpy (slot, &nan, sizeof nan);
        EXPECT_FALSE (a == a) << field.name;
        EXPECT_FALSE (a == DrumParameters {}) << field.name;
    }
}

TEST (DrumParameters, EveryFieldTakesPartInTheComparison)
{
    for (const auto& field : DSP::drumParameterFields)
    {
        DrumParameters changed;
        const float v = DSP::getFieldValue (changed, field);
        // A flag is turned over; other fields move by 1, far beyond the tolerance of 0.00001, so
        // the change must show under either rule.
        DSP::setFieldValue (changed, field, field.kind == DSP::FieldKind::flagValue ? 1.0f - v : v + 1.0f);
        EXPECT_FALSE (changed == DrumParameters {}) << field.name;
    }
}

TEST (DrumParameters, DefaultsMatchTheRecordTable)
{
    const DrumParameters r;
    EXPECT_EQ (r.oscWaveform, 0);
    EXPECT_FLOAT_EQ (r.oscPitch, 60.0f);
    EXPECT_FLOAT_EQ (r.metalDispDelay, 0.5f);
    // Flags are tested against zero, not for a certain non-zero number.
    EXPECT_NE (r.metalDispBypass, 0u);
    EXPECT_NE (r.metalCombBypass, 0u);
    EXPECT_FLOAT_EQ (r.metalAllpassDelay, 0.7f);
    EXPECT_FLOAT_EQ (r.metalFeedbackDb, -6.0f);
    EXPECT_FLOAT_EQ (r.metalCombFeedbackTrim[11], 1.0f);
    EXPECT_FLOAT_EQ (r.metalBankHighpassCutoff[0], 120.0f);
    EXPECT_FLOAT_EQ (r.metalBankPan[0], -0.5f);
    EXPECT_FLOAT_EQ (r.metalBankPan[1], 0.0f);
    EXPECT_FLOAT_EQ (r.metalBankPan[2], 0.5f);
    EXPECT_FLOAT_EQ (r.noiseFilterCutoff, 8000.0f);
    EXPECT_FLOAT_EQ (r.filterRes, 0.707f);
    EXPECT_FLOAT_EQ (r.eqGain, 1.0f);
    EXPECT_FLOAT_EQ (r.masterVol, 0.8f);
    EXPECT_EQ (r.outputBus, 1);
    EXPECT_EQ (r.chokeGroup, 0);

    // These whole numbers are exact in float, so plain equality is enough.
    const float expected[12] { 430, 510, 690, 940, 1280, 1750, 2460, 3550, 5100, 7300, 10400, 14800 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (r.metalCombFrequency[(std::size_t) i], expected[i]) << i;
}

TEST (DrumParameterFields, NamesEveryFieldOnceInRecordOrder)
{
    std::size_t expectedOffset = 0;
    for (const auto& field : DSP::drumParameterFields)
    {
        // Each field must start where the last one ended, and the total must equal the record's
        // size. A gap, an overlap or a missing entry breaks the chain.
        EXPECT_EQ (field.offset, expectedOffset) << field.name;
        expectedOffset += 4;
        // Comparing the address, not the name, also catches duplicates: the lookup could not
        // return both entries that share a name.
        EXPECT_EQ (DSP::findDrumParameterField (field.name), &field) << field.name;
    }
    EXPECT_EQ (expectedOffset, sizeof (DrumParameters));
    EXPECT_EQ (DSP::findDrumParameterField ("metalCombLevel13"), nullptr);
    EXPECT_EQ (DSP::drumParameterFieldIndex ("metalCombLevel3"), 31);
}

} // namespace

namespace
{
// Each field under its rule, one by one: what the comparison must give whatever
// shortcut it takes.
bool equalFieldByField (const DrumParameters& a, const DrumParameters& b)
{
    for (std::size_t i = 0; i < DSP::drumParameterFields.size(); ++i)
    {
        const auto& field = DSP::drumParameterFields[i];
        const float x = DSP::getFieldValue (a, field);
        const float y = DSP::getFieldValue (b, field);
        // The entries 29 to 76, 48 in all, are the resonator tables, whose floats compare exactly;
        // metalCombLevel3 at index 31 is one of them. Adding, removing or moving a field in the
        // record shifts this range, and it must be changed here as well.
        const bool table = i >= 29 && i <= 76;
        bool same;
        if (field.kind == DSP::FieldKind::floatValue && table)
            same = x == y;
        else if (field.kind == DSP::FieldKind::floatValue || std::string (field.name) == "outputBus")
            same = std::fabs (x - y) < 1.0e-5f;
        else
            same = x == y;
        if (! same)
            return false;
    }
    return true;
}

// Writes the word as it is, with no conversion or rounding, which makes it possible to store NaNs,
// signed zeros and flags other than 0 and 1.
void storeBits (DrumParameters& record, const DSP::DrumParameterField& field, std::uint32_t bits)
{
    std::memcpy (reinterpret_cast<unsigned char*> (&record) + field.offset, &bits, sizeof bits);
}

// Copying the bytes keeps the exact bits, so 0.0 and -0.0 give different words although they
// compare equal as floats.
std::uint32_t floatBits (float f)
{
    std::uint32_t bits;
    std::memcpy (&bits, &f, sizeof bits);
    return bits;
}
} // namespace

// Raw words of every kind in every field, alone and in pairs: identical bits, nearby
// values, signed zeros, infinities, NaNs, flags stored as 2, integers past 2^24.
TEST (DrumParameters, ComparisonMatchesTheFieldRulesForRawWords)
{
    const float inf = std::numeric_limits<float>::infinity();
    // The same words go into fields of every kind. In a float field, 1u to 3u are tiny numbers
    // next to zero, which the tolerance treats as equal and the exact tables tell apart.
    // 0x80000000 is minus zero there and the lowest value in a signed integer. 16777217 does not
    // fit a float and rounds to 16777216.
    const std::uint32_t words[] {
        floatBits (0.0f), floatBits (-0.0f), floatBits (1.0f), floatBits (1.000001f), floatBits (1.00002f),
        floatBits (inf), floatBits (-inf), floatBits (std::numeric_limits<float>::quiet_NaN()),
        0u, 1u, 2u, 3u, 16777216u, 16777217u, 0x80000000u
    };

    for (const auto& field : DSP::drumParameterFields)
        for (const auto x : words)
            for (const auto y : words)
            {
                DrumParameters a, b;
                storeBits (a, field, x);
                storeBits (b, field, y);
                // Identical bits are not enough for equality, as with NaN, and different bits are
                // not enough for inequality, as with the two zeros. A comparison that looks at
                // whole bytes first has to get both right.
                ASSERT_EQ (a == b, equalFieldByField (a, b)) << field.name << " " << x << " vs " << y;
            }

    // Two fields apart at once: the first difference decides, wherever it lies.
    const auto& first = DSP::drumParameterFields.front();
    const auto& last = DSP::drumParameterFields.back();
    for (const auto x : words)
    {
        // Here x goes into the first field of a and the last field of b. The other side keeps its
        // default in each case, so both ends of the record can differ at once.
        DrumParameters a, b;
        storeBits (a, first, x);
        storeBits (b, last, x);
        EXPECT_EQ (a == b, equalFieldByField (a, b)) << x;
    }
}
