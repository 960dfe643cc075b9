/*
 * Checks an oscillator's output by passing phase and increment straight to getSample, so no test
 * has to run the oscillator's own phase forward. Fixed phases are compared with hand-worked
 * values, and then whole cycles are swept for silence on unknown waveforms and for output range.
 * The last tests build a long wave in aliasEnergy, transform it, and compare the folded energy of
 * the band-limited saw and square with their naive forms.
 */
#include "dsp/PhasorOscillator.h"

#include <JuceHeader.h>
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace
{
using DSP::PhasorOscillator;

struct WaveCase
{
    std::int32_t waveform;
    float phase;
    float increment;
    float expected;
    // Zero demands an exact match, since EXPECT_NEAR accepts a difference equal to the bound.
    float tolerance;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// WaveCase.
void PrintTo (const WaveCase& c, std::ostream* os)
{
    *os << "waveform " << c.waveform << " at " << c.phase;
}

class PhasorOscillatorValues : public ::testing::TestWithParam<WaveCase> {};

TEST_P (PhasorOscillatorValues, GivesTheWaveformAtAPhase)
{
    const auto& c = GetParam();
    PhasorOscillator osc;
    osc.waveform = c.waveform;
    EXPECT_NEAR (osc.getSample (c.phase, c.increment), c.expected, c.tolerance)
        << "waveform " << c.waveform << " phase " << c.phase;
}

// Edge corrections are worked from the distance to the edge in increments. At phase 0.995 that is
// (0.995 - 1) / 0.01 = -0.5, and 0.25 - 1 + 1 gives 0.25: the saw drops from 0.99 to 0.74 and the
// square rises from -1 to -0.75.
INSTANTIATE_TEST_SUITE_P (
    FixedPhases, PhasorOscillatorValues,
    ::testing::Values (
        // Sine (Bhaskara): exact at the quarter points, within 0.2 % elsewhere.
        WaveCase { 0, 0.0f, 0.01f, 0.0f, 0.0f },
        WaveCase { 0, 0.25f, 0.01f, 1.0f, 0.0f },
        WaveCase { 0, 0.5f, 0.01f, 0.0f, 0.0f },
        WaveCase { 0, 0.75f, 0.01f, -1.0f, 0.0f },
        WaveCase { 0, 1.0f / 12.0f, 0.01f, 0.5f, 0.002f },
        WaveCase { 0, 0.125f, 0.01f, 0.70710678f, 0.002f },
        WaveCase { 0, 0.9f, 0.01f, -0.58778525f, 0.002f },
        // Triangle: -1 at 0, +1 at 0.5.
        WaveCase { 1, 0.0f, 0.01f, -1.0f, 0.0f },
        WaveCase { 1, 0.25f, 0.01f, 0.0f, 0.0f },
        WaveCase { 1, 0.5f, 0.01f, 1.0f, 0.0f },
        WaveCase { 1, 0.75f, 0.01f, 0.0f, 1.0e-6f },
        // Saw: naive away from the wrap, corrected next to it.
        WaveCase { 2, 0.5f, 0.01f, 0.0f, 0.0f },
        WaveCase { 2, 0.25f, 0.01f, -0.5f, 0.0f },
        WaveCase { 2, 0.0f, 0.01f, 0.0f, 1.0e-6f },   // 2t-1 = -1, minus blep -1
        WaveCase { 2, 0.005f, 0.01f, -0.74f, 1.0e-5f }, // -0.99 - (1 - 0.25 - 1)
        WaveCase { 2, 0.995f, 0.01f, 0.74f, 1.0e-5f },  // 0.99 - 0.25
        // Square: flat plateaus, both edges corrected.
        WaveCase { 3, 0.25f, 0.01f, 1.0f, 0.0f },
        WaveCase { 3, 0.75f, 0.01f, -1.0f, 0.0f },
        WaveCase { 3, 0.995f, 0.01f, -0.75f, 1.0e-5f }, // blends toward the next cycle's +1
        WaveCase { 3, 0.0f, 0.01f, 0.0f, 1.0e-6f },
        WaveCase { 3, 0.5f, 0.01f, 0.0f, 1.0e-6f },
        // Anything else is silent.
        WaveCase { 6, 0.3f, 0.01f, 0.0f, 0.0f },
        WaveCase { -1, 0.3f, 0.01f, 0.0f, 0.0f }));

TEST (PhasorOscillator, UnknownWaveformsAreSilentAtEveryPhase)
{
    PhasorOscillator osc;
    for (const std::int32_t waveform : { 4, 5, 6, -1, 1000 })
    {
        osc.waveform = waveform;
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ (osc.getSample (static_cast<float> (i) / 100.0f, 0.02f), 0.0f) << waveform;
    }
}

TEST (PhasorOscillator, ConstructedStateHasNoFrequency)
{
    const PhasorOscillator osc;
    EXPECT_EQ (osc.sampleRate, 44100.0);
    EXPECT_EQ (osc.phase, 0.0);
    EXPECT_EQ (osc.waveform, 0);
    EXPECT_EQ (osc.frequency, -1.0f);
}

TEST (PhasorOscillator, WaveformsStayInRangeAcrossTheCycle)
{
    PhasorOscillator osc;
    for (const std::int32_t waveform : { 0, 1, 2, 3 })
    {
        osc.waveform = waveform;
        // At 0.3 the corrections around the square's edges at 0 and 0.5 overlap, which tests the
        // range at its hardest.
        for (const float dt : { 0.001f, 0.05f, 0.3f })
            for (int i = 0; i < 1000; ++i)
            {
                const float v = osc.getSample (static_cast<float> (i) / 1000.0f, dt);
                EXPECT_LE (std::abs (v), 1.0001f) << waveform << " dt " << dt << " i " << i;
            }
    }
}

// Energy of the spectrum of a sampled wave in the bins that are not harmonics of
// its fundamental: folded-back partials, which a band-limited wave keeps small.
double aliasEnergy (bool bandLimited, std::int32_t waveform)
{
    constexpr int order = 14;
    constexpr int size = 1 << order;
    constexpr double sampleRate = 48000.0;
    // Chosen so the fundamental falls on a bin: 1707 cycles in 16384 samples, about 5 kHz.
    constexpr int cycles = 1707;
    // The sample rate cancels out of the phase step, which is 1707 / 16384, about 0.104. Whole
    // cycles keep each partial on one bin, so no window is needed.
    const double frequency = cycles * sampleRate / size;

    PhasorOscillator osc;
    osc.waveform = waveform;
    const float dt = static_cast<float> (frequency / sampleRate);

    // The transform works in place and needs room for twice its size, though only the first half
    // holds samples.
    std::vector<float> data (2 * size, 0.0f);
    double phase = 0.0;
    for (int i = 0; i < size; ++i)
    {
        const auto t = static_cast<float> (phase);
        data[(std::size_t) i] = bandLimited ? osc.getSample (t, dt)
                                            : (waveform == 2 ? 2.0f * t - 1.0f : (t < 0.5f ? 1.0f : -1.0f));
        phase += frequency / sampleRate;
        // One subtraction is enough because the step is far below 1.
        if (phase >= 1.0)
            phase -= 1.0;
    }

    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());

    double energy = 0.0;
    // Skips DC and stops short of Nyquist. Harmonics 1 to 4 fit below bin 8192; the fifth, at
    // 8535, folds to 16384 - 8535 = 7849, which is no multiple of 1707 and so counts as alias.
    for (int bin = 1; bin < size / 2; ++bin)
    {
        const bool harmonic = bin % cycles == 0;
        if (! harmonic)
            energy += static_cast<double> (data[(std::size_t) bin]) * data[(std::size_t) bin];
    }
    // The sum is not normalised, so it only means something relative to another call.
    return energy;
}

TEST (PhasorOscillator, BandLimitedSawAliasesFarLessThanANaiveSaw)
{
    const double naive = aliasEnergy (false, 2);
    const double limited = aliasEnergy (true, 2);
    // At least 10 dB less folded energy.
    EXPECT_LT (limited, naive * 0.1) << "naive " << naive << " band-limited " << limited;
}

TEST (PhasorOscillator, BandLimitedSquareAliasesFarLessThanANaiveSquare)
{
    const double naive = aliasEnergy (false, 3);
    const double limited = aliasEnergy (true, 3);
    EXPECT_LT (limited, naive * 0.1) << "naive " << naive << " band-limited " << limited;
}

} // namespace
