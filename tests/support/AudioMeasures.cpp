/*
 * Measures level, loudness, spectrum and pitch of sample buffers held in memory. Peaks and
 * loudness work in the time domain, through a polyphase interpolator and a pair of biquad filters;
 * the energy split and the pitch search share powerSpectrum, which zero-pads to a power of two.
 * The functions keep no state between calls except the interpolator table, which is built once.
 * Silence has a defined result throughout: zero, minus infinity or an empty optional, so callers
 * must expect these.
 */
#include "tests/support/AudioMeasures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace AudioMeasures
{
namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// The four-times interpolator: a Kaiser-windowed sinc cut at the original Nyquist
// frequency, split into its four phases. Phase 0 is the original sample itself.
constexpr int oversampling = 4;
// Half of this is the reach of the filter: a point after sample n draws on samples n-7 to n+8.
constexpr int tapsPerPhase = 16;

// Sums the power series of the modified Bessel function of order zero, getting each term from the
// last by the factor (x/2k)^2. For x = 8, the largest argument used here, terms grow until k = 4
// and then shrink fast, so 39 of them are ample.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

const std::array<std::array<float, tapsPerPhase>, oversampling>& interpolatorPhases()
{
    static const auto phases = []
    {
        std::array<std::array<float, tapsPerPhase>, oversampling> result {};
        constexpr double beta = 8.0;
        constexpr int half = tapsPerPhase / 2;
        for (int p = 0; p < oversampling; ++p)
            for (int k = 0; k < tapsPerPhase; ++k)
            {
                // Tap k of phase p weighs the input sample d samples before the point.
                const double d = k - half + (double) p / oversampling;
                // The guard covers phase 0 at tap 8, where d is 0 and the quotient would be 0/0.
                // For phase 1 the same tap has d = 0.25 and a sinc of about 0.90.
                const double sinc = std::abs (d) < 1.0e-12 ? 1.0 : std::sin (pi * d) / (pi * d);
                // Dividing by 9 rather than 8 keeps the outermost tap, at d = -8, inside the
                // window.
                const double r = d / (half + 1);
                const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
                result[(size_t) p][(size_t) k] = (float) (sinc * window);
            }
        return result;
    }();
    return phases;
}

// A second-order filter in transposed direct form II, with coefficients already divided by a0. z1
// and z2 carry its memory from sample to sample, so every signal needs its own copy.
struct Biquad
{
    double b0, b1, b2, a1, a2;
    double z1 = 0.0, z2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + z1;
        // Must come before the z2 update, as it needs the z2 of the previous sample.
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// The two stages of the K-weighting at any rate, from their analogue prototypes
// (the high shelf of the head and the RLB high-pass).
std::array<Biquad, 2> kWeighting (double sampleRate)
{
    std::array<Biquad, 2> stages {};
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        // The tangent prewarps the corner frequency for the bilinear transform. It is positive and
        // finite only while the sample rate exceeds twice f0.
        const double k = std::tan (pi * f0 / sampleRate);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        // At zero frequency numerator and denominator both sum to 4k^2, a gain of 1; at Nyquist
        // the gain is vh, about 1.58 or +4 dB.
        stages[0] = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                      2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (pi * f0 / sampleRate);
        const double a0 = 1.0 + k / q + k * k;
        // The numerator 1, -2, 1 sums to zero, so a constant offset is removed entirely.
        stages[1] = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
    }
    return stages;
}

// Returns n itself when it is a power of two: 4096 stays 4096, 4097 becomes 8192. Anything up to 1
// gives 1.
int nextPowerOfTwoAtLeast (int n)
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}

// |X|^2 for bins 0 to size/2 of a real signal zero-padded to size (a power of two).
std::vector<double> powerSpectrum (const std::vector<float>& signal, int size)
{
    const int order = juce::roundToInt (std::log2 ((double) size));
    juce::dsp::FFT fft (order);
    // JUCE's real-only transform works in place and needs room for twice the transform size; it
    // leaves real and imaginary parts interleaved.
    std::vector<float> work ((size_t) size * 2, 0.0f);
    std::copy_n (signal.begin(), std::min ((int) signal.size(), size), work.begin());
    fft.performRealOnlyForwardTransform (work.data(), true);
    std::vector<double> power ((size_t) size / 2 + 1);
    for (int k = 0; k <= size / 2; ++k)
    {
        const double re = work[(size_t) (2 * k)], im = work[(size_t) (2 * k + 1)];
        power[(size_t) k] = re * re + im * im;
    }
    return power;
}
} // namespace

