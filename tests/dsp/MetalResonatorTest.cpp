/*
 * Tests the metal resonator on its own: a dispersion loop followed by three banks of four combs,
 * driven by a set of controls. Small builders make the settings, preparedResonator turns them into
 * a ready object, and the tests feed impulses, tones or noise through process while reading the
 * resonator's internal state directly. They cover clamping and tuning, what reset and control
 * changes keep or clear, and stability at extreme settings. Other tests pin the sound to stored
 * values and require processBlock to match process bit for bit. Processing after prepare must not
 * allocate.
 */
#include "dsp/DrumParameters.h"
#include "dsp/MetalResonator.h"
#include "support/AllocationCounter.h"

#include <JuceHeader.h>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using DSP::MetalResonator;
using Controls = MetalResonator::Controls;

// prepare comes first because it gives the lines their size; until then process only passes its
// input through.
std::unique_ptr<MetalResonator> preparedResonator (double rate, const Controls& controls)
{
    auto r = std::make_unique<MetalResonator>();
    r->prepare (rate);
    r->applyControls (controls);
    return r;
}

// Relies on a default record having both stages bypassed. The other builders start here and switch
// on only what they need.
Controls bypassedControls()
{
    return Controls::fromParameters (DSP::DrumParameters {});
}

// The loop is 0.005 s, nominally 240 samples at 48 kHz; the combs stay bypassed.
Controls dispersionOnly()
{
    auto c = bypassedControls();
    c.metalDispBypass = false;
    c.metalDispDelay = 0.005f;
    return c;
}

// Combs only, with bank 0 audible and the other two silent.
Controls singleBank (float frequency, float trim)
{
    auto c = bypassedControls();
    c.metalCombBypass = false;
    c.metalBankLevel = { 1.0f, 0.0f, 0.0f };
    // 20 Hz is the lowest cutoff the controls allow, so the high-pass changes the echoes as little
    // as possible.
    c.metalBankHighpassCutoff = { 20.0f, 20.0f, 20.0f };
    for (int k = 0; k < 4; ++k)
    {
        // Combs 0 to 3 make up bank 0. The other eight keep their default tuning, which does not
        // matter while their banks are silent.
        c.metalCombFrequency[(std::size_t) k] = frequency;
        c.metalCombFeedbackTrim[(std::size_t) k] = trim;
    }
    return c;
}

// Banks 0 and 1 are shifted in opposite directions and bank 2 is not, so shifted and plain banks
// run side by side.
Controls everythingOn()
{
    auto c = bypassedControls();
    c.metalDispBypass = false;
    c.metalCombBypass = false;
    c.metalDispDelay = 0.004f;
    c.metalVibratoDepth = 0.5f;
    c.metalVibratoSpeed = 7.0f;
    c.metalPhaseDistortion = 0.5f;
    c.metalDispMix = 0.7f;
    c.metalCombMix = 0.8f;
    c.metalBankShift = { 30.0f, -50.0f, 0.0f };
    return c;
}

// Zero passes; NaN, infinity and subnormals do not. Subnormals are refused because arithmetic on
// them can be very slow on some processors, which matters in decaying tails.
bool isClean (float v)
{
    return std::isfinite (v) && std::fpclassify (v) != FP_SUBNORMAL;
}

