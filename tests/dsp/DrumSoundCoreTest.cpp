/*
 * Checks the stages of a drum voice: filter, drive, equaliser, pan, sources, clapper, resonator
 * and the detector that ends a ringing voice. Some tests call SoundCore's functions directly and
 * compare numbers. The others build a record, trigger a sound with it, render in blocks and then
 * measure the audio or read the voice's state. A sound must be prepared before it is triggered and
 * triggered before it is processed. A new trigger can move the voice to another core, so voice()
 * has to be asked again after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/DrumSound.h"
#include "dsp/DrumSoundTesting.h"

using namespace DrumSoundTesting;
using SoundCore = DSP::DrumSound::SoundCore;

namespace
{
// The filter envelope's idle level scales every constant cutoff.
constexpr float idleEnvelopeLevel = 0.9713478f;

// The floor makes silence read as -240 dB instead of minus infinity, so the result stays finite
// and can be compared.
double decibels (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-12)); }

// A quiet, steady sine so the drive curve stays linear to within 1e-6.
DSP::DrumParameters steadySine (double hz)
{
    auto p = sineRecord (pitchForFrequency (hz), 10.0f);
    p.velOsc = 1.0f; // velocity 0.02 scales the oscillator to 0.02 before the drive
    p.velVol = 0.0f;
    return p;
}

juce::AudioBuffer<float> renderSteady (const DSP::DrumParameters& record, int numSamples, double sampleRate = 48000.0)
{
    // Each call starts with a new sound, so two renders differ only through their records and can
    // be compared sample by sample.
    auto sound = makeSound (sampleRate, 64);
    auto out = makeBuffer (numSamples);
    sound->setParameters (record);
    sound->trigger (0.02f, 36, record, false, false);
    renderBlocks (*sound, out, 0, numSamples, 64);
    return out;
}

// Gain of the filter at hz for a response setting, against the sine's known level:
// 0.02 oscillator gain, half scale, the envelope's slow linear fall, centre pan.
double filterGainDb (float type, double hz, float cutoff)
{
    auto filtered = steadySine (hz);
    filtered.filterType = type;
    // The idle envelope will multiply the cutoff by 0.9713, so it is divided out beforehand: for
    // 1000 Hz the record gets about 1029.5 Hz.
    filtered.filterCutoff = cutoff / idleEnvelopeLevel;

    // The measurement skips the first quarter second and covers the next. At 48 kHz the test
    // frequencies complete whole cycles in 12000 samples (60 Hz makes 15), so the RMS does not
    // depend on phase.
    constexpr int start = 12000;
    constexpr int length = 12000;
    const auto a = renderSteady (filtered, start + length);
    // The envelope is taken at the middle of the window, where a linear fall has its mean: 1 -
    // 17952 / 480001 = 0.9626.
    const double envelope = 1.0 - (start + length / 2 - 48) / (10.0 * 48000.0 + 1.0);
    // One square root of 0.5 is the RMS of a sine with peak 1, the other the gain of the centre
    // pan. Together this gives 0.5 * 0.02 * 0.9626 * 0.5, or about 0.0048.
    const double expected = 0.5 * 0.02 * envelope * std::sqrt (0.5) * std::sqrt (0.5);
    return decibels (rms (a, 0, start, length) / expected);
}
} // namespace

TEST (SoundCoreFilter, CoefficientsFollowTheSineOfTheHalvedCutoff)
{
    struct Case { double rate; float cutoff; float resonance; float frequency; float damping; };
    // 20 kHz at 44.1 kHz lies below half the rate, so it is not limited: F = 2 sine(0.1134).
    const Case cases[] {
        { 44100.0, 20000.0f, 0.707f, 1.3052554f, 0.8796396f },
        { 44100.0, 22050.0f, 0.707f, 1.4117647f, 0.7107843f },
        { 44100.0, 30000.0f, 0.707f, 1.4117647f, 0.7107843f },
        { 96000.0, 20000.0f, 0.707f, 0.6454034f, 2.0f },
        { 48000.0, 1000.0f, 1.0f, 0.0665208f, 2.0f },
        { 48000.0, 1000.0f, 0.1f, 0.0665208f, 2.0f },
        { 48000.0, 1000.0f, 1.5f, 0.0665208f, 0.4803286f },
        { 48000.0, 1000.0f, 2.0f, 0.0665208f, 0.3182072f },
        { 48000.0, 1000.0f, 10.0f, 0.0665208f, 0.0519925f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " " << c.cutoff << " " << c.resonance);
        SoundCore core;
        core.prepare (c.rate, 64);
        core.updateFilterCoefficients (c.cutoff, c.resonance);
        EXPECT_NEAR (core.filterFrequency, c.frequency, 2.0e-6f);
        EXPECT_NEAR (core.filterDamping, c.damping, 2.0e-6f);
    }
}

TEST (SoundCoreFilter, EachResponsePassesAndStopsItsBands)
{
    struct Case { float type; double hz; double lowestDb; double highestDb; };
    // The lower bound of -200 dB in the stop bands also rejects an output of pure silence, which
    // decibels reports as -240.
    const Case cases[] {
        { 0.0f, 100.0, -1.0, 1.0 },    // low-pass
        { 0.0f, 10000.0, -200.0, -30.0 },
        { 1.0f, 1000.0, -7.0, -5.0 },  // band-pass: 1/q at the centre with damping 2
        { 1.0f, 60.0, -200.0, -20.0 },
        { 1.0f, 16000.0, -200.0, -20.0 },
        { 2.0f, 10000.0, -1.0, 1.0 },  // high-pass
        { 2.0f, 100.0, -200.0, -30.0 },
        { 3.0f, 1000.0, -200.0, -30.0 }, // notch
        { 3.0f, 100.0, -1.0, 1.0 },
        { 3.0f, 10000.0, -1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "type " << c.type << " at " << c.hz << " Hz");
        const double db = filterGainDb (c.type, c.hz, 1000.0f);
        EXPECT_GE (db, c.lowestDb);
        EXPECT_LE (db, c.highestDb);
    }
}

TEST (SoundCoreFilter, InBetweenTypesBlendTheirNeighbours)
{
    struct Case { float blend; float lower; float upper; };
    // A type between two whole numbers is a linear mix: 0.5 is half low-pass and half band-pass.
    for (const auto& c : { Case { 0.5f, 0.0f, 1.0f }, Case { 1.5f, 1.0f, 2.0f }, Case { 2.5f, 2.0f, 3.0f } })
    {
        SCOPED_TRACE (c.blend);
        auto record = steadySine (900.0);
        record.filterCutoff = 1200.0f;
        record.filterRes = 2.0f;
        record.filterType = c.blend;
        const auto mixed = renderSteady (record, 4000);
        record.filterType = c.lower;
        const auto lower = renderSteady (record, 4000);
        record.filterType = c.upper;
        const auto upper = renderSteady (record, 4000);

        for (int i = 0; i < 4000; ++i)
            ASSERT_NEAR (mixed.getSample (0, i), 0.5f * (lower.getSample (0, i) + upper.getSample (0, i)), 2.0e-6f) << i;
    }
}

TEST (SoundCoreFilter, EnvelopeRaisesTheCutoffByFourOctavesAtFullLevel)
{
    auto record = sineRecord();
    // Only the noise is heard and its envelope starts at full level with no attack, so the
    // envelope is still near its top at sample 10.
    record.sourceMix = 1.0f;
    record.noiseAttack = 0.0f;
    record.noiseDecay = 5.0f;
    record.noiseShape = 0.0f;
    record.filterCutoff = 500.0f;
    record.filterEnvAmount = 1.0f;

    DSP::DrumSound sound;
    sound.prepare (48000.0, 64);
    sound.trigger (1.0f, 36, record, false, false);
    auto out = makeBuffer (64);
    sound.process (out, 0, 64, nullptr);
    // Channel 2 of the scratch buffer holds the cutoff used for each sample. Four octaves are a
    // factor of 16: 500 * 16 * 0.9713 is about 7771 Hz, with 3 % of room for the envelope's first
    // steps.
    const float cutoff = sound.voice().scratch.getSample (2, 10);
    EXPECT_NEAR (cutoff / 500.0f, 16.0f * idleEnvelopeLevel, 16.0f * 0.03f);

    record.filterCutoff = 5000.0f; // four octaves up would pass 20 kHz: limited
    sound.trigger (1.0f, 36, record, false, false);
    sound.process (out, 0, 64, nullptr);
    // The voice is asked for again after the second trigger. 5000 * 16 = 80000 Hz would be far too
    // high, and the limit gives exactly 20000, so no tolerance is needed.
    EXPECT_EQ (sound.voice().scratch.getSample (2, 10), 20000.0f);
}

TEST (SoundCoreDrive, ClipCurveIsSoftUpToFourAndHardBeyond)
{
    struct Case { float u; float expected; };
    // Up to 4 the curve is u * (27 + u * u) / (27 + 9 * u * u): 28 / 36 at 1 and exactly 1 at 3.
    // At 4 it gives 4 * 43 / 171 = 1.0058, a little above full scale. Just beyond 4 it drops to 1,
    // so the limit itself still belongs to the soft part. Negative input mirrors this.
    const Case cases[] {
        { 0.0f, 0.0f }, { 0.5f, 0.5f * 27.25f / 29.25f }, { 1.0f, 28.0f / 36.0f }, { 3.0f, 1.0f },
        { 4.0f, 4.0f * 43.0f / 171.0f }, { 4.0001f, 1.0f }, { 100.0f, 1.0f },
        { -1.0f, -28.0f / 36.0f }, { -3.0f, -1.0f }, { -4.0f, -4.0f * 43.0f / 171.0f }, { -4.0001f, -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (SoundCore::driveCurve (c.u), c.expected, 1.0e-6f) << c.u;
}

// The block form takes four samples at a time where it can and the rest one by one:
// both must give driveCurve's value to the bit, edges and non-finite input included.
TEST (SoundCoreDrive, BlockFormMatchesTheCurveSampleForSample)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] { 0.0f, -0.0f, 0.1f, -0.37f, 0.5f, 1.0f, 2.999f, 3.0f, 3.9999f, 4.0f, 4.0001f,
                           -4.0f, -4.0001f, 100.0f, -1.0e30f, inf, -inf, 1.0e-30f, 0.33333f, -2.5f, 7.0f };
    for (const float drive : { 1.0f, 0.5f, 19.0f })
    {
        std::vector<float> data (std::begin (values), std::end (values));
        // With the NaN there are 22 values, which is not a multiple of four, so the rest that is
        // handled one by one is tested as well.
        data.push_back (std::numeric_limits<float>::quiet_NaN());
        // driveBlock overwrites its data, so the input is kept for computing the expected values.
        const auto input = data;
        SoundCore::driveBlock (data.data(), (int) data.size(), drive);
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float expected = SoundCore::driveCurve (input[i] * drive);
            // A NaN is not equal to itself, so EXPECT_EQ would fail even on a correct result.
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (data[i])) << input[i];
            else
                EXPECT_EQ (data[i], expected) << input[i] << " x " << drive;
        }
    }
}

// Four cutoffs at a time where it can, the rest one by one: both give the filter's
// coefficients to the bit, from the lowest cutoff to above nyquist.
TEST (SoundCoreFilter, CoefficientBlockMatchesOneCutoffAtATime)
{
    // Fifteen cutoffs make three groups of four and leave three over, so both paths run.
    const float cutoffs[] { 20.0f, 20.5f, 100.0f, 440.0f, 1000.0f, 2500.5f, 5000.0f, 9999.0f,
                            12000.0f, 15000.0f, 19999.0f, 20000.0f, 23000.0f, 24000.0f, 30000.0f };
    const int count = (int) std::size (cutoffs);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float damping : { 0.05f, 0.7f, 1.9f, 2.0f })
        {
            // Half the inverse of the sample rate, 1 / 96000 at 48 kHz. Both forms get the same
            // float, so they start from the same rounding.
            const float halfInverse = static_cast<float> (1.0 / (2.0 * rate));
            float frequencies[count], dampings[count];
            SoundCore::filterCoefficientBlock (cutoffs, count, damping, halfInverse, frequencies, dampings);
            for (int i = 0; i < count; ++i)
            {
                float f = 0.0f, q = 0.0f;
                SoundCore::filterCoefficients (cutoffs[i], damping, halfInverse, f, q);
                EXPECT_EQ (frequencies[i], f) << cutoffs[i] << " at " << rate;
                EXPECT_EQ (dampings[i], q) << cutoffs[i] << " at " << rate << ", damping " << damping;
            }
        }
}

TEST (SoundCoreDrive, FullDriveTurnsEverythingAboveFourTwentyFifthsIntoFullScale)
{
    auto record = sineRecord (69.0f, 10.0f);
    record.distDrive = 24.0f;
    record.velVol = 0.0f;
    const auto out = renderSteady (record, 4800);
    // The clipped level after pan and level: 1 * 0.7071 on each side (the curve overshoots by
    // 0.6 % just below the cut).
    const float full = std::cos (juce::MathConstants<float>::pi / 4.0f);
    int atFull = 0;
    for (int i = 2400; i < 4800; ++i)
    {
        // The largest sample allowed is the curve's overshoot at 4, after pan: 0.7071 * 1.0058,
        // with a little room for rounding.
        ASSERT_LE (std::abs (out.getSample (0, i)), full * 4.0f * 43.0f / 171.0f * 1.00001f);
        atFull += std::abs (std::abs (out.getSample (0, i)) - full) < 1.0e-6f ? 1 : 0;
    }
    // Only the zero crossings of the sine, where |0.5 sin| < 0.16, escape the clip.
    EXPECT_GT (atFull, 2400 * 6 / 10);
}

TEST (SoundCoreEqualiser, ZeroGainBypassesExactlyAndAnyOtherGainRunsTheBiquad)
{
    // At zero gain the equaliser is skipped, so its frequency and Q must not matter even in the
    // last bit. A biquad that ran at 0 dB could still leave rounding differences.
    auto flat = steadySine (1000.0);
    flat.eqGain = 0.0f;
    auto elsewhere = flat;
    elsewhere.eqFreq = 5000.0f;
    elsewhere.eqQ = 7.0f;

    const auto a = renderSteady (flat, 4800);
    const auto b = renderSteady (elsewhere, 4800);
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;

    struct Case { float gain; bool runs; };
    // The switch lies just above 0.000001 and looks at the size of the gain, so small cuts count
    // as well as small boosts.
    for (const auto& c : { Case { 0.0f, false }, Case { 1.0e-6f, false }, Case { 2.0e-6f, true }, Case { -2.0e-6f, true } })
    {
        SCOPED_TRACE (c.gain);
        auto record = flat;
        record.eqGain = c.gain;
        auto sound = makeSound();
        sound->trigger (1.0f, 36, record, false, false);
        auto out = makeBuffer (256);
        renderBlocks (*sound, out, 0, 256, 64);
        // A filter state other than zero is the trace that the biquad has processed samples.
        EXPECT_EQ (sound->voice().eqStateLeft[0] != 0.0f, c.runs);
    }
}

TEST (SoundCoreEqualiser, PeakingGainAppliesAtItsCentreOnly)
{
    struct Case { double hz; float gainDb; double expectedDb; double tolerance; };
    for (const auto& c : { Case { 1000.0, 12.0f, 12.0, 0.3 }, Case { 1000.0, -12.0f, -12.0, 0.3 },
                           Case { 100.0, 12.0f, 0.0, 0.3 }, Case { 10000.0, 12.0f, 0.0, 0.3 } })
    {
        SCOPED_TRACE (::testing::Message() << c.hz << " Hz, " << c.gainDb << " dB");
        auto boosted = steadySine (c.hz);
        boosted.eqFreq = 1000.0f;
        boosted.eqQ = 4.0f;
        boosted.eqGain = c.gainDb;
        const auto flat = renderSteady (steadySine (c.hz), 24000);
        const auto eq = renderSteady (boosted, 24000);
        // Both renders carry the same sine, so the ratio leaves only the equaliser's gain. The
        // first quarter second is left out to let the filter settle.
        EXPECT_NEAR (decibels (rms (eq, 0, 12000, 12000) / rms (flat, 0, 12000, 12000)), c.expectedDb, c.tolerance);
    }
}

TEST (SoundCorePan, EqualPowerLawAcrossTheRange)
{
    struct Case { float pan; float left; float right; };
    // The angle is (pan + 1) * pi / 4, with its cosine for the left side and its sine for the
    // right. A pan of -0.5 gives pi / 8: 0.9239 and 0.3827. The squares add up to 1, so the power
    // stays the same across the range.
    const Case cases[] {
        { -1.0f, 1.0f, 0.0f }, { -0.5f, 0.9238795f, 0.3826834f }, { 0.0f, 0.7071068f, 0.7071068f },
        { 0.5f, 0.3826834f, 0.9238795f }, { 1.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        auto record = sineRecord (69.0f, 2.0f);
        record.pan = c.pan;
        auto sound = makeSound();
        sound->trigger (1.0f, 36, record, false, false);
        EXPECT_NEAR (sound->voice().panLeft, c.left, 1.0e-6f);
        EXPECT_NEAR (sound->voice().panRight, c.right, 1.0e-6f);

        auto out = makeBuffer (4800);
        renderBlocks (*sound, out, 0, 4800, 64);
        const double left = rms (out, 0, 2400, 2400);
        const double right = rms (out, 1, 2400, 2400);
        // Dividing by the combined level removes the loudness of the sound, so the measured audio
        // can be held against the bare pan gains.
        const double mono = std::sqrt (left * left + right * right);
        EXPECT_NEAR (left / mono, c.left, 1.0e-5);
        EXPECT_NEAR (right / mono, c.right, 1.0e-5);
    }
}

TEST (SoundCorePan, BankPanGainsClampAboveOneAndSilenceBelowMinusOne)
{
    struct Case { float pan; float left; float right; };
    // Pans beyond the ends act like the ends: -1.5 gives the gains of -1, and 2 is fully right.
    // Without the limit the angle would run on and lower the gain of the wanted side again.
    const Case cases[] { { -1.5f, 1.0f, 0.0f }, { -1.0f, 1.0f, 0.0f }, { 0.0f, 0.7071068f, 0.7071068f },
                         { 2.0f, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pan);
        SoundCore core;
        DSP::DrumParameters record;
        record.metalBankPan = { c.pan, c.pan, c.pan };
        core.updateBankPanGains (record);
        EXPECT_NEAR (core.bankGainLeft[1], c.left, 1.0e-6f);
        EXPECT_NEAR (core.bankGainRight[1], c.right, 1.0e-6f);
    }
}

TEST (SoundCoreSources, SourceMixSetsTheLevelsOfOscillatorAndNoise)
{
    struct Case { float mix; float osc; float noise; };
    // The oscillator level is 2 * (1 - mix) and the noise level 2 * mix, both held to 1. At 0.25
    // this gives 1.5, held to 1, and 0.5; at the middle both sources are at full level.
    for (const auto& c : { Case { 0.0f, 1.0f, 0.0f }, Case { 0.25f, 1.0f, 0.5f }, Case { 0.5f, 1.0f, 1.0f },
                           Case { 0.75f, 0.5f, 1.0f }, Case { 1.0f, 0.0f, 1.0f } })
    {
        SCOPED_TRACE (c.mix);
        auto record = sineRecord();
        record.sourceMix = c.mix;
        auto sound = makeSound();
        sound->trigger (1.0f, 36, record, false, false);
        EXPECT_FLOAT_EQ (sound->voice().oscLevel, c.osc);
        EXPECT_FLOAT_EQ (sound->voice().noiseLevel, c.noise);
    }
}

TEST (SoundCoreSources, NoiseColourSetsTheHoldLength)
{
    struct Case { double rate; float cutoff; float hold; };
    // The hold length is the sample rate over the cutoff and may be a fraction: 44100 / 20000 =
    // 2.205 samples. A cutoff of 5 Hz is raised to 20, giving 2400 instead of 9600, and 96000 Hz
    // at 44.1 kHz would give 0.46 but ends at one sample.
    for (const auto& c : { Case { 48000.0, 20.0f, 2400.0f }, Case { 44100.0, 20000.0f, 2.205f },
                           Case { 48000.0, 5.0f, 2400.0f }, Case { 44100.0, 96000.0f, 1.0f } })
    {
        SCOPED_TRACE (c.cutoff);
        auto record = sineRecord();
        record.noiseFilterCutoff = c.cutoff;
        auto sound = makeSound (c.rate);
        sound->trigger (1.0f, 36, record, false, false);
        EXPECT_FLOAT_EQ (sound->voice().noiseHoldLength, c.hold);
        EXPECT_FLOAT_EQ (sound->voice().noiseHoldLengthRight, c.hold);
    }
}

TEST (SoundCoreSources, NoiseModulatesTheOscillatorEvenWhenNotHeard)
{
    auto plain = sineRecord (69.0f, 1.0f);
    // The noise decay is set in both records, so the modulation amount is the one setting in which
    // they differ.
    plain.noiseDecay = 1.0f;
    auto modulated = plain;
    modulated.xModAmount = 1.0f;

    const auto a = renderSteady (plain, 2400);
    const auto b = renderSteady (modulated, 2400);
    double difference = 0.0;
    for (int i = 0; i < 2400; ++i)
        difference += std::abs (a.getSample (0, i) - b.getSample (0, i));
    // The renders are quiet, so the differences are summed over the whole buffer instead of
    // testing single samples.
    EXPECT_GT (difference, 0.1);
}

TEST (SoundCoreSources, MonoNoiseLeavesTheRightGeneratorUntouched)
{
    auto record = sineRecord();
    record.sourceMix = 1.0f;
    record.noiseDecay = 0.5f;
    auto sound = makeSound();
    sound->trigger (1.0f, 36, record, false, false);
    // The seed is read after the trigger, so that only what rendering does to the generator is
    // measured. An unchanged seed means no number was drawn from it.
    const auto before = sound->voice().noiseRandomRight.getSeed();
    auto out = makeBuffer (1024);
    renderBlocks (*sound, out, 0, 1024, 64);
    EXPECT_EQ (sound->voice().noiseRandomRight.getSeed(), before);
    // Without stereo width both channels carry the same noise.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));
}

TEST (SoundCoreClapper, DipsTwiceThenPlaysAtFullLevel)
{
    auto clapped = sineRecord (81.0f, 2.0f);
    clapped.stutterStrength = 1.0f;
    clapped.stutterLength = 0.0f; // dips of 2 ms and 4 ms: 96 and 192 samples at 48 kHz
    auto plain = clapped;
    plain.stutterStrength = 0.0f;

    const auto a = renderSteady (clapped, 2048);
    const auto b = renderSteady (plain, 2048);
    // Both renders hold the same tone at the same phase, so the ratio shows the dips alone even
    // over ten samples.
    const auto ratio = [&] (int start, int n) { return rms (a, 0, start, n) / rms (b, 0, start, n); };

    // The first dip ends at sample 96 and the second at 96 + 192 = 288. The windows at 84 and 276
    // lie just before those ends, where the level is lowest, and the one at 100 just after the
    // first recovery.
    EXPECT_LT (ratio (84, 10), 0.2);     // end of the first dip
    EXPECT_GT (ratio (100, 10), 0.85);   // back near full
    EXPECT_LT (ratio (276, 10), 0.15);   // end of the second dip
    EXPECT_NEAR (ratio (400, 1600), 1.0, 1.0e-3);

    struct Case { float strength; bool on; };
    // The clapper needs a strength above 0.01; exactly 0.01 leaves it off.
    for (const auto& c : { Case { 0.01f, false }, Case { 0.0101f, true } })
    {
        auto record = clapped;
        record.stutterStrength = c.strength;
        auto sound = makeSound();
        sound->trigger (1.0f, 36, record, false, false);
        EXPECT_EQ (sound->voice().stutterState != 0, c.on) << c.strength;
    }
}

TEST (SoundCoreCluster, TonesNearNyquistStayInRange)
{
    auto record = sineRecord (127.0f, 0.5f);
    record.oscWaveform = 4;
    // The pitch envelope adds 48 semitones, a factor of 16, to a note that is already near 12.5
    // kHz. That makes about 200 kHz.
    record.pitchEnvAmount = 48.0f;
    record.pitchEnvDecay = 10.0f;
    record.velVol = 0.0f;
    for (const double rate : { 44100.0, 96000.0 })
    {
        auto sound = makeSound (rate);
        sound->trigger (1.0f, 36, record, false, false);
        auto out = makeBuffer (4096);
        renderBlocks (*sound, out, 0, 4096, 64);
        // More than one whole cycle passes per sample here. Taking 1 off the phase once per sample
        // would not keep it in range, so this checks that the wrap copes with larger steps.
        EXPECT_GT (sound->voice().clusterOscillators[0].phaseIncrement, 1.0);
        EXPECT_TRUE (isCleanSignal (out));
        EXPECT_LE (out.getMagnitude (0, 4096), 1.0f);
    }
}

TEST (SoundCoreSilence, RingingEndsAfterFifteenHundredthsOfASecondOfSilence)
{
    struct Case { double rate; int block; };
    for (const auto& c : { Case { 44100.0, 64 }, Case { 48000.0, 100 }, Case { 96000.0, 128 } })
    {
        SCOPED_TRACE (::testing::Message() << c.rate << " / " << c.block);
        auto record = sineRecord (69.0f, 0.0105f);
        auto sound = makeSound (c.rate, c.block);
        sound->trigger (1.0f, 36, record, false, false);
        auto out = makeBuffer (c.block);

        int guard = 0;
        // Renders up to the end of the envelopes. The count of silent blocks may start only after
        // that, and the guard stops the test if they do not end.
        while (sound->voice().oscEnvelope.state != 0 || sound->voice().noiseEnvelope.state != 0)
        {
            out.clear();
            sound->process (out, 0, c.block, nullptr);
            ASSERT_LT (++guard, 10000);
        }
        // Had this block been quiet already, the detector might have counted it, and the number of
        // blocks expected below would be wrong.
        ASSERT_GE (out.getMagnitude (0, c.block), 1.0e-4f); // the envelopes ended inside a sounding block
        ASSERT_TRUE (sound->voice().ringing);

        int silentBlocks = 0;
        while (sound->voice().isSounding())
        {
            out.clear();
            sound->process (out, 0, c.block, nullptr);
            ASSERT_LT (out.getMagnitude (0, c.block), 1.0e-4f);
            ++silentBlocks;
            ASSERT_LT (silentBlocks, 100000);
        }
        const auto limit = static_cast<int> (std::lround (0.15 * c.rate));
        // The detector works in whole blocks, so the wait is rounded up: at 44.1 kHz it is 6615
        // samples, which take 104 blocks of 64.
        EXPECT_EQ (silentBlocks, (limit + c.block - 1) / c.block);
        // Both counters are back at zero when the voice stops, so nothing is carried over into a
        // later note.
        EXPECT_EQ (sound->voice().silentSamples, 0);
        EXPECT_EQ (sound->voice().ringSamples, 0);
    }
}

TEST (SoundCoreSilence, EndlessRingingStopsEightSecondsAfterTheEnvelopes)
{
    auto record = sineRecord (69.0f, 0.01f);
    // The comb is fully wet and feeds back at 0.995. Its echoes come closer together than the 0.15
    // s of silence that would end the voice, so the time limit alone can stop it.
    record.metalCombBypass = 0;
    record.metalCombMix = 1.0f;
    record.metalCombFrequency.fill (10.0f); // echoes every 0.1 s: never 0.15 s of silence
    record.metalCombFeedbackTrim.fill (0.995f);
    record.metalBankHighpassCutoff.fill (20.0f);

    struct Case { double rate; int block; };
    for (const auto& c : { Case { 44100.0, 64 }, Case { 48000.0, 100 } })
    {
        SCOPED_TRACE (c.rate);
        auto sound = makeSound (c.rate, c.block);
        sound->trigger (1.0f, 36, record, false, false);
        auto out = makeBuffer (c.block);
        while (sound->voice().oscEnvelope.state != 0 || sound->voice().noiseEnvelope.state != 0)
        {
            out.clear();
            sound->process (out, 0, c.block, nullptr);
        }

        int blocks = 1; // the block in which the envelopes ended already counts
        while (sound->voice().isSounding())
        {
            out.clear();
            sound->process (out, 0, c.block, nullptr);
            ++blocks;
            ASSERT_LT (blocks, 1000000);
        }
        const auto limit = static_cast<int> (std::lround (8.0 * c.rate));
        // At 44.1 kHz the limit is 352800 samples, or 5512.5 blocks of 64, so the voice stops
        // after block 5513.
        EXPECT_EQ (blocks, (limit + c.block - 1) / c.block);
    }
}

// A click into a tuned comb: both envelopes end within the first millisecond, long
// before the comb's first echo, and the comb must still ring and then come to rest.
TEST (SoundCoreSilence, ClickIntoALongCombRingsUntilTheCombHasDecayed)
{
    auto record = sineRecord (69.0f, 0.0f);
    record.sourceMix = 1.0f;
    record.noiseDecay = 0.001f;
    record.metalCombBypass = 0;
    record.metalCombMix = 1.0f;
    record.metalCombFrequency.fill (60.0f);
    record.metalCombFeedbackTrim.fill (0.9f); // dies away within a second or two

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int block : { 1, 64, 512, 4096 })
        {
            SCOPED_TRACE (::testing::Message() << rate << " / " << block);
            auto sound = makeSound (rate, block);
            sound->setParameters (record);
            sound->trigger (1.0f, 36, record, false, false);

            // One period of the comb in samples, rounded up: 735 at 44.1 kHz and 800 at 48 kHz.
            const int firstEcho = static_cast<int> (std::ceil (rate / 60.0));
            const int limit = static_cast<int> (std::lround (9.0 * rate));
            auto out = makeBuffer (limit);
            int rendered = 0;
            while (sound->voice().isSounding() && rendered < limit)
            {
                // The last block is cut short so that the render does not run past the end of the
                // buffer.
                const int count = std::min (block, limit - rendered);
                sound->process (out, rendered, count, nullptr);
                rendered += count;
            }

            ASSERT_FALSE (sound->voice().isSounding()) << "still ringing after 9 s";
            // A voice that took the gap before the first echo for the end of the sound would fail
            // here.
            ASSERT_GT (rendered, firstEcho);
            EXPECT_LT (out.getMagnitude (0, firstEcho - 2), 1.0e-6f) << "the comb is all wet: nothing before its echo";
            // The window begins two samples before the echo. Its length is limited so that it ends
            // at the last rendered sample at the latest, even if the voice stopped early.
            EXPECT_GT (out.getMagnitude (firstEcho - 2, std::min (firstEcho, rendered - firstEcho) + 2), 1.0e-2f);
            // It stops once the echoes have been quiet for the detector's whole wait.
            const int wait = static_cast<int> (std::lround (0.15 * rate));
            EXPECT_LT (out.getMagnitude (rendered - wait, wait), 1.0e-4f);
            // The sound before the wait must have been above the threshold; otherwise a render
            // that was silent throughout would pass.
            EXPECT_GE (out.getMagnitude (0, rendered - wait), 1.0e-4f);
        }
}

TEST (SoundCoreSilence, EmptyBlockAfterTheEnvelopesCountsNothing)
{
    auto sound = makeSound (48000.0, 64);
    sound->trigger (1.0f, 36, sineRecord (69.0f, 0.0f), false, false);
    auto out = makeBuffer (64);
    sound->process (out, 0, 64, nullptr);
    sound->process (out, 0, 64, nullptr);
    // The envelopes must have ended first, since the counters under test run from that point on.
    ASSERT_FALSE (sound->voice().oscEnvelope.state != 0 || sound->voice().noiseEnvelope.state != 0);
    const auto silent = sound->voice().silentSamples;
    const auto ring = sound->voice().ringSamples;
    const auto ringing = sound->voice().ringing;
    // A block of no samples has no loud sample either. It must not be taken for silence and move
    // the detector forward.
    sound->voice().processBlock (out, 0, 0, sound->parameters);
    EXPECT_EQ (sound->voice().silentSamples, silent);
    EXPECT_EQ (sound->voice().ringSamples, ring);
    EXPECT_EQ (sound->voice().ringing, ringing);
}

namespace
{
// Quiet stereo noise, so the drive stays linear and the two channels differ.
DSP::DrumParameters quietStereoNoise()
{
    auto p = sineRecord();
    p.sourceMix = 1.0f;
    p.noiseDecay = 1.0f;
    p.noiseStereo = 1.0f;
    p.velNoise = 1.0f;
    p.velVol = 0.0f;
    p.metalDispDelay = 0.003f;
    p.metalFeedbackDb = -3.0f;
    return p;
}
} // namespace

TEST (SoundCoreResonator, DispersionMixAppliesOnceInTheResonatorAndOnceAgainstTheStereoInput)
{
    auto dry = quietStereoNoise();
    const auto before = renderSteady (dry, 4096);

    struct Case { float mix; double sideGain; };
    // With a mix of m the dry stereo signal keeps a share of 1 - m, so the difference between the
    // channels shrinks to that share: 0.75 at a mix of 0.25, nothing at full mix.
    for (const auto& c : { Case { 0.5f, 0.5 }, Case { 1.0f, 0.0 }, Case { 0.25f, 0.75 } })
    {
        SCOPED_TRACE (c.mix);
        auto record = dry;
        record.metalDispBypass = 0;
        record.metalDispMix = c.mix;
        const auto after = renderSteady (record, 4096);

        // Both channels get the same mono share, so their difference only scales.
        for (int i = 0; i < 4096; ++i)
        {
            const double side = after.getSample (1, i) - after.getSample (0, i);
            const double drySide = before.getSample (1, i) - before.getSample (0, i);
            // Comparing sample by sample relies on a new sound playing the same noise each time.
            ASSERT_NEAR (side, c.sideGain * drySide, 1.0e-6) << i;
        }
    }
}

TEST (SoundCoreResonator, BanksArePannedIntoStereo)
{
    auto record = sineRecord (69.0f, 0.2f);
    record.metalCombBypass = 0;
    record.metalCombMix = 1.0f;
    // One bank sounds and the comb is fully wet, so whatever is heard on a side comes from that
    // bank's pan.
    record.metalBankLevel = { 1.0f, 0.0f, 0.0f };
    record.metalBankPan = { -1.0f, 0.0f, 0.0f };
    const auto left = renderSteady (record, 4800);
    EXPECT_GT (rms (left, 0, 0, 4800), 1.0e-3);
    // Fully left gives exact zeros on the right. In the opposite direction, below, a remainder of
    // up to a millionth of the right side's level is accepted.
    EXPECT_EQ (rms (left, 1, 0, 4800), 0.0);

    record.metalBankPan = { 1.0f, 0.0f, 0.0f };
    const auto right = renderSteady (record, 4800);
    EXPECT_LT (rms (right, 0, 0, 4800), 1.0e-6 * rms (right, 1, 0, 4800));
}

TEST (SoundCoreResonator, BothBypassesFreezeTheResonatorUntilItRunsAgain)
{
    auto record = sineRecord (69.0f, 2.0f);
    record.metalCombBypass = 0;
    auto sound = makeSound();
    sound->trigger (1.0f, 36, record, false, false);
    auto out = makeBuffer (1024);
    renderBlocks (*sound, out, 0, 512, 64);

    auto bypassed = record;
    bypassed.metalCombBypass = 1;
    // The change is applied to the playing voice without a new trigger, so the reference to its
    // comb taken next stays the right one.
    sound->applyLiveParameters (bypassed, false);
    const auto& comb = sound->voice().resonator.combs[0];
    const auto written = comb.writeIndex;
    const auto filled = comb.filled;
    // The last sample written. The mask wraps the index, so this also works when the write
    // position has just returned to 0.
    const float stored = comb.buffer[(size_t) ((written - 1) & comb.mask)];

    renderBlocks (*sound, out, 512, 256, 64);
    bypassed.metalCombFrequency[0] = 2000.0f; // a change while bypassed retunes, nothing more
    sound->applyLiveParameters (bypassed, false);
    renderBlocks (*sound, out, 768, 256, 64);

    EXPECT_EQ (comb.writeIndex, written);
    EXPECT_EQ (comb.filled, filled);
    // Position, fill count and stored sample must all be untouched: neither rendering while
    // bypassed nor the retuning may advance or clear the delay line.
    EXPECT_EQ (comb.buffer[(size_t) ((written - 1) & comb.mask)], stored);
}

// An oscillator keeps the increment of the frequency it last played; after a change of
// sample rate the same note must get the new rate's increment, for the single
// oscillator and for the cluster alike.
TEST (SoundCoreOscillator, ANewSampleRateRenewsTheIncrementOfTheSameNote)
{
    for (const int waveform : { 0, 4 })
    {
        SCOPED_TRACE (::testing::Message() << "waveform " << waveform);
        auto record = sineRecord (69.0f, 1.0f);
        record.oscWaveform = waveform;
        auto sound = makeSound (44100.0);
        auto out = makeBuffer (256);

        sound->trigger (1.0f, 36, record, false, false);
        renderBlocks (*sound, out, 0, 256, 64);
        // The retrigger below makes the other core the voice: read it afresh each time.
        const auto oscillatorOf = [&]() -> const DSP::PhasorOscillator&
        {
            return waveform == 0 ? sound->voice().oscillator : sound->voice().clusterOscillators[0];
        };
        // Copied as a value, because it has to outlast the second trigger, which changes the voice
        // the lambda refers to.
        const float frequency = oscillatorOf().frequency;
        ASSERT_GT (frequency, 0.0f);

        // The frequency is the same before and after. An increment renewed only when the frequency
        // changes would therefore still be the one for 44.1 kHz, and the note would sound at more
        // than twice its pitch.
        sound->prepare (96000.0, 64);
        sound->trigger (1.0f, 36, record, false, false);
        renderBlocks (*sound, out, 0, 256, 64);
        EXPECT_EQ (oscillatorOf().frequency, frequency);
        // The increment is the fraction of a cycle per sample, and the double division must match
        // exactly.
        EXPECT_EQ (oscillatorOf().phaseIncrement, frequency / 96000.0);
    }
}