double toDecibels (double gain)
{
    return gain > 0.0 ? 20.0 * std::log10 (gain) : -std::numeric_limits<double>::infinity();
}

double samplePeak (const float* samples, int numSamples)
{
    float peak = 0.0f;
    for (int n = 0; n < numSamples; ++n)
        peak = std::max (peak, std::abs (samples[n]));
    return peak;
}

double truePeak (const float* samples, int numSamples)
{
    const auto& phases = interpolatorPhases();
    double peak = samplePeak (samples, numSamples);
    if (peak == 0.0)
        return 0.0;

    // The interpolated points between input samples n and n+1 use the taps around them.
    constexpr int half = tapsPerPhase / 2;
    // Samples outside the buffer count as zero. Starting at -1 includes the points just before the
    // first sample, where the signal can already overshoot. Phase 0 is skipped because samplePeak
    // has covered it.
    for (int n = -1; n < numSamples; ++n)
        for (int p = 1; p < oversampling; ++p)
        {
            const auto& h = phases[(size_t) p];
            double sum = 0.0;
            for (int k = 0; k < tapsPerPhase; ++k)
            {
                const int index = n + half - k;
                if (index >= 0 && index < numSamples)
                    sum += h[(size_t) k] * samples[index];
            }
            peak = std::max (peak, std::abs (sum));
        }
    return peak;
}

double integratedLoudness (const std::vector<const float*>& channels, int numSamples, double sampleRate)
{
    // Filtering once into 100 ms steps lets overlapping blocks share the work. At 48 kHz a step is
    // 4800 samples; 1.05 s gives 10 steps and 7 blocks, and the last 50 ms are ignored.
    const int step = juce::roundToInt (0.1 * sampleRate);
    const int blockSteps = 4; // 400 ms blocks with 75 % overlap
    const int numSteps = numSamples / step;
    if (numSteps < blockSteps)
        return -std::numeric_limits<double>::infinity();

    // The K-weighted energy of every 100 ms step, summed over the channels.
    std::vector<double> stepEnergy ((size_t) numSteps, 0.0);
    for (const auto* channel : channels)
    {
        // Fresh filters per channel keep one channel's memory out of the next; within a channel
        // they run on across the steps.
        auto stages = kWeighting (sampleRate);
        for (int s = 0; s < numSteps; ++s)
        {
            double sum = 0.0;
            for (int n = s * step; n < (s + 1) * step; ++n)
            {
                const double y = stages[1].process (stages[0].process (channel[n]));
                sum += y * y;
            }
            stepEnergy[(size_t) s] += sum;
        }
    }

    std::vector<double> blocks;
    for (int s = 0; s + blockSteps <= numSteps; ++s)
    {
        double sum = 0.0;
        for (int k = 0; k < blockSteps; ++k)
            sum += stepEnergy[(size_t) (s + k)];
        blocks.push_back (sum / (blockSteps * step));
    }

    const auto loudnessOf = [] (double meanSquare) { return -0.691 + 10.0 * std::log10 (meanSquare); };
    const auto gatedMean = [&blocks, &loudnessOf] (double gate)
    {
        double sum = 0.0;
        int count = 0;
        for (auto z : blocks)
            if (z > 0.0 && loudnessOf (z) > gate)
            {
                sum += z;
                ++count;
            }
        return count > 0 ? sum / count : 0.0;
    };

    const double absoluteMean = gatedMean (-70.0);
    if (absoluteMean <= 0.0)
        return -std::numeric_limits<double>::infinity();
    const double relativeGate = loudnessOf (absoluteMean) - 10.0;
    // The maximum keeps the absolute gate in force: a mean of -20 gates at -30, but one of -65
    // gates at -70, not -75. The loudest block always passes both gates, so the logarithm never
    // receives zero.
    return loudnessOf (gatedMean (std::max (-70.0, relativeGate)));
}

