/*
 * Holds the block kernels for waveforms, pitch and filter cutoff to the exact bits of the
 * per-sample formulas written out here. Each test feeds edge values through a kernel in one call
 * and compares every output with its reference; the waveform and pitch tests also repeat each
 * input with a count of 1. Because bits are compared, the references have to keep their order of
 * operations and of arguments. The floor test alone compares by value.
 */
#include "dsp/SourceKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using DSP::PhasorOscillator;
namespace Kernels = DSP::SourceKernels;

// Comparing bits lets equal NaNs match, which == would reject, and tells -0 from +0, which ==
// would not. The copy through memcpy avoids reading a float through an integer pointer.
std::uint32_t bitsOf (float v)
{
    std::uint32_t b;
    std::memcpy (&b, &v, sizeof b);
    return b;
}

// The per-sample form the kernels replace: the phase wrap with its early return and
// the library's floor, then the oscillator's own getSample.
float perSampleWrap (float x)
{
    // NaN fails both comparisons and goes on to the floor below.
    if (x >= 0.0f && x < 1.0f)
        return x;
    const float t = x - std::floor (x);
    // A tiny negative x such as -1e-30 has floor -1, and the difference rounds up to exactly 1, so
    // it is folded to 0. NaN and infinite sums give a NaN difference, which also fails the test
    // and becomes 0.
    return t < 1.0f ? t : 0.0f;
}

// Phases and modulations around every edge of the waveforms and the wrap: the band
// limit's two sides, the half cycle, whole numbers, negative and far-off sums, NaN.
struct Inputs
{
    // Parallel arrays: the same index in all three makes up one sample.
    std::vector<float> phase, phi;
    std::vector<double> increment;
};

// Crosses 4 increments, 15 phases and 13 modulations into 780 samples; the extra one makes 781,
// which leaves a remainder of 1 after groups of four.
Inputs edgeInputs()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 0.99999994 is the largest float below 1; 1.0 and 1.5 need the wrap even without modulation.
    const float phases[] { 0.0f, 1.0e-6f, 0.004f, 0.0099f, 0.01f, 0.25f, 0.4999f, 0.5f, 0.5001f, 0.505f,
                           0.9899f, 0.995f, 0.99999994f, 1.0f, 1.5f };
    // 9.0e6 lies above 2^23, where a float has no fractional bits left.
    const float mods[] { 0.0f, -0.3f, 0.7f, -1.0f, 1.0f, -2.5f, 3.25f, 9.0e6f, -9.0e6f, nan, inf, -inf, 1.0e-30f };
    // With 0.6 and 1.7 the band limit's zones at the two ends of the cycle overlap.
    const double increments[] { 0.01, 0.0001, 0.6, 1.7 };

    Inputs in;
    for (const double dt : increments)
        for (const float p : phases)
            for (const float m : mods)
            {
                in.phase.push_back (p);
                in.phi.push_back (m);
                in.increment.push_back (dt);
            }
    // An odd count, so that the four-wide loop and the sample-by-sample rest both run.
    in.phase.push_back (0.3f);
    in.phi.push_back (0.1f);
    in.increment.push_back (0.02);
    return in;
}

template <std::int32_t waveform>
void expectSameAsGetSample()
{
    const auto in = edgeInputs();
    const int count = static_cast<int> (in.phase.size());
    ASSERT_NE (count % 4, 0);

    PhasorOscillator osc;
    osc.waveform = waveform;

    // The second buffer starts at 0.25 because the adding form has to keep what is already there;
    // starting from 0 would not tell adding from overwriting.
    std::vector<float> x (in.phase.size()), sum (in.phase.size(), 0.25f);
    Kernels::evaluate<waveform, false> (in.phase.data(), in.phi.data(), in.increment.data(), x.data(), count);
    Kernels::evaluate<waveform, true> (in.phase.data(), in.phi.data(), in.increment.data(), sum.data(), count);

    for (int i = 0; i < count; ++i)
    {
        const auto k = static_cast<std::size_t> (i);
        // The increment is held as double but narrowed to float for getSample, so the kernel has
        // to narrow it in the same way.
        const float expected = osc.getSample (perSampleWrap (in.phase[k] + in.phi[k]), static_cast<float> (in.increment[k]));
        EXPECT_EQ (bitsOf (x[k]), bitsOf (expected))
            << "waveform " << waveform << " phase " << in.phase[k] << " phi " << in.phi[k] << " dt " << in.increment[k];
        EXPECT_EQ (bitsOf (sum[k]), bitsOf (0.25f + expected)) << "sum, waveform " << waveform << " sample " << i;

        // One at a time takes the scalar form, which other targets use throughout.
        float single = 0.0f;
        Kernels::evaluate<waveform, false> (&in.phase[k], &in.phi[k], &in.increment[k], &single, 1);
        EXPECT_EQ (bitsOf (single), bitsOf (expected)) << "scalar, waveform " << waveform << " sample " << i;
    }
}

