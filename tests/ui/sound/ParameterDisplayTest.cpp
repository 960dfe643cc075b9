/*
 * Checks the conversion between parameter values and the text shown for them, in both directions,
 * using tables of ids, inputs and expected results. The id decides the kind of quantity, and with
 * it the unit, the scaling and how a typed number is read. Absolute texts show a value, while
 * relative texts show a change such as a factor, an offset or octaves, and the two can treat the
 * same id differently. The last test feeds written texts back through the parsers, so a change to
 * a format or a unit has to be made on both sides.
 */
#include "ui/sound/ParameterDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
using ParameterDisplay::Kind;

struct KindCase
{
    const char* id;
    Kind expected;
};

// The expected text is compared exactly, including spaces, signs and trailing zeros.
struct TextCase
{
    const char* id;
    double value;
    const char* expected;
};

struct ParseCase
{
    const char* id;
    const char* text;
    double expected;
};

// Placed in the result before each parse. No table expects this number, so finding it afterwards
// proves the parser wrote nothing.
constexpr double untouched = -12345.0;
} // namespace

TEST (ParameterDisplay, KindsByIdAndPrefix)
{
    const KindCase cases[] = {
        { "oscDecay", Kind::time }, { "metalDispDelay", Kind::time }, { "pitchEnvAttack", Kind::time },
        { "stutterLength", Kind::stutterLength },
        { "filterCutoff", Kind::frequency }, { "metalVibratoSpeed", Kind::frequency },
        { "metalCombFrequency12", Kind::frequency }, { "metalBankHighpassCutoff2", Kind::frequency },
        { "metalBankShift3", Kind::bankShift },
        { "eqGain", Kind::decibels }, { "metalFeedbackDb", Kind::decibels },
        { "masterVol", Kind::gain }, { "metalBankLevel1", Kind::gain },
        { "pitchEnvAmount", Kind::semitones },
        { "oscPitch", Kind::plain }, { "sourceMix", Kind::plain }, { "pan", Kind::plain },
        // Whole ids are compared case-sensitively, and prefixed ones never match mid-word.
        { "OscDecay", Kind::plain }, { "s03_filterCutoff", Kind::plain }, { "", Kind::plain },
        { "eqGainX", Kind::plain },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ParameterDisplay::kind (c.id), c.expected) << c.id;

    // These two numbers are pinned, so inserting or reordering kinds ahead of them fails here.
    EXPECT_EQ (static_cast<int> (Kind::stutterLength), 7);
    EXPECT_EQ (static_cast<int> (Kind::semitones), 6);
}