EnergySplit energySplitAt (const juce::AudioBuffer<float>& stereo, double sampleRate, double frequency)
{
    const int numSamples = stereo.getNumSamples();
    const int size = nextPowerOfTwoAtLeast (std::max (numSamples, 4096));
    double below = 0.0, above = 0.0;
    for (int channel = 0; channel < stereo.getNumChannels(); ++channel)
    {
        std::vector<float> signal (stereo.getReadPointer (channel), stereo.getReadPointer (channel) + numSamples);
        const auto power = powerSpectrum (signal, size);
        for (size_t k = 0; k < power.size(); ++k)
        {
            // At 48 kHz and size 4096 bins are about 11.7 Hz apart. A bin exactly at the limit
            // counts as above.
            const double binFrequency = (double) k * sampleRate / size;
            // The one-sided spectrum counts its inner bins twice.
            const double weight = (k == 0 || (int) k == size / 2) ? 1.0 : 2.0;
            (binFrequency < frequency ? below : above) += weight * power[k];
        }
    }
    const double total = below + above;
    // Silence yields two zeros; otherwise the shares add up to 1.
    if (total <= 0.0)
        return {};
    return { below / total, above / total };
}

std::optional<Fundamental> findFundamental (const juce::AudioBuffer<float>& stereo, double sampleRate,
                                            double lowest, double highest, double skipSeconds)
{
    const int start = juce::roundToInt (skipSeconds * sampleRate);
    const int length = stereo.getNumSamples() - start;
    if (length <= 0)
        return {};

    std::vector<float> mono ((size_t) length);
    for (int n = 0; n < length; ++n)
        for (int channel = 0; channel < stereo.getNumChannels(); ++channel)
            mono[(size_t) n] += stereo.getSample (channel, start + n);

    // Fine bins for a fine reading: 20 cents at 80 Hz is less than a hertz.
    const int size = nextPowerOfTwoAtLeast (std::max (length, 1 << 18));
    const auto power = powerSpectrum (mono, size);
    // Clamping away from both ends guarantees that the peak bin has a neighbour on each side for
    // the parabola below.
    const auto binOf = [&] (double f) { return juce::jlimit (1, size / 2 - 1, (int) std::lround (f * size / sampleRate)); };
    const int first = binOf (lowest), last = binOf (highest);
    if (last <= first)
        return {};

    int best = first;
    for (int k = first; k <= last; ++k)
        if (power[(size_t) k] > power[(size_t) best])
            best = k;
    if (power[(size_t) best] <= 0.0)
        return {};

    std::vector<double> band (power.begin() + first, power.begin() + last + 1);
    // Works on a copy, because nth_element reorders its input and power must stay indexed by bin.
    std::nth_element (band.begin(), band.begin() + (long) band.size() / 2, band.end());
    const double median = std::max (band[band.size() / 2], 1.0e-30);

    // The peak between bins, from a parabola through the log powers around it.
    const double a = std::log (std::max (power[(size_t) best - 1], 1.0e-30));
    const double b = std::log (power[(size_t) best]);
    const double c = std::log (std::max (power[(size_t) best + 1], 1.0e-30));
    const double denominator = a - 2.0 * b + c;
    // Log powers 1, 3, 2 give 0.5 * (1 - 2) / -3, about +0.17 bins towards the stronger neighbour.
    // At the edge of the band a neighbour outside may be stronger than the peak, hence the sign
    // test and the limit of half a bin.
    const double offset = denominator < 0.0 ? juce::jlimit (-0.5, 0.5, 0.5 * (a - c) / denominator) : 0.0;

    return Fundamental { (best + offset) * sampleRate / size, 10.0 * std::log10 (power[(size_t) best] / median) };
}

double dcOffsetShare (const juce::AudioBuffer<float>& stereo)
{
    const int numSamples = stereo.getNumSamples();
    double largestMean = 0.0, largestPeak = 0.0;
    for (int channel = 0; channel < stereo.getNumChannels(); ++channel)
    {
        double sum = 0.0;
        const auto* x = stereo.getReadPointer (channel);
        for (int n = 0; n < numSamples; ++n)
            sum += x[n];
        // The mean and the peak are maximised separately and may come from different channels. A
        // mean of 0.01 against a peak of 0.5 gives 0.02.
        largestMean = std::max (largestMean, std::abs (sum) / std::max (numSamples, 1));
        largestPeak = std::max (largestPeak, samplePeak (x, numSamples));
    }
    return largestPeak > 0.0 ? largestMean / largestPeak : 0.0;
}

double centsFromNote (double frequency, double midiNote)
{
    // Note 69 is 440 Hz, so 445 Hz reads about +19.6 cents. The frequency must be positive;
    // fractional notes work.
    return 1200.0 * std::log2 (frequency / (440.0 * std::pow (2.0, (midiNote - 69.0) / 12.0)));
}
} // namespace AudioMeasures