// The waveform is a template argument, so each one is separate code and needs its own run.
TEST (SourceKernels, EveryWaveformGivesTheBitsOfGetSampleAfterTheWrap)
{
    expectSameAsGetSample<PhasorOscillator::sine>();
    expectSameAsGetSample<PhasorOscillator::triangle>();
    expectSameAsGetSample<PhasorOscillator::saw>();
    expectSameAsGetSample<PhasorOscillator::square>();
}

TEST (SourceKernels, PitchCurveGivesTheBitsOfThePerSampleFrequency)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Eleven values leave three over after groups of four.
    const std::vector<float> curve { 0.0f, 0.001f, 0.25f, 0.5f, 0.99f, 1.0f, -0.5f, 1.0e-20f, nan, 3.0f, -7.0f };
    struct Setting { float depth, offset, follow, ceiling; };
    const Setting settings[] { { 0.5f, 40.0f, 0.0f, 24000.0f },    { 48.0f, 127.0f, 8.0f, 22050.0f },
                               { -240.0f, 0.0f, 0.0f, 24000.0f },  { 240.0f, 127.0f, 360.0f, 48000.0f },
                               { 2000.0f, 60.0f, 0.0f, 24000.0f }, { 1.0e6f, -1.0e6f, 0.0f, 24000.0f } };

    for (const auto& s : settings)
    {
        std::vector<float> frequency (curve.size());
        Kernels::pitchCurveToFrequency (curve.data(), s.depth, s.offset, s.follow, s.ceiling, frequency.data(),
                                        static_cast<int> (curve.size()));
        for (std::size_t i = 0; i < curve.size(); ++i)
        {
            // Curve times depth, then offset, then follow: adding in another order could round
            // differently and change the last bit.
            const float pitch = curve[i] * s.depth + s.offset + s.follow;
            // Pitch 69 is 440 Hz, with twelve steps to the octave. Curve 0.5 in the second setting
            // gives 24 + 127 + 8 = 159, which is 7.5 octaves up or about 79,600 Hz, so the ceiling
            // of 22,050 applies.
            const float octaves = std::min ((pitch - 69.0f) / 12.0f, 64.0f);
            // std::min returns its first argument when a comparison with NaN fails, so putting the
            // ceiling first decides the result for NaN.
            const float expected = std::min (s.ceiling, 440.0f * DSP::ShapedEnvelope::fastpow2 (octaves));
            EXPECT_EQ (bitsOf (frequency[i]), bitsOf (expected)) << "depth " << s.depth << " curve " << curve[i];

            float single = 0.0f;
            Kernels::pitchCurveToFrequency (&curve[i], s.depth, s.offset, s.follow, s.ceiling, &single, 1);
            EXPECT_EQ (bitsOf (single), bitsOf (expected)) << "scalar, depth " << s.depth << " curve " << curve[i];
        }
    }
}

TEST (SourceKernels, EnvelopeCutoffGivesTheBitsOfThePerSampleLimit)
{
    const std::vector<float> envelope { 0.0f, 1.0f, 0.5f, 0.001f, 0.999f, 1.0e-20f, 0.6f, 0.25f, 0.75f, 1.0001f, 0.3f };
    // Within the parameter range, at the edge of the four-wide form, and beyond it.
    for (const float amount : { -1.0f, -0.3f, 0.8f, 1.0f, 16.0f, -16.0f, 20.0f })
        for (const float base : { 20.0f, 1000.0f, 20000.0f })
        {
            const float depth = 4.0f * amount;
            std::vector<float> cutoff (envelope.size());
            Kernels::envelopeCutoff (envelope.data(), depth, base, cutoff.data(), static_cast<int> (envelope.size()));
            for (std::size_t i = 0; i < envelope.size(); ++i)
            {
                // Builds a power of two by writing a float's exponent and fraction bits directly.
                // It is approximate: envelope 0 gives a factor of about 0.971, not 1. The sum has
                // to stay positive for the unsigned conversion to be defined, and with depths down
                // to -64 it does.
                const auto bits = static_cast<std::uint32_t> ((depth * envelope[i] + 126.942696f) * 8388608.0f);
                float factor;
                std::memcpy (&factor, &bits, sizeof factor);
                const float v = factor * base;
                // Limits the cutoff to 20 to 20,000. A base of 20 with envelope 0 comes to about
                // 19.4 and is raised to 20.
                const float expected = v < 20.0f ? 20.0f : (20000.0f < v ? 20000.0f : v);
                EXPECT_EQ (bitsOf (cutoff[i]), bitsOf (expected)) << "depth " << depth << " envelope " << envelope[i];
            }
        }
}

TEST (SourceKernels, FloorMatchesTheLibraryAcrossTheRange)
{
    // From 2^23 (8388608) upwards floats are whole already, and 3.0e9 does not fit a signed 32-bit
    // integer. The subnormal -1.0e-40 still has to go down to -1.
    const float values[] { -0.0f, 0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.75f, -2.75f, 8388607.5f, -8388607.5f,
                           8388608.0f, -8388609.0f, 3.0e9f, -3.0e9f, 1.0e-40f, -1.0e-40f };
    for (const float v : values)
        EXPECT_EQ (Kernels::floorWithoutBranches (v), std::floor (v)) << v;
}
} // namespace