TEST (ParameterDisplay, CompactRoundsHalvesAwayAndDropsZeros)
{
    // 0.125 is exact in binary and therefore a true half, rounded away from zero on both sides.
    // -0.004 rounds to zero and must lose its minus sign. 1e20 exceeds a 64-bit integer, so
    // scaling through one would break it.
    const struct { double value; int decimals; const char* expected; } cases[] = {
        { 100.0, 2, "100" }, { 0.125, 2, "0.13" }, { -0.125, 2, "-0.13" }, { 1.5, 3, "1.5" }, { 2.0, 2, "2" },
        { 100.0, 0, "100" }, { 2.5, 0, "3" }, { -0.004, 2, "0" }, { -0.005, 2, "-0.01" }, { 1e20, 2, "100000000000000000000" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ParameterDisplay::compact (c.value, c.decimals), juce::String (c.expected)) << c.value;
}

TEST (ParameterDisplay, AbsoluteTexts)
{
    // The unit is chosen before rounding: 999.999 is below 1000, stays in Hz and then rounds to
    // "1000 Hz". Gains are shown as 20 * log10 (value), so 0.5 gives -6.0; 1e-6 would be -120 but
    // stops at -100, and zero or less reads -inf. Stutter maps 0 to 1 onto 6 to 60 ms. Plain kinds
    // have no absolute text.
    const TextCase cases[] = {
        { "oscPitch", 60.0, "" }, { "sourceMix", 0.5, "" },
        { "masterVol", 0.0, "-inf dB" }, { "masterVol", -1.0, "-inf dB" }, { "masterVol", 0.5, "-6.0 dB" },
        { "metalBankLevel2", 1.0, "0.0 dB" }, { "masterVol", 1e-6, "-100.0 dB" }, { "masterVol", 2.0, "6.0 dB" },
        { "filterCutoff", 20000.0, "20 kHz" }, { "eqFreq", 1000.0, "1 kHz" }, { "eqFreq", 999.999, "1000 Hz" },
        { "eqFreq", 440.125, "440.13 Hz" }, { "metalBankShift1", 250.0, "250 Hz" }, { "metalBankShift1", -1500.0, "-1.5 kHz" },
        { "oscDecay", 0.3, "300 ms" }, { "oscDecay", 1.0, "1 s" }, { "oscDecay", 0.9999999, "1000 ms" }, { "noiseDecay", 2.5, "2.5 s" },
        { "stutterLength", 0.0, "6 ms" }, { "stutterLength", 1.0, "60 ms" },
        { "eqGain", -0.004, "0 dB" }, { "eqGain", 12.5, "12.5 dB" }, { "pitchEnvAmount", -24.0, "-24 st" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ParameterDisplay::absolute (c.id, c.value), juce::String (c.expected)) << c.id << " " << c.value;
}

TEST (ParameterDisplay, RelativeTexts)
{
    // The kind alone doesn't settle the format: a decay is a factor while metalDispDelay is an
    // offset in ms, and a cutoff moves in octaves while metalVibratoSpeed moves in Hz. A stutter
    // change scales by the 54 ms span without the 6 ms base, so 0.5 is +27 ms. Unlike the absolute
    // texts, a tiny negative amount keeps its sign, as in "-0.00".
    const TextCase cases[] = {
        { "oscDecay", 2.0, "x2.00" }, { "pitchEnvDecay", 1.5, "x1.50" },
        { "filterCutoff", -0.5, "-0.50 oct" }, { "filterCutoff", 1.0, "+1.00 oct" }, { "metalCombFrequency3", 0.125, "+0.13 oct" },
        { "eqGain", 0.0, "+0 dB" }, { "metalBankLevel3", -6.0, "-6 dB" },
        { "oscPitch", -12.0, "-12 st" }, { "pitchEnvAmount", 3.5, "+3.5 st" },
        { "masterVol", 0.1, "+0.1 lin" },
        { "stutterLength", 0.5, "+27 ms" },
        { "metalVibratoSpeed", 1500.0, "+1.5 kHz" }, { "metalBankShift2", -20.0, "-20 Hz" },
        { "metalDispDelay", -0.01, "-10 ms" },
        { "sourceMix", 0.25, "+0.25" }, { "pan", -0.001, "-0.00" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ParameterDisplay::relative (c.id, c.value), juce::String (c.expected)) << c.id << " " << c.value;

    EXPECT_EQ (ParameterDisplay::relative ("sourceMix", std::numeric_limits<double>::quiet_NaN()), juce::String ("nan"));
}

TEST (ParameterDisplay, ParseAbsoluteReadsUnits)
{
    // 30 ms on the 6 to 60 ms range: 24 / 54, about 0.444.
    const double stutter30 = (0.03 - 0.006) / 0.054;
    // A bare number takes the kind's usual unit: ms for stutter, dB for gains, seconds for times.
    // Units ignore case, but "k" alone is no unit, so "2.5k" stays 2.5. For a gain, minus infinity
    // is a valid way to write silence and gives 0, as does a very low level such as -1000.
    const ParseCase cases[] = {
        { "stutterLength", "30", stutter30 }, { "stutterLength", "30 ms", stutter30 }, { "stutterLength", "0.03 s", stutter30 },
        { "masterVol", "-6", std::pow (10.0, -0.3) }, { "masterVol", " -6.0 dB ", std::pow (10.0, -0.3) },
        { "masterVol", "-inf dB", 0.0 }, { "masterVol", "OFF", 0.0 }, { "masterVol", "-1000", 0.0 }, { "masterVol", "-1e999", 0.0 },
        { "eqFreq", "2.5 kHz", 2500.0 }, { "eqFreq", "2.5k", 2.5 }, { "eqFreq", "440 HZ", 440.0 },
        { "oscDecay", "250 ms", 0.25 }, { "oscDecay", "2", 2.0 }, { "oscDecay", "2 s", 2.0 },
        { "eqGain", "+3 dB", 3.0 }, { "pitchEnvAmount", "-7 st", -7.0 },
        // Text without a leading number reads as 0 and is accepted; the callers clamp.
        { "eqGain", "", 0.0 }, { "filterCutoff", "loud", 0.0 }, { "oscDecay", "1e300", 1e300 },
        { "oscDecay", "2e-77777777777 s", 0.0 },
    };

    for (const auto& c : cases)
    {
        double result = untouched;
        EXPECT_TRUE (ParameterDisplay::parseAbsolute (c.id, c.text, result)) << c.id << " " << c.text;
        // The tolerance grows with the expected value, since a fixed 1e-9 would be meaningless
        // next to 1e300, and it never falls below 1e-9 for small ones.
        EXPECT_NEAR (result, c.expected, 1e-9 * std::max (1.0, std::abs (c.expected))) << c.id << " " << c.text;
    }
}

TEST (ParameterDisplay, ParseRelativeReadsUnits)
{
    // Leading x characters are skipped in either case, however many there are. A bare stutter
    // number is the normalised amount here, not ms as in the absolute parser; with a unit it is
    // divided by the span, so 10.8 ms / 54 ms gives 0.2.
    const ParseCase cases[] = {
        { "eqGain", "+3 dB", 3.0 }, { "oscDecay", "x1.5", 1.5 }, { "oscDecay", "XX1.5", 1.5 },
        { "stutterLength", "+0.2", 0.2 }, { "stutterLength", "10.8 ms", 0.2 }, { "stutterLength", "0.0108s", 0.2 },
        { "metalDispDelay", "-10 ms", -0.01 }, { "metalDispDelay", "0.5", 0.5 },
        { "metalVibratoSpeed", "+1.5 kHz", 1500.0 }, { "metalBankShift1", "-20 Hz", -20.0 },
        { "filterCutoff", "-0.50 oct", -0.5 }, { "masterVol", "+0.1 lin", 0.1 }, { "pan", "junk", 0.0 },
    };

    for (const auto& c : cases)
    {
        double result = untouched;
        EXPECT_TRUE (ParameterDisplay::parseRelative (c.id, c.text, result)) << c.id << " " << c.text;
        EXPECT_NEAR (result, c.expected, 1e-9 * std::max (1.0, std::abs (c.expected))) << c.id << " " << c.text;
    }
}

TEST (ParameterDisplay, RefusedTextsLeaveTheResultUntouched)
{
    // Plain kinds can't be typed as absolute values, and a relative master volume is linear, so dB
    // is refused there. 1e308 is finite by itself but overflows once kHz multiplies it by 1000, so
    // the check has to follow the scaling.
    const struct { bool absolute; const char* id; const char* text; } cases[] = {
        { true, "sourceMix", "0.5" }, { true, "oscPitch", "60" },
        { false, "masterVol", "+3 dB" },
        // Values no caller can clamp into a range.
        { true, "filterCutoff", "nan" }, { true, "oscDecay", "inf" }, { true, "oscDecay", "-inf ms" },
        { true, "masterVol", "inf" }, { true, "masterVol", "NaN dB" }, { true, "masterVol", "1e999" },
        { true, "eqFreq", "1e308 khz" }, { true, "stutterLength", "1e999 s" }, { true, "eqGain", "1e77777777777" },
        { false, "eqGain", "nan" }, { false, "oscDecay", "xinf" }, { false, "metalVibratoSpeed", "1e308 kHz" },
    };

    for (const auto& c : cases)
    {
        double result = untouched;
        const bool accepted = c.absolute ? ParameterDisplay::parseAbsolute (c.id, c.text, result)
                                         : ParameterDisplay::parseRelative (c.id, c.text, result);
        EXPECT_FALSE (accepted) << c.id << " " << c.text;
        EXPECT_EQ (result, untouched) << c.id << " " << c.text;
    }
}

TEST (ParameterDisplay, HugeTypedTextIsReadWithoutTrouble)
{
    const auto digits = juce::String::repeatedString ("9", 200000);
    double result = untouched;
    // JUCE's reader stops counting after 18 significant digits: the value stays finite
    // and large, and the callers clamp it.
    EXPECT_TRUE (ParameterDisplay::parseAbsolute ("eqGain", digits, result));
    EXPECT_TRUE (std::isfinite (result));
    EXPECT_GE (result, 1e17);

    // With many nines after the point the digits that are read still come to 1 within 1e-12, and
    // the unit after them causes no refusal.
    EXPECT_TRUE (ParameterDisplay::parseAbsolute ("eqGain", "0." + digits + " dB", result));
    EXPECT_NEAR (result, 1.0, 1e-12);

    EXPECT_TRUE (ParameterDisplay::parseRelative ("oscDecay", juce::String::repeatedString ("x", 100000) + "2", result));
    EXPECT_EQ (result, 2.0);
}

TEST (ParameterDisplay, WrittenTextsReadBack)
{
    // The values survive the rounding of their text, except the gain: 0.5 is written as -6.0 dB
    // and reads back as about 0.5012, inside the 0.003 allowed. Zero goes through "-inf dB" and
    // must return exactly.
    const struct { const char* id; double value; double tolerance; } absolutes[] = {
        { "oscDecay", 0.25, 1e-9 }, { "oscDecay", 3.5, 1e-9 }, { "stutterLength", 0.5, 1e-9 },
        { "filterCutoff", 1234.0, 1e-9 }, { "eqFreq", 80.5, 1e-9 }, { "metalBankShift1", -2500.0, 1e-9 },
        { "eqGain", -6.25, 1e-9 }, { "pitchEnvAmount", 12.0, 1e-9 },
        { "masterVol", 0.5, 0.003 }, { "masterVol", 0.0, 0.0 }, // one decimal of dB
    };

    for (const auto& c : absolutes)
    {
        double result = untouched;
        const auto text = ParameterDisplay::absolute (c.id, c.value);
        // A refused text leaves the placeholder in the result, so the test stops here instead of
        // comparing against it.
        ASSERT_TRUE (ParameterDisplay::parseAbsolute (c.id, text, result)) << text;
        EXPECT_NEAR (result, c.value, c.tolerance) << c.id << " " << text;
    }

    // oscPitch and sourceMix appear in this table alone, because they have relative texts but no
    // absolute ones. The amounts need few enough decimals for their text to hold them in full:
    // stutter 0.5 becomes +27 ms, and 27 / 54 is 0.5 again.
    const struct { const char* id; double amount; } relatives[] = {
        { "oscDecay", 1.5 }, { "filterCutoff", -0.75 }, { "oscPitch", -12.0 }, { "masterVol", 0.1 },
        { "eqGain", 3.0 }, { "metalDispDelay", -0.01 }, { "stutterLength", 0.5 }, { "metalVibratoSpeed", 1500.0 },
        { "metalBankShift3", 20.0 }, { "sourceMix", -0.25 },
    };

    for (const auto& c : relatives)
    {
        double result = untouched;
        const auto text = ParameterDisplay::relative (c.id, c.amount);
        ASSERT_TRUE (ParameterDisplay::parseRelative (c.id, text, result)) << text;
        EXPECT_NEAR (result, c.amount, 1e-9) << c.id << " " << text;
    }
}
