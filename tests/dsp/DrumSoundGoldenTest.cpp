/*
 * Renders six example sounds through DSP::renderDrumSound and compares each result with stored
 * numbers: its length, its total energy and four single samples. The energy sums both channels
 * over the whole render, so it reacts to a drift anywhere, while the samples pin timing and sign
 * at fixed places. The renders run at 48 kHz with a limit of 3 seconds, or 144000 samples, which
 * none of the stored lengths reaches.
 */
#include <gtest/gtest.h>

#include "dsp/DrumSoundRender.h"

#include <cmath>

// Fixed renders of the example sounds, a loud hit and a softer retrigger inside it.
// They hold the sound still through later optimisation; regenerate them only when a
// change of sound is intended.
TEST (DrumSoundGolden, ExampleSoundsRenderAsCaptured)
{
    struct Golden { const char* name; int length; double energy; float samples[4]; };
    // The lengths are whole blocks of 64 samples, for example 31936 = 499 * 64, so they depend on
    // the block size of the render as well as on the sound.
    const Golden goldens[] {
        { "kick", 31936, 1197.72956, { -0.334287673f, 0.336883247f, 0.189569086f, -0.0470606685f } },
        { "snare", 19840, 317.634574, { 0.24889414f, -0.182828277f, -0.435710609f, 0.135328576f } },
        { "closedHat", 12672, 20.5927915, { 0.0370458476f, -0.0209353734f, 0.000708216859f, 0.0222275089f } },
        { "bell", 44224, 172.062363, { 0.171696886f, -0.0733719692f, 0.0135082761f, 0.0810138732f } },
        { "clap", 24640, 91.8428136, { 0.0318957753f, -0.039127022f, -0.007206704f, -0.00566561706f } },
        { "samplePad", 58240, 139.756527, { 0.0505798198f, -0.0840712488f, 0.131631002f, 0.110290945f } },
    };

    juce::AudioBuffer<float> sample (1, 24000);
    for (int i = 0; i < sample.getNumSamples(); ++i)
        sample.setSample (0, i, 0.6f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * (float) i / 48000.0f)
                                     * std::exp (-4.0f * (float) i / 48000.0f));

    for (const auto& golden : goldens)
    {
        SCOPED_TRACE (golden.name);
        DSP::DrumRenderSettings settings;
        settings.sampleRate = 48000.0;
        settings.maximumSamples = 3 * 48000;
        settings.padSample = &sample;
        settings.padSampleRate = 48000.0;
        // The second hit comes at sample 3000, so the last stored sample, 3100, lies 100 samples
        // into the new note while the first one is still fading out.
        settings.hits = { { 0, 1.0f, 36 }, { 3000, 0.6f, 40 } };
        const auto audio = DSP::renderDrumSound (DSP::makeExampleSound (*DSP::exampleSoundFromName (golden.name)), settings);

        double energy = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < audio.getNumSamples(); ++i)
                energy += static_cast<double> (audio.getSample (channel, i)) * audio.getSample (channel, i);

        EXPECT_EQ (audio.getNumSamples(), golden.length);
        EXPECT_NEAR (energy, golden.energy, golden.energy * 1.0e-6);
        EXPECT_NEAR (audio.getSample (0, 100), golden.samples[0], 1.0e-6f);
        EXPECT_NEAR (audio.getSample (1, 1000), golden.samples[1], 1.0e-6f);
        EXPECT_NEAR (audio.getSample (0, 2000), golden.samples[2], 1.0e-6f);
        EXPECT_NEAR (audio.getSample (1, 3100), golden.samples[3], 1.0e-6f);
    }
}
