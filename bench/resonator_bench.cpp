// Cost of the metal resonator per sample at 48 kHz: every stage on, and the comb
// banks alone, one sample at a time and in the instrument's 64-sample runs (restarted
// every 1000 samples, as a fast sequence retriggers it). Prints nanoseconds per sample
// (median of several runs).
#include "dsp/DrumParameters.h"
#include "dsp/MetalResonator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using DSP::MetalResonator;

// Starts from the controls of a default DrumParameters and overrides the ones below, so a change
// to another default in that record also changes the load measured here.
MetalResonator::Controls everyStage()
{
    auto c = MetalResonator::Controls::fromParameters (DSP::DrumParameters {});
    c.metalDispBypass = false;
    c.metalCombBypass = false;
    c.metalDispDelay = 0.004f;
    c.metalVibratoDepth = 0.4f;
    c.metalVibratoSpeed = 6.0f;
    c.metalPhaseDistortion = 0.5f;
    c.metalFeedbackDb = -3.0f;
    c.metalDispMix = 0.8f;
    c.metalCombMix = 0.8f;
    c.metalCombFeedbackTrim.fill (0.9f);
    c.metalBankShift = { 25.0f, -40.0f, 60.0f };
    return c;
}

// Keeps every setting of everyStage() and bypasses only the combs, so the gap between the two
// block-mode results is roughly what the comb section costs.
MetalResonator::Controls dispersionOnly()
{
    auto c = everyStage();
    c.metalCombBypass = true;
    return c;
}

// Goes back to the default parameters instead of everyStage(), so the comb mix and bank shifts
// here are the defaults, not the values set there.
MetalResonator::Controls combsOnly()
{
    auto c = MetalResonator::Controls::fromParameters (DSP::DrumParameters {});
    c.metalDispBypass = true;
    c.metalCombBypass = false;
    c.metalCombFeedbackTrim.fill (0.9f);
    return c;
}

// The comb banks of the factory's metal sounds with short lines: every bank with a
// comb of eight samples or less at 48 kHz, down to three.
MetalResonator::Controls shortCombs (std::array<float, MetalResonator::numCombs> frequencies)
{
    auto c = combsOnly();
    c.metalCombFrequency = frequencies;
    // Sets all three levels so that the result does not depend on the default bank levels.
    c.metalBankLevel = { 0.6f, 0.6f, 0.6f };
    return c;
}

MetalResonator::Controls anvilCombs()
{
    // A comb's period in samples is 48000 divided by its frequency: 5217 gives about 9.2 and 17142
    // about 2.8, which main() prints as 3 to 10.
    return shortCombs ({ 5217, 7164, 8276, 9600, 10909, 12307, 14117, 15483, 17142, 17142, 17142, 17142 });
}

MetalResonator::Controls chainCombs()
{
    return shortCombs ({ 3200, 4403, 5106, 5853, 6760, 7619, 8727, 9411, 10666, 11707, 12972, 14117 });
}

enum class Mode { perSample, block, retriggeredBlock };

double nanosecondsPerSample (const MetalResonator::Controls& controls, Mode mode)
{
    constexpr double sampleRate = 48000.0;
    // Four seconds, or 192000 samples, is exactly 3000 runs of 64, so the block loop leaves no
    // remainder and dividing by this count is right in every mode.
    constexpr int samples = 48000 * 4;
    constexpr int runs = 7;

    auto resonator = std::make_unique<MetalResonator>();
    resonator->prepare (sampleRate);
    resonator->applyControls (controls);

    std::vector<float> input (samples);
    // A fixed seed gives every configuration and mode the same noise, so their times can be
    // compared.
    std::uint32_t seed = 1;
    for (auto& x : input)
    {
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^23 gives 0 to just
        // under 2, and the subtraction moves that to -1 up to just under 1. For example, 4194304
        // becomes -0.5, then -0.25 after the halving below.
        x = static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
        x *= 0.5f;
    }

    std::vector<double> results;
    // Results end up in a volatile so that the optimiser cannot drop the processing as unused.
    volatile float sink = 0.0f;
    for (int run = 0; run < runs; ++run)
    {
        // Every run starts from the same cleared state, and the reset stays outside the timed
        // span.
        resonator->reset();
        float accumulator = 0.0f;
        const auto start = std::chrono::steady_clock::now();
        if (mode == Mode::perSample)
        {
            for (const float x : input)
            {
                accumulator += resonator->process (x);
                // Reads the first bank as well, to match the block branch, which adds banks[0] to
                // its sum.
                accumulator += resonator->bankOutput[0];
            }
        }
        else
        {
            constexpr int chunk = MetalResonator::blockChunk;
            float output[chunk], banks[MetalResonator::numBanks][chunk];
            int sinceReset = 0;
            for (int i = 0; i + chunk <= samples; i += chunk)
            {
                // Tested only between chunks: 15 chunks make 960 samples and 16 make 1024, so the
                // reset comes after every 1024 samples. Its cost is part of the measured time.
                if (mode == Mode::retriggeredBlock && sinceReset >= 1000)
                {
                    resonator->reset();
                    sinceReset = 0;
                }
                resonator->processBlock (input.data() + i, output, banks, chunk);
                sinceReset += chunk;
                for (int k = 0; k < chunk; ++k)
                    accumulator += output[k] + banks[0][k];
            }
        }
        const auto end = std::chrono::steady_clock::now();
        sink = sink + accumulator;
        results.push_back (std::chrono::duration<double, std::nano> (end - start).count() / samples);
    }

    std::sort (results.begin(), results.end());
    // With seven sorted results this is index 3, the middle one, so a single run slowed by other
    // work does not move the figure.
    return results[results.size() / 2];
}
} // namespace

int main()
{
    const double all = nanosecondsPerSample (everyStage(), Mode::perSample);
    const double combs = nanosecondsPerSample (combsOnly(), Mode::perSample);
    std::printf ("metal resonator at 48 kHz, ns per sample (median of 7 runs of 4 s)\n");
    std::printf ("  every stage on (dispersion, vibrato, phase distortion, 12 combs, 3 shifters): %.1f\n", all);
    std::printf ("  comb banks only:                                                              %.1f\n", combs);
    std::printf ("  in 64-sample runs, every stage on:                                            %.1f\n",
                 nanosecondsPerSample (everyStage(), Mode::block));
    std::printf ("  in 64-sample runs, every stage on, restarted every 1000 samples:              %.1f\n",
                 nanosecondsPerSample (everyStage(), Mode::retriggeredBlock));
    std::printf ("  in 64-sample runs, dispersion only (vibrato, phase distortion):              %.1f\n",
                 nanosecondsPerSample (dispersionOnly(), Mode::block));
    std::printf ("  in 64-sample runs, comb banks only:                                           %.1f\n",
                 nanosecondsPerSample (combsOnly(), Mode::block));
    std::printf ("  in 64-sample runs, short comb banks (3 to 10 samples):                        %.1f\n",
                 nanosecondsPerSample (anvilCombs(), Mode::block));
    std::printf ("  in 64-sample runs, short comb banks (4 to 15 samples):                        %.1f\n",
                 nanosecondsPerSample (chainCombs(), Mode::block));
    // Uses the one-sample-at-a-time figure, not the block one. At 100 ns per sample, 48000 samples
    // take 4.8 ms of each second, printed as 0.480 %.
    std::printf ("  real-time share of one core at 48 kHz, every stage: %.3f %%\n", all * 48000.0 * 1.0e-9 * 100.0);
    return 0;
}