struct SizeCase
{
    double rate;
    std::size_t dispersion, allpass, phase, comb;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of its
// type. Without it, a failing case would be shown as raw bytes.
void PrintTo (const SizeCase& c, std::ostream* os)
{
    *os << c.rate << " Hz";
}

class MetalResonatorBuffers : public ::testing::TestWithParam<SizeCase> {};

TEST_P (MetalResonatorBuffers, AreSizedToPowersOfTwoForTheRate)
{
    const auto& c = GetParam();
    MetalResonator r;
    r.prepare (c.rate);
    EXPECT_EQ (r.dispersionBuffer.size(), c.dispersion);
    EXPECT_EQ (r.allpassBufferA.size(), c.allpass);
    EXPECT_EQ (r.allpassBufferB.size(), c.allpass);
    EXPECT_EQ (r.phaseBuffer.size(), c.phase);
    // A mask of size - 1 wraps an index only if the size is a power of two: with 8192, index 8192
    // & 8191 is 0 and -1 & 8191 is 8191.
    EXPECT_EQ (r.dispersionMask, (std::int32_t) c.dispersion - 1);
    EXPECT_EQ (r.phaseMask, (std::int32_t) c.phase - 1);
    for (const auto& comb : r.combs)
    {
        EXPECT_EQ (comb.buffer.size(), c.comb);
        EXPECT_EQ (comb.mask, (std::int32_t) c.comb - 1);
        EXPECT_EQ (comb.sampleRate, (float) c.rate);
    }
    // The rate stands in the divisor, so the coefficient raised to the power of the rate is the
    // same at each rate: a decay takes equal time at 44.1 and at 96 kHz.
    EXPECT_FLOAT_EQ (r.dcCoefficient, std::exp (-565.4867f / (float) c.rate));
}

// The comb sizes follow from the lowest tuning, 10 Hz: 4800 samples at 48 kHz need a line of 8192,
// and 9600 samples at 96 kHz need 16384.
INSTANTIATE_TEST_SUITE_P (
    Rates, MetalResonatorBuffers,
    ::testing::Values (SizeCase { 44100.0, 8192, 2048, 128, 8192 },
                       SizeCase { 48000.0, 8192, 2048, 128, 8192 },
                       SizeCase { 96000.0, 16384, 4096, 256, 16384 }));

// Before prepare the lines are empty, so process must return its input even with both stages
// switched on; reading a line would go out of bounds. The seed is a fixed number, so the vibrato
// is the same on each run.
TEST (MetalResonator, ConstructedResonatorHoldsDefaultsAndPassesInputUntilPrepared)
{
    auto r = std::make_unique<MetalResonator>();
    EXPECT_EQ (r->sampleRate, 44100.0f);
    EXPECT_TRUE (r->dispersionBuffer.empty());
    EXPECT_TRUE (r->combs[0].buffer.empty());
    EXPECT_TRUE (MetalResonator::controlsEqual (r->controls, Controls {}));
    EXPECT_EQ (r->vibratoSeed, 0x8A5CD789u);

    auto c = everythingOn();
    r->applyControls (c);
    EXPECT_EQ (r->process (0.25f), 0.25f);
}

TEST (MetalResonator, DefaultFrequenciesAreTheRecordsTable)
{
    // Comparing addresses shows that both names refer to one table, not to two copies that could
    // drift apart.
    EXPECT_EQ (&MetalResonator::defaultFrequencies, &DSP::metalResonatorDefaultFrequencies);
    EXPECT_EQ (MetalResonator::defaultFrequencies[0], 430.0f);
    EXPECT_EQ (MetalResonator::defaultFrequencies[11], 14800.0f);
}

TEST (MetalResonator, DefaultControlsAreThoseOfADefaultRecord)
{
    EXPECT_TRUE (MetalResonator::controlsEqual (Controls {}, Controls::fromParameters (DSP::DrumParameters {})));
    // A field added to Controls stops the build here, a prompt to look at the code that goes
    // through the fields one by one.
    static_assert (sizeof (Controls) == 69 * 4, "69 four-byte fields");
}

// The input must come back exactly, also beyond full scale (3.5 and -7.25), so nothing clips or
// rounds it. The zero fill counts show that bypassed stages are skipped, not run and then mixed
// out.
TEST (MetalResonator, BothBypassesGiveTheInputUnchanged)
{
    auto r = preparedResonator (48000.0, bypassedControls());
    const float inputs[] { 0.0f, 1.0f, -1.0f, 0.123f, 3.5f, -7.25f, 1.0e-3f };
    for (int repeat = 0; repeat < 100; ++repeat)
        for (const float x : inputs)
            ASSERT_EQ (r->process (x), x);
    EXPECT_EQ (r->dispersionFilled, 0u);
    EXPECT_EQ (r->combs[0].filled, 0u);
}

struct ClampCase
{
    const char* name;
    // Pointers to members let a single test body serve any float field: the record's field is set
    // to in, and the matching control is read back.
    float DSP::DrumParameters::*field;
    float in;
    float Controls::*control;
    float expected;
};

void PrintTo (const ClampCase& c, std::ostream* os)
{
    *os << c.name;
}

class MetalResonatorControlClamps : public ::testing::TestWithParam<ClampCase> {};

TEST_P (MetalResonatorControlClamps, BuildingControlsClampsEachField)
{
    const auto& c = GetParam();
    DSP::DrumParameters record;
    record.*c.field = c.in;
    const auto controls = Controls::fromParameters (record);
    // Exact comparison is right here, since a clamp returns either the bound itself or the value
    // untouched.
    EXPECT_EQ (controls.*c.control, c.expected) << c.name;
}

const float notANumber = std::numeric_limits<float>::quiet_NaN();
using P = DSP::DrumParameters;

// NaN needs its own rule: it compares false with both bounds, so a plain std::clamp would let it
// through. Here it becomes the lower bound, 0 for a mix and -60 for the feedback in dB. Smoothing
// is the one field listed that passes unclamped.
INSTANTIATE_TEST_SUITE_P (
    Fields, MetalResonatorControlClamps,
    ::testing::Values (
        ClampCase { "dispDelay high", &P::metalDispDelay, 0.5f, &Controls::metalDispDelay, 0.02f },
        ClampCase { "dispDelay low", &P::metalDispDelay, -1.0f, &Controls::metalDispDelay, 0.0f },
        ClampCase { "cymbal", &P::cymbalWash, 2.0f, &Controls::cymbalWash, 1.0f },
        ClampCase { "vibrato speed low", &P::metalVibratoSpeed, 0.0f, &Controls::metalVibratoSpeed, 0.1f },
        ClampCase { "vibrato speed high", &P::metalVibratoSpeed, 500.0f, &Controls::metalVibratoSpeed, 50.0f },
        ClampCase { "smoothing unclamped", &P::metalVibratoSmoothing, 7.0f, &Controls::metalVibratoSmoothing, 7.0f },
        ClampCase { "allpass gain", &P::metalAllpass1, 1.5f, &Controls::metalAllpass1, 0.98f },
        ClampCase { "allpass gain low", &P::metalAllpass2, -1.5f, &Controls::metalAllpass2, -0.98f },
        ClampCase { "feedback high", &P::metalFeedbackDb, 0.0f, &Controls::metalFeedbackDb, -0.1f },
        ClampCase { "feedback low", &P::metalFeedbackDb, -100.0f, &Controls::metalFeedbackDb, -60.0f },
        ClampCase { "comb mix", &P::metalCombMix, -0.5f, &Controls::metalCombMix, 0.0f },
        ClampCase { "NaN takes the lower bound", &P::metalDispMix, notANumber, &Controls::metalDispMix, 0.0f },
        ClampCase { "NaN feedback", &P::metalFeedbackDb, notANumber, &Controls::metalFeedbackDb, -60.0f }));

TEST (MetalResonator, BuildingControlsClampsTheTables)
{
    DSP::DrumParameters record;
    record.metalCombFrequency[0] = 5.0f;
    record.metalCombFrequency[1] = 30000.0f;
    record.metalCombFeedbackTrim[2] = 1.0f;
    record.metalCombLevel[3] = 4.0f;
    // Each bank table has a value below its range, one above it and one inside; the last must come
    // through unchanged.
    record.metalBankShift = { -2000.0f, 2000.0f, 0.5f };
    record.metalBankHighpassCutoff = { 1.0f, 30000.0f, 500.0f };
    record.metalBankLevel = { -1.0f, 2.0f, 0.5f };
    record.metalBankPan = { -3.0f, 3.0f, 0.25f };
    // The record holds the bypasses as numbers, the controls as truth values: 0 becomes false and
    // 1 becomes true.
    record.metalDispBypass = 0;
    record.metalCombBypass = 1;

    const auto c = Controls::fromParameters (record);
    EXPECT_EQ (c.metalCombFrequency[0], 10.0f);
    EXPECT_EQ (c.metalCombFrequency[1], 18000.0f);
    EXPECT_EQ (c.metalCombFeedbackTrim[2], 0.995f);
    EXPECT_EQ (c.metalCombLevel[3], 1.0f);
    EXPECT_EQ (c.metalBankShift, (std::array<float, 3> { -1200.0f, 1200.0f, 0.5f }));
    EXPECT_EQ (c.metalBankHighpassCutoff, (std::array<float, 3> { 20.0f, 18000.0f, 500.0f }));
    EXPECT_EQ (c.metalBankLevel, (std::array<float, 3> { 0.0f, 1.0f, 0.5f }));
    EXPECT_EQ (c.metalBankPan, (std::array<float, 3> { -1.0f, 1.0f, 0.25f }));
    EXPECT_FALSE (c.metalDispBypass);
    EXPECT_TRUE (c.metalCombBypass);
}

TEST (MetalResonator, ControlsCompareExactlyAndNaNIsUnequal)
{
    Controls a, b;
    EXPECT_TRUE (MetalResonator::controlsEqual (a, b));
    b.metalCombLevel[7] = 0.9999999f;
    EXPECT_FALSE (MetalResonator::controlsEqual (a, b));
    b = a;
    b.metalDispBypass = false;
    EXPECT_FALSE (MetalResonator::controlsEqual (a, b));
    b = a;
    b.metalVibratoSmoothing = notANumber;
    // b is compared with itself: NaN is unequal to NaN, so controls that hold one never count as
    // unchanged. A comparison of raw bytes would call them equal.
    EXPECT_FALSE (MetalResonator::controlsEqual (b, b));
}

// The expected delay is rate / frequency with its limits applied, and delayWhole is that delay
// rounded up to a whole sample.
struct CombDelayCase
{
    double rate;
    float frequency;
    float delay;
    std::int32_t delayWhole;
};

void PrintTo (const CombDelayCase& c, std::ostream* os)
{
    *os << c.frequency << " Hz at " << c.rate;
}

class MetalResonatorCombDelay : public ::testing::TestWithParam<CombDelayCase> {};

TEST_P (MetalResonatorCombDelay, FollowsTheTuningWithinItsLimits)
{
    const auto& c = GetParam();
    auto controls = singleBank (c.frequency, 0.5f);
    controls.metalCombFrequency[0] = c.frequency; // may lie outside the control range on purpose
    auto r = preparedResonator (c.rate, controls);
    EXPECT_FLOAT_EQ (r->combs[0].delay, c.delay);
    EXPECT_EQ (r->combs[0].delayWhole, c.delayWhole);
    // The fraction is how far the whole delay overshoots: at 440 Hz, 48000 / 440 is 109.0909,
    // rounded up to 110, which leaves 0.9091.
    EXPECT_NEAR (r->combs[0].fraction, (float) c.delayWhole - c.delay, 1.0e-4f);
}

// Both limits are met: 18 kHz at 32 kHz would give 1.78 samples and is raised to 2, while 3 Hz
// would give 16000 and is held at the 4800 of 10 Hz.
INSTANTIATE_TEST_SUITE_P (
    Tunings, MetalResonatorCombDelay,
    ::testing::Values (CombDelayCase { 48000.0, 10.0f, 4800.0f, 4800 },
                       CombDelayCase { 44100.0, 10.0f, 4410.0f, 4410 },
                       CombDelayCase { 96000.0, 10.0f, 9600.0f, 9600 },
                       CombDelayCase { 32000.0, 18000.0f, 2.0f, 2 },
                       CombDelayCase { 48000.0, 480.0f, 100.0f, 100 },
                       CombDelayCase { 48000.0, 440.0f, 109.09091f, 110 },
                       CombDelayCase { 48000.0, 3.0f, 4800.0f, 4800 })); // clamped to 10 Hz

TEST (MetalResonator, CombEchoesAnImpulseAfterItsDelay)
{
    // Four combs of bank 0 at 100 samples, no feedback: the impulse comes back once.
    auto r = preparedResonator (48000.0, singleBank (480.0f, 0.0f));
    // A first-order high-pass starting from silence multiplies the first sample it meets by its
    // coefficient, which sets the height of the echo expected below.
    const float hp = r->bankHighpass[0].coefficient;

    std::vector<float> bank;
    for (int n = 0; n < 300; ++n)
    {
        r->process (n == 0 ? 1.0f : 0.0f);
        bank.push_back (r->bankOutput[0]);
    }

    for (int n = 0; n < 100; ++n)
        ASSERT_EQ (bank[(std::size_t) n], 0.0f) << n;
    // The impulse went in at sample 0, so all four combs return it at sample 100; they add up to 4
    // before the high-pass.
    EXPECT_FLOAT_EQ (bank[100], 4.0f * hp);
    // After the echo only the high-pass's decay remains.
    EXPECT_LT (std::abs (bank[101]), 0.02f);
    // Banks with level 0 report exactly zero.
    EXPECT_EQ (r->bankOutput[1], 0.0f);
    EXPECT_EQ (r->bankOutput[2], 0.0f);
}

TEST (MetalResonator, CombFeedbackRepeatsTheEchoScaledByItsTrim)
{
    auto controls = singleBank (480.0f, 0.5f);
    controls.metalBankHighpassCutoff = { 20.0f, 20.0f, 20.0f };
    auto r = preparedResonator (48000.0, controls);

    std::vector<float> comb0;
    for (int n = 0; n < 320; ++n)
    {
        r->process (n == 0 ? 1.0f : 0.0f);
        const auto& comb = r->combs[0];
        // writeIndex already points at the next slot, so the sample just written lies one behind
        // it. The mask takes care of the wrap: with writeIndex at 0, -1 & mask is the last slot.
        comb0.push_back (comb.buffer[(std::size_t) ((comb.writeIndex - 1) & comb.mask)]);
    }
    // What was written: the input, then each echo times the trim.
    EXPECT_EQ (comb0[0], 1.0f);
    // With a trim of 0.5 the echoes are 0.5, 0.25 and 0.125, powers of two that a float holds
    // exactly, so exact comparison works.
    EXPECT_EQ (comb0[100], 0.5f);
    EXPECT_EQ (comb0[200], 0.25f);
    EXPECT_EQ (comb0[300], 0.125f);
    EXPECT_EQ (comb0[150], 0.0f);
}

TEST (MetalResonator, CombIsSilentUntilItHasReceivedItsWholeDelay)
{
    auto r = preparedResonator (48000.0, singleBank (480.0f, 0.9f));
    // Fill the lines with signal, then reset: the old contents must not be heard.
    for (int n = 0; n < 5000; ++n)
        r->process (0.8f);
    // After a reset, filled counts from 0 again, and a comb gives nothing until it has taken in
    // its whole delay. That is what keeps whatever the buffer still holds from being heard.
    r->reset();

    for (int n = 0; n < 100; ++n)
    {
        r->process (0.0f);
        ASSERT_EQ (r->bankOutput[0], 0.0f) << n;
        // One more sample is counted per call, so after 100 calls the comb has taken in its delay
        // of 100 samples.
        ASSERT_EQ (r->combs[0].filled, (std::size_t) n + 1);
    }
}

// A note start resets the resonator without tuning it again; only a new rate does.
TEST (MetalResonator, ResetPlaysAsAFreshResonatorAndANewRateRetunes)
{
    // With everything on, reset has to restore the vibrato, the shifters and the filters as well
    // as the lines. Anything forgotten would make the exact comparisons below fail.
    const auto controls = everythingOn();
    const auto impulseResponse = [] (MetalResonator& r)
    {
        std::vector<float> out;
        for (int n = 0; n < 4000; ++n)
            out.push_back (r.process (n == 0 ? 1.0f : 0.0f));
        return out;
    };

    auto fresh = preparedResonator (48000.0, controls);
    const auto expected = impulseResponse (*fresh);

    auto played = preparedResonator (48000.0, controls);
    for (int n = 0; n < 5000; ++n)
        played->process (0.8f);
    played->reset();
    EXPECT_EQ (impulseResponse (*played), expected);

    auto moved = preparedResonator (48000.0, controls);
    // The controls are not applied again after the second prepare, so prepare itself must derive
    // the delays anew from the controls it kept.
    moved->prepare (96000.0);
    auto atNewRate = preparedResonator (96000.0, controls);
    for (size_t k = 0; k < moved->combs.size(); ++k)
        EXPECT_EQ (moved->combs[k].delay, atNewRate->combs[k].delay) << k;
    EXPECT_EQ (moved->dispersionDelaySamples, atNewRate->dispersionDelaySamples);
    EXPECT_EQ (impulseResponse (*moved), impulseResponse (*atNewRate));
}

TEST (MetalResonator, AllpassesShorterThanHalfASampleAreSkipped)
{
    struct Case { float setting; bool firstRuns; bool secondRuns; };
    // The settings step over both thresholds: at 0.068 neither allpass reaches half a sample, at
    // 0.075 only the first does, and at 0.082 both do. The first one is therefore the longer of
    // the two.
    for (const auto& c : { Case { 0.068f, false, false }, Case { 0.075f, true, false }, Case { 0.082f, true, true },
                           Case { 0.7f, true, true } })
    {
        auto controls = dispersionOnly();
        controls.metalAllpassDelay = c.setting;
        auto r = preparedResonator (44100.0, controls);
        for (int n = 0; n < 10; ++n)
            r->process (0.5f);
        // An allpass that runs counts one sample per call, ten in all, so its fill count tells
        // whether it was skipped. The dispersion line fills in every case.
        EXPECT_EQ (r->allpassFilledA == 10, c.firstRuns) << c.setting;
        EXPECT_EQ (r->allpassFilledB == 10, c.secondRuns) << c.setting;
        EXPECT_EQ (r->dispersionFilled, 10u);
    }
}

TEST (MetalResonator, ShiftsBelowOneHundredthOfAHertzAreOff)
{
    auto controls = singleBank (480.0f, 0.5f);
    // The limit itself counts as on, in either direction: 0.005 is off, while -0.01 and 0.01 are
    // on.
    controls.metalBankShift = { 0.005f, -0.01f, 0.01f };
    controls.metalBankLevel = { 1.0f, 1.0f, 0.0f };
    auto r = preparedResonator (48000.0, controls);
    EXPECT_FALSE (r->shiftEnabled[0]);
    EXPECT_TRUE (r->shiftEnabled[1]);
    EXPECT_TRUE (r->shiftEnabled[2]);
    EXPECT_EQ (r->shiftMask[0], 0);
    EXPECT_EQ (r->shiftMask[1], 1);
    // shiftEnabled looks at the shift alone, shiftMask also at whether the bank is audible, so
    // bank 2 is enabled here yet masked out.
    EXPECT_EQ (r->shiftMask[2], 0); // silent bank: not shifted
    EXPECT_TRUE (r->anyShift);
    EXPECT_LT (r->shiftStepSin[1], 0.0f); // downwards
}

// The phasor turns by 1200 / 48000, a fortieth of a turn, in each sample. Rounding would slowly
// change its length, and with it the loudness of the shifted bank, so it is renormalised at
// intervals.
TEST (MetalResonator, ShifterPhasorKeepsUnitLength)
{
    auto controls = singleBank (480.0f, 0.5f);
    controls.metalBankShift = { 1200.0f, 0.0f, 0.0f };
    auto r = preparedResonator (48000.0, controls);
    // Ten seconds at 48 kHz, long enough for such drift to build up if the renormalising stopped
    // working.
    for (int n = 0; n < 480000; ++n)
        r->process (n % 1000 == 0 ? 1.0f : 0.0f);
    const float length = std::hypot (r->shiftCos[0], r->shiftSin[0]);
    EXPECT_NEAR (length, 1.0f, 1.0e-4f);
    EXPECT_GE (r->shiftRenormCounter[0], 0);
    // The counter stays in 0 to 255, so at most 256 samples pass between corrections.
    EXPECT_LT (r->shiftRenormCounter[0], 256);
}

TEST (MetalResonator, ShifterMovesAToneByTheShift)
{
    // A 1 kHz tone through a bank of four 10 Hz combs without feedback, shifted up by
    // 500 Hz: the tone moves to 1.5 kHz. The allpass pair is only roughly in
    // quadrature (about 48 degrees apart at 1 kHz), so some of the lower sideband stays.
    auto controls = singleBank (10.0f, 0.0f);
    // Without feedback the 10 Hz combs are plain delays of 4800 samples, which is exactly 100
    // periods of the 1 kHz tone.
    controls.metalBankShift = { 500.0f, 0.0f, 0.0f };
    auto r = preparedResonator (48000.0, controls);

    constexpr int length = 48000;
    std::vector<float> out;
    for (int n = 0; n < length; ++n)
    {
        r->process (0.25f * std::sin (6.2831853f * 1000.0f * (float) n / 48000.0f));
        out.push_back (r->bankOutput[0]);
    }

    // Strength of one frequency, found by correlating with a cosine and a sine. Only the second
    // half is used, well after the delay of 4800 samples and the onset. Its 24000 samples hold
    // 250, 500 and 750 whole periods of the three frequencies tested, so they do not leak into
    // each other.
    auto power = [&] (float frequency)
    {
        double re = 0.0, im = 0.0;
        for (int n = length / 2; n < length; ++n)
        {
            const double w = 6.283185307179586 * frequency * n / 48000.0;
            re += out[(std::size_t) n] * std::cos (w);
            im += out[(std::size_t) n] * std::sin (w);
        }
        return re * re + im * im;
    };

    EXPECT_GT (power (1500.0f), 4.0 * power (500.0f));
    EXPECT_GT (power (1500.0f), 1.0e4 * power (1000.0f));
}

TEST (MetalResonator, SilentBankKeepsItsCombsFrozen)
{
    auto controls = singleBank (480.0f, 0.9f);
    // All banks play first, so that bank 1 has real contents in its lines when it falls silent.
    controls.metalBankLevel = { 1.0f, 1.0f, 1.0f };
    auto r = preparedResonator (48000.0, controls);
    for (int n = 0; n < 1000; ++n)
        r->process (n % 50 == 0 ? 0.7f : 0.0f);

    // A level of 0.0001 still counts as silent; the 0.00011 used further down is audible.
    controls.metalBankLevel[1] = 0.0001f;
    r->applyControls (controls);
    EXPECT_FALSE (r->bankAudible[1]);

    struct FrozenComb
    {
        std::int32_t writeIndex, mask;
        std::size_t filled;
        std::vector<float> buffer;
    };
    std::vector<FrozenComb> frozen;
    for (int k = 4; k < 8; ++k)
    {
        const auto& comb = r->combs[(std::size_t) k];
        // The buffer is copied out, because comparing against a reference to the same live buffer
        // would pass whatever happened to it.
        frozen.push_back ({ comb.writeIndex, comb.mask, comb.filled, std::vector<float> (comb.buffer.begin(), comb.buffer.end()) });
    }
    const auto highpass = r->bankHighpass[1];
    for (int n = 0; n < 2000; ++n)
    {
        r->process (0.3f);
        ASSERT_EQ (r->bankOutput[1], 0.0f);
    }
    for (int k = 0; k < 4; ++k)
    {
        const auto& now = r->combs[(std::size_t) k + 4];
        EXPECT_EQ (now.writeIndex, frozen[(std::size_t) k].writeIndex);
        EXPECT_EQ (now.filled, frozen[(std::size_t) k].filled);
        EXPECT_EQ (std::vector<float> (now.buffer.begin(), now.buffer.end()), frozen[(std::size_t) k].buffer);
    }
    EXPECT_EQ (r->bankHighpass[1].previousOutput, highpass.previousOutput);

    controls.metalBankLevel[1] = 0.00011f;
    r->applyControls (controls);
    r->process (0.3f);
    // The comb goes on from where it stopped: a single sample moves the write position by one,
    // wrapped by the mask.
    EXPECT_EQ (r->combs[4].writeIndex, (frozen[0].writeIndex + 1) & frozen[0].mask);
}

// Switching the bypass clears the loop's histories, so old sound cannot burst out when the
// dispersion returns. Played on from there, the resonator must match one that has never played,
// sample for sample.
TEST (MetalResonator, SwitchingTheDispersionBypassRestartsTheLoopFromSilence)
{
    auto on = dispersionOnly();
    on.metalFeedbackDb = -1.0f;
    auto fresh = preparedResonator (48000.0, on);
    auto r = preparedResonator (48000.0, on);

    for (int n = 0; n < 3000; ++n)
        r->process (std::sin ((float) n * 0.05f));
    EXPECT_GT (r->dispersionFilled, 0u);

    auto off = on;
    off.metalDispBypass = true;
    r->applyControls (off);
    EXPECT_EQ (r->dispersionFilled, 0u);
    EXPECT_EQ (r->allpassFilledA, 0u);
    EXPECT_EQ (r->phaseFilled, 0u);
    EXPECT_EQ (r->previousOutput, 0.0f);

    r->applyControls (on);
    for (int n = 0; n < 2000; ++n)
    {
        const float x = n == 0 ? 1.0f : 0.0f;
        ASSERT_EQ (r->process (x), fresh->process (x)) << n;
    }
}

TEST (MetalResonator, OtherControlChangesKeepTheHistories)
{
    auto controls = everythingOn();
    auto r = preparedResonator (48000.0, controls);
    for (int n = 0; n < 3000; ++n)
        r->process (0.2f * std::sin ((float) n * 0.1f));

    // Taken just before the change. A reset anywhere in applyControls would set them back to zero
    // and be heard as a gap.
    const auto dispersionFilled = r->dispersionFilled;
    const auto combFilled = r->combs[5].filled;
    const auto previous = r->previousOutput;

    controls.metalDispMix = 0.3f;
    controls.metalCombFrequency[5] = 777.0f;
    controls.metalFeedbackDb = -3.0f;
    r->applyControls (controls);

    EXPECT_EQ (r->dispersionFilled, dispersionFilled);
    EXPECT_EQ (r->combs[5].filled, combFilled);
    EXPECT_EQ (r->previousOutput, previous);
    // The comb is retuned in place: 48000 / 777 is about 61.8 samples, read from the contents
    // already in its line.
    EXPECT_FLOAT_EQ (r->combs[5].delay, 48000.0f / 777.0f);
    // -3 dB is a gain of 10^(-3/20), about 0.708.
    EXPECT_NEAR (r->feedbackGain, std::pow (10.0f, -3.0f / 20.0f), 1.0e-6f);
}

TEST (MetalResonator, TuningIsRecomputedOnlyForChangedControls)
{
    auto controls = singleBank (480.0f, 0.5f);
    auto r = preparedResonator (48000.0, controls);

    // Mark derived values; a change elsewhere must not recompute them.
    r->combs[1].delay = 12345.0f;
    // These values could not come from the controls, so if they survive, nothing recomputed them.
    r->feedbackGain = 42.0f;

    auto next = controls;
    next.metalCombFrequency[0] = 960.0f;
    r->applyControls (next);
    // Only comb 0 changed: 48000 / 960 is 50 samples, while comb 1 keeps its mark.
    EXPECT_FLOAT_EQ (r->combs[0].delay, 50.0f);
    EXPECT_EQ (r->combs[1].delay, 12345.0f);
    EXPECT_EQ (r->feedbackGain, 42.0f);

    // Equal controls are skipped altogether.
    r->combs[0].delay = 1.0f;
    r->applyControls (next);
    EXPECT_EQ (r->combs[0].delay, 1.0f);

    // The second argument forces a full recalculation although the controls are the same, so comb
    // 1 returns to 48000 / 480 = 100 samples.
    r->updateTuning (next, true);
    EXPECT_FLOAT_EQ (r->combs[1].delay, 100.0f);
}

TEST (MetalResonator, ZeroDispersionDelayIsTheShortestLoopNotTheLongest)
{
    auto controls = dispersionOnly();
    // A read 0 samples behind the write position lands on the slot about to be overwritten, the
    // oldest in the line. Zero must therefore be raised to the shortest delay, or the loop would
    // last all 8192 samples.
    controls.metalDispDelay = 0.0f;
    controls.metalAllpassDelay = 0.0f;
    controls.metalFeedbackDb = -0.1f;
    auto r = preparedResonator (48000.0, controls);

    // The impulse must come round within a few samples, not after the whole line.
    float late = 0.0f, early = 0.0f;
    for (int n = 0; n < 9000; ++n)
    {
        const float y = r->process (n == 0 ? 1.0f : 0.0f);
        if (n > 0 && n < 50)
            early += std::abs (y);
        // The window lies around 8192, where an echo after the whole line would arrive.
        if (n >= 8190 && n < 8200)
            late = std::max (late, std::abs (y));
    }
    EXPECT_GT (early, 0.1f);
    EXPECT_LT (late, 0.01f);
}

TEST (MetalResonator, ControlsSetDirectlyOutOfRangeStayInsideTheLines)
{
    // Controls set by hand skip the clamps of fromParameters, so the tuning must itself keep each
    // delay within its line. Otherwise a read could reach past the buffer or back to the wrong
    // samples.
    auto r = preparedResonator (48000.0, everythingOn());
    auto c = everythingOn();
    c.metalDispDelay = 50.0f;
    c.metalAllpassDelay = 9.0f;
    c.metalPhaseDistortion = 1.0e6f;
    c.metalVibratoDepth = 1.0e3f;
    c.metalVibratoSpeed = 1.0e9f;
    c.metalCombFrequency.fill (notANumber);
    r->applyControls (c);

    EXPECT_LE (r->dispersionDelaySamples, (float) r->dispersionBuffer.size());
    EXPECT_LE (r->allpassDelayA, (float) r->allpassBufferA.size());
    EXPECT_LE (r->phaseDistortionSamples, (float) r->phaseBuffer.size());
    // An increment of at most one cycle per sample; unlimited, 1e9 Hz at 48 kHz would be about
    // 20833.
    EXPECT_LE (r->vibratoIncrement, 1.0f);
    EXPECT_FLOAT_EQ (r->combs[0].delay, 4800.0f); // NaN tuning takes the lowest frequency

    for (int n = 0; n < 20000; ++n)
        ASSERT_TRUE (std::isfinite (r->process (n % 5 == 0 ? 1.0f : -0.5f))) << n;
}

// Loop gains close to 1 are where rounding or a wrong gain would make the sound grow without end.
// A second of noise feeds the loops, then a second of silence shows whether they settle.
TEST (MetalResonator, OutputStaysBoundedAtMaximumFeedback)
{
    auto controls = everythingOn();
    controls.metalFeedbackDb = -0.1f;
    controls.metalAllpass1 = 0.98f;
    controls.metalAllpass2 = -0.98f;
    controls.metalPhaseDistortion = 1.0f;
    controls.metalDispMix = 1.0f;
    controls.metalCombMix = 1.0f;
    controls.metalCombFeedbackTrim.fill (0.995f);
    controls.metalBankHighpassCutoff.fill (20.0f);
    auto r = preparedResonator (48000.0, controls);

    juce::Random random (7);
    float peak = 0.0f;
    for (int n = 0; n < 96000; ++n)
    {
        const float x = n < 48000 ? random.nextFloat() * 2.0f - 1.0f : 0.0f;
        const float y = r->process (x);
        ASSERT_TRUE (std::isfinite (y)) << n;
        peak = std::max (peak, std::abs (y));
        for (const float b : r->bankOutput)
            ASSERT_LT (std::abs (b), 64.0f) << n;
    }
    EXPECT_LT (peak, 64.0f);
    // Guards the bound above: a resonator that gave out nothing would also stay below 64.
    EXPECT_GT (peak, 0.1f);
}

TEST (MetalResonator, ExtremeSettingsNeverGiveNaNInfinityOrSubnormals)
{
    struct Extreme { float dispDelay, allpassDelay, allpassGain, feedbackDb, phase, vibrato, trim, shift, highpass, frequency, level; };
    // The third row's level, 0.0002, is just above the limit of silence, and the last two rows use
    // the smallest shifts that count as on.
    const Extreme extremes[] {
        { 0.0f, 0.0f, -0.98f, -60.0f, 0.0f, 0.0f, 0.0f, 0.0f, 20.0f, 10.0f, 1.0f },
        { 0.02f, 1.0f, 0.98f, -0.1f, 1.0f, 1.0f, 0.995f, 1200.0f, 18000.0f, 18000.0f, 1.0f },
        { 0.02f, 1.0f, -0.98f, -0.1f, 1.0f, 1.0f, 0.995f, -1200.0f, 20.0f, 10.0f, 0.0002f },
        { 0.0001f, 0.07f, 0.98f, -0.1f, 0.01f, 1.0f, 0.995f, 0.01f, 20.0f, 18000.0f, 1.0f },
        { 0.01f, 0.5f, 0.5f, -30.0f, 0.5f, 0.5f, 0.5f, -0.01f, 1000.0f, 1000.0f, 0.5f },
    };

    for (const double rate : { 44100.0, 96000.0 })
        for (const auto& e : extremes)
        {
            auto c = everythingOn();
            c.metalDispDelay = e.dispDelay;
            c.metalAllpassDelay = e.allpassDelay;
            c.metalAllpass1 = e.allpassGain;
            // The two allpasses get gains of opposite sign, so each row tries both ends.
            c.metalAllpass2 = -e.allpassGain;
            c.metalFeedbackDb = e.feedbackDb;
            c.metalPhaseDistortion = e.phase;
            c.metalVibratoDepth = e.vibrato;
            c.metalVibratoSpeed = 50.0f;
            c.metalCombFeedbackTrim.fill (e.trim);
            c.metalBankShift.fill (e.shift);
            c.metalBankHighpassCutoff.fill (e.highpass);
            c.metalCombFrequency.fill (e.frequency);
            c.metalBankLevel.fill (e.level);
            c.metalDispMix = 1.0f;
            c.metalCombMix = 1.0f;
            auto r = preparedResonator (rate, c);

            // A loud burst, then a long silence in which every state decays away.
            const int samples = (int) rate * 4;
            for (int n = 0; n < samples; ++n)
            {
                const float x = n < 200 ? (n % 2 == 0 ? 1.0f : -1.0f) : 0.0f;
                const float y = r->process (x);
                ASSERT_TRUE (isClean (y)) << "rate " << rate << " sample " << n << " value " << y;
                for (const float b : r->bankOutput)
                    ASSERT_TRUE (isClean (b)) << "rate " << rate << " sample " << n;
            }
            // The lines are checked too, since a subnormal can circulate in them while the sum at
            // the output still looks normal.
            for (const auto& comb : r->combs)
                for (const float v : comb.buffer)
                    ASSERT_TRUE (isClean (v));
            for (const float v : r->dispersionBuffer)
                ASSERT_TRUE (isClean (v));
            EXPECT_TRUE (isClean (r->combDcOutput));
            EXPECT_TRUE (isClean (r->dcOutput));
        }
}

TEST (MetalResonator, ControlsThatTheResonatorDoesNotReadLeaveItsOutputUnchanged)
{
    auto controls = everythingOn();
    auto a = preparedResonator (48000.0, controls);

    // Each of these differs from what a was given. If the resonator starts to read one of them,
    // the exact comparison fails and that control has to leave this list.
    controls.cymbalStrike = 0.1f;
    controls.cymbalWash = 0.9f;
    controls.metalDispFeedback = 0.0f;
    controls.metalAllpass = 1.0f;
    controls.metalDrive = 0.0f;
    controls.metalVibratoSmoothing = 0.9f;
    controls.metalCombLevel.fill (0.25f);
    controls.metalBankPan = { 1.0f, -1.0f, 0.0f };
    auto b = preparedResonator (48000.0, controls);

    for (int n = 0; n < 4000; ++n)
    {
        const float x = n < 10 ? 1.0f : 0.0f;
        ASSERT_EQ (a->process (x), b->process (x)) << n;
        for (int bank = 0; bank < MetalResonator::numBanks; ++bank)
            ASSERT_EQ (a->bankOutput[bank], b->bankOutput[bank]) << n;
    }
}

// Output of a fixed setting, captured once from this implementation so that later
// optimisations can be checked against it. Regenerate only on purpose.
TEST (MetalResonator, MatchesItsGoldenOutput)
{
    struct Golden { int sample; float output, bank0, bank1, bank2; };
    const Golden golden[] {
        { 249, 0.173069388f, -0.000320993364f, 0.0890454575f, -0.0082679186f },
        { 499, 0.0186435282f, 0.0320523977f, -0.0317482464f, 0.0182948392f },
        { 749, -0.0758108273f, -0.0814122856f, 0.00228606863f, -0.0514967144f },
        { 999, 0.274022371f, -0.106283888f, 0.32461533f, 0.100832313f },
        { 1249, -0.0278338455f, -0.0102782845f, -0.0338167325f, 0.0302096941f },
        { 1499, -0.403284192f, -0.248107746f, 0.0180054344f, -0.276331961f },
        { 1749, 0.172097862f, -0.114394948f, 0.0760345832f, 0.236948282f },
        { 1999, -0.0448710807f, -0.0705640614f, -0.0764382929f, 0.0778942406f },
        { 2249, 0.111161433f, 0.0952727646f, 0.0152022615f, 0.0251631811f },
        { 2499, -0.069484055f, -0.0150614809f, 8.66865739e-05f, -0.0694433376f },
        { 2749, -0.0716400817f, -0.0456159562f, -0.0604899004f, 0.012215876f },
        { 2999, -0.04831779f, -0.000949079404f, -0.096702069f, 0.0292543005f },
        { 3249, 0.0104549918f, 0.0158644728f, -0.0273994599f, 0.0236711819f },
        { 3499, -0.0609081201f, -0.0275983177f, 0.00574961212f, -0.0532804541f },
        { 3749, -0.0318367667f, -0.0121609056f, -0.0209228583f, -0.000742988312f },
        { 3999, -0.0266223885f, -0.0396725349f, 0.0184923001f, -0.0249288771f },
    };

    auto controls = everythingOn();
    controls.metalCombFeedbackTrim.fill (0.9f);
    controls.metalFeedbackDb = -3.0f;
    auto r = preparedResonator (48000.0, controls);

    // The noise comes from a small generator kept here, so the input cannot change with a library.
    // The seed wraps modulo 2^32; its upper 24 bits, divided by 2^23 and less 1, lie in [-1, 1).
    // The first seed, 1015568748, gives 3967065 / 8388608 - 1, about -0.527. Changing any of this
    // makes the stored table useless.
    std::uint32_t seed = 1;
    std::size_t next = 0;
    for (int n = 0; n < 4000 && next < std::size (golden); ++n)
    {
        float x = 0.0f;
        if (n < 64)
        {
            seed = seed * 1664525u + 1013904223u;
            x = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
        }
        const float y = r->process (x);
        if (n == golden[next].sample)
        {
            // The tolerance leaves room for a different order of rounding, but not for a change in
            // the sound.
            EXPECT_NEAR (y, golden[next].output, 1.0e-5f) << n;
            EXPECT_NEAR (r->bankOutput[0], golden[next].bank0, 1.0e-5f) << n;
            EXPECT_NEAR (r->bankOutput[1], golden[next].bank1, 1.0e-5f) << n;
            EXPECT_NEAR (r->bankOutput[2], golden[next].bank2, 1.0e-5f) << n;
            ++next;
        }
    }
    // Makes sure that every row was reached; rows out of order would be passed over without a
    // comparison.
    EXPECT_EQ (next, std::size (golden));
}

struct BlockCase
{
    const char* name;
    Controls controls;
    // The default lets most cases name only their controls; a case at another rate adds it as a
    // third value.
    double rate = 48000.0;
};

std::ostream& operator<< (std::ostream& os, const BlockCase& c)
{
    return os << c.name;
}

std::vector<BlockCase> blockCases()
{
    std::vector<BlockCase> cases;
    cases.push_back ({ "everything on", everythingOn() });

    auto shortCombs = everythingOn();
    // Delays of 2 to 9 samples: the shortest lines, and those either side of four.
    const float frequencies[] { 24000.0f, 16000.0f, 12000.0f, 9600.0f, 8000.0f, 6857.0f,
                                6000.0f, 5333.0f, 19000.0f, 10000.0f, 11000.0f, 4000.0f };
    for (std::size_t k = 0; k < 12; ++k)
        shortCombs.metalCombFrequency[k] = frequencies[k];
    shortCombs.metalCombFeedbackTrim.fill (0.995f);
    // Bank 0 stays plain while the others shift up and down, so short combs are tried with and
    // without a shifter.
    shortCombs.metalBankShift = { 0.0f, 40.0f, -700.0f };
    cases.push_back ({ "short combs", shortCombs });

    // Every bank of combs of at most eight samples, each bank's shortest different,
    // without the shifters: all three banks go through at once.
    auto shortBanks = everythingOn();
    // At 48 kHz the shortest combs of the banks are 18000 Hz (2.67 samples), 12000 Hz (4) and 8000
    // Hz (6); the longest of all is 6000 Hz with 8. At 32 kHz, 18000 Hz gives 1.78, raised to 2.
    const float shortFrequencies[] { 18000.0f, 9000.0f, 7000.0f, 6000.0f, 12000.0f, 11000.0f,
                                     10000.0f, 6500.0f, 8000.0f, 7500.0f, 6900.0f, 6100.0f };
    for (std::size_t k = 0; k < 12; ++k)
        shortBanks.metalCombFrequency[k] = shortFrequencies[k];
    shortBanks.metalCombFeedbackTrim.fill (0.995f);
    shortBanks.metalBankShift = { 0.0f, 0.0f, 0.0f };
    cases.push_back ({ "banks of combs of eight samples or less", shortBanks });
    // At 32 kHz the highest tunings give combs of two samples, each waiting on the last.
    cases.push_back ({ "banks of combs down to two samples, at 32 kHz", shortBanks, 32000.0 });

    auto silentBank = everythingOn();
    silentBank.metalBankLevel = { 0.0f, 0.6f, 1.0f };
    silentBank.metalVibratoDepth = 1.0f;
    silentBank.metalVibratoSpeed = 50.0f;
    // The shortest loop means that each sample soon depends on those just before it, so a run
    // cannot be worked out in one independent pass.
    silentBank.metalDispDelay = 0.0f;
    silentBank.metalFeedbackDb = -0.1f;
    cases.push_back ({ "silent bank, shortest loop", silentBank });

    auto noAllpass = everythingOn();
    noAllpass.metalAllpassDelay = 0.0f;
    noAllpass.metalPhaseDistortion = 0.0f;
    noAllpass.metalVibratoDepth = 0.0f;
    // The other extreme: 0.02 s is 960 samples, far longer than a run of 64, so nothing written in
    // a run is read back within it.
    noAllpass.metalDispDelay = 0.02f;
    cases.push_back ({ "no allpass, no phase distortion, no vibrato", noAllpass });

    auto shortAllpasses = everythingOn();
    shortAllpasses.metalAllpassDelay = 0.12f;
    // A loop of 14 to 82 samples: longer than some runs, shorter than others.
    shortAllpasses.metalDispDelay = 0.001f;
    shortAllpasses.metalVibratoDepth = 0.7f;
    cases.push_back ({ "allpasses of a few samples, a loop about a run long", shortAllpasses });

    auto combsOnly = bypassedControls();
    combsOnly.metalCombBypass = false;
    combsOnly.metalCombFeedbackTrim.fill (0.9f);
    cases.push_back ({ "combs only", combsOnly });

    auto dispersionAlone = dispersionOnly();
    dispersionAlone.metalPhaseDistortion = 1.0f;
    dispersionAlone.metalVibratoDepth = 0.7f;
    cases.push_back ({ "dispersion only", dispersionAlone });
    return cases;
}

class MetalResonatorBlocks : public ::testing::TestWithParam<BlockCase>
{
};

// The instrument runs the resonator in runs of samples; those must give exactly what
// one sample at a time gives, through the filling of every line and after restarts.
TEST_P (MetalResonatorBlocks, RunsGiveExactlyTheSamplesOfOneAtATime)
{
    auto single = preparedResonator (GetParam().rate, GetParam().controls);
    auto blocked = preparedResonator (GetParam().rate, GetParam().controls);

    constexpr int chunk = MetalResonator::blockChunk;
    // Uneven runs, so that line ends and wraps fall at different places within a run. No count may
    // exceed blockChunk, the size of the arrays below. One pass over the list is 583 samples, and
    // 480 rounds make 30 passes, 17490 samples.
    const int counts[] { 1, 7, 64, 37, 64, 3, 64, 64, 13, 64, 2, 5, 64, 4, 64, 63 };
    std::uint32_t seed = 7;
    int n = 0;
    // Long enough for every line to fill and wrap round.
    for (int round = 0; round < 480; ++round)
    {
        // Happens once, at round 299, after 10877 samples: the 8192-sample lines have wrapped by
        // then, and 6613 samples are left to fill the combs again.
        if (round % 300 == 299)
        {
            single->reset();
            blocked->reset();
        }

        const int count = counts[(std::size_t) round % std::size (counts)];
        float input[chunk], output[chunk], banks[MetalResonator::numBanks][chunk];
        for (int i = 0; i < count; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            const float noise = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
            // Three loud rounds in twenty and quiet ones between, so decaying tails are compared
            // as well as strong signals.
            input[i] = round % 20 < 3 ? noise * 1.5f : noise * 0.01f;
        }

        blocked->processBlock (input, output, banks, count);
        for (int i = 0; i < count; ++i, ++n)
        {
            const float y = single->process (input[i]);
            // Bytes are compared because == would take 0.0 and -0.0 for equal.
            ASSERT_EQ (std::memcmp (&y, &output[i], sizeof (float)), 0) << "sample " << n;
            for (int b = 0; b < MetalResonator::numBanks; ++b)
                ASSERT_EQ (std::memcmp (&single->bankOutput[b], &banks[b][i], sizeof (float)), 0)
                    << "sample " << n << ", bank " << b;
        }
        // After a block, bankOutput must hold the last sample's values, as it does after process,
        // so that callers can change between the two.
        for (int b = 0; b < MetalResonator::numBanks; ++b)
            ASSERT_EQ (std::memcmp (&single->bankOutput[b], &blocked->bankOutput[b], sizeof (float)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, MetalResonatorBlocks, ::testing::ValuesIn (blockCases()));

TEST (MetalResonator, ProcessingAllocatesNothingAfterPrepare)
{
    auto controls = everythingOn();
    auto r = preparedResonator (48000.0, controls);

    // Created after the resonator, so that the allocations of prepare are not counted.
    TestSupport::AllocationCounter counter;
    for (int n = 0; n < 48000; ++n)
        r->process (n % 100 == 0 ? 1.0f : 0.0f);

    // Control changes and reset are held to the same rule as process: toggling the bypass,
    // retuning a comb and restarting must all make do with the memory already there.
    controls.metalDispBypass = true;
    r->applyControls (controls);
    controls.metalDispBypass = false;
    controls.metalCombFrequency[3] = 2000.0f;
    r->applyControls (controls);
    r->reset();
    for (int n = 0; n < 4800; ++n)
        r->process (0.1f);

    EXPECT_EQ (counter.count(), 0u);
}

TEST (MetalResonator, MovesItsBuffersWithoutCopying)
{
    auto a = preparedResonator (48000.0, everythingOn());
    // Taken before the move, since a must not be relied on afterwards. The same address in b shows
    // that the memory was handed over, not copied.
    const float* data = a->combs[0].buffer.data();
    auto b = std::make_unique<MetalResonator> (std::move (*a));
    EXPECT_EQ (b->combs[0].buffer.data(), data);
    EXPECT_EQ (b->dispersionBuffer.size(), 8192u);
}

} // namespace
