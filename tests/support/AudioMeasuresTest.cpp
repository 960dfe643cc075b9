// The meters the factory checks read, against signals whose readings are known.
#include <gtest/gtest.h>

#include "tests/support/AudioMeasures.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// A stereo sine, the same on both channels, in sections of (seconds, dBFS peak).
juce::AudioBuffer<float> stereoSine (double rate, double frequency, std::initializer_list<std::pair<double, double>> sections)
{
    int total = 0;
    for (const auto& section : sections)
        total += (int) std::lround (section.first * rate);
    juce::AudioBuffer<float> buffer (2, total);
    int n = 0;
    for (const auto& [seconds, db] : sections)
        for (int end = n + (int) std::lround (seconds * rate); n < end; ++n)
            for (int channel = 0; channel < 2; ++channel)
                buffer.setSample (channel, n, (float) (juce::Decibels::decibelsToGain (db, -200.0) * std::sin (twoPi * frequency * n / rate)));
    return buffer;
}

double loudnessOf (const juce::AudioBuffer<float>& buffer, double rate)
{
    return AudioMeasures::integratedLoudness ({ buffer.getReadPointer (0), buffer.getReadPointer (1) }, buffer.getNumSamples(), rate);
}
} // namespace

// A stereo 1 kHz tone reads its own level in LUFS (the EBU's reference); silence and
// passages far below the rest fall to the gates.
TEST (AudioMeasures, IntegratedLoudnessReadsTheReferenceToneAndGates)
{
    struct Case
    {
        const char* what;
        std::initializer_list<std::pair<double, double>> sections;
        double expected;
        double tolerance;
    };
    // Ungated, the quiet halves would pull the last two readings down by 3 dB; the few
    // blocks that straddle the step still count, and cost about a tenth of a dB.
    const Case cases[] {
        { "a tone at -23 dBFS", { { 10.0, -23.0 } }, -23.0, 0.05 },
        { "a tone at -10 dBFS", { { 5.0, -10.0 } }, -10.0, 0.05 },
        { "a tone, then silence", { { 5.0, -23.0 }, { 5.0, -200.0 } }, -23.1, 0.1 },
        { "a tone, then 30 dB below it", { { 5.0, -20.0 }, { 5.0, -50.0 } }, -20.1, 0.1 },
    };
    for (auto rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
            EXPECT_NEAR (loudnessOf (stereoSine (rate, 1000.0, c.sections), rate), c.expected, c.tolerance) << c.what << " at " << rate;

    EXPECT_EQ (loudnessOf (stereoSine (48000.0, 1000.0, { { 2.0, -200.0 } }), 48000.0), -std::numeric_limits<double>::infinity());
    // The K-weighting's shelf lifts a bright tone, its high-pass cuts a deep one.
    EXPECT_GT (loudnessOf (stereoSine (48000.0, 8000.0, { { 3.0, -23.0 } }), 48000.0), -20.0);
    EXPECT_LT (loudnessOf (stereoSine (48000.0, 25.0, { { 3.0, -23.0 } }), 48000.0), -25.0);
}

// A sine at a quarter of the rate, sampled 45 degrees off its crests, peaks 3 dB above
// its samples; the four-times reading finds the crest.
TEST (AudioMeasures, TruePeakFindsTheCrestBetweenSamples)
{
    std::vector<float> x (4800);
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float) (0.5 * std::sin (twoPi * 0.25 * (double) n + juce::MathConstants<double>::pi / 4.0));
    EXPECT_NEAR (AudioMeasures::samplePeak (x.data(), (int) x.size()), 0.5 * std::sqrt (0.5), 1.0e-6);
    EXPECT_NEAR (AudioMeasures::truePeak (x.data(), (int) x.size()), 0.5, 0.01);

    // Where the samples already hold the crest, the reading stays the sample peak.
    for (size_t n = 0; n < x.size(); ++n)
        x[n] = (float) (0.5 * std::sin (twoPi * 0.25 * (double) n));
    EXPECT_NEAR (AudioMeasures::truePeak (x.data(), (int) x.size()), 0.5, 0.005);
}

TEST (AudioMeasures, SpectrumReadingsFindBandPitchAndOffset)
{
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> drum (2, 48000);
    const double a2 = 110.0;
    for (int n = 0; n < drum.getNumSamples(); ++n)
        for (int channel = 0; channel < 2; ++channel)
            drum.setSample (channel, n, (float) (0.5 * std::exp (-n / (0.3 * rate)) * std::sin (twoPi * a2 * n / rate)
                                                 + 0.05 * std::exp (-n / (0.1 * rate)) * std::sin (twoPi * 6000.0 * n / rate)));

    const auto fundamental = AudioMeasures::findFundamental (drum, rate, 30.0, 1000.0, 0.03);
    ASSERT_TRUE (fundamental.has_value());
    EXPECT_NEAR (AudioMeasures::centsFromNote (fundamental->frequency, 45.0), 0.0, 2.0);
    EXPECT_GT (fundamental->prominenceDb, 30.0);

    const auto split = AudioMeasures::energySplitAt (drum, rate, 200.0);
    EXPECT_GT (split.below, 0.95);
    EXPECT_NEAR (split.below + split.above, 1.0, 1.0e-9);

    EXPECT_LT (AudioMeasures::dcOffsetShare (drum), 0.01);
    for (int n = 0; n < drum.getNumSamples(); ++n)
        drum.addSample (0, n, 0.02f);
    EXPECT_NEAR (AudioMeasures::dcOffsetShare (drum), 0.02 / 0.52, 0.01);
}
