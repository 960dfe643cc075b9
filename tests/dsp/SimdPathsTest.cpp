#include <gtest/gtest.h>

#include "dsp/DrumSoundRender.h"
#include "dsp/SimdPaths.h"

#include <cstring>
#include <vector>

namespace
{
// Runs the render code on one path for the test's scope, then on the widest again.
struct PathScope
{
    explicit PathScope (DSP::SimdPath path) { DSP::setSimdPathForTesting (path); }
    ~PathScope() { DSP::setSimdPathForTesting (DSP::SimdPath::avx2); }
};

std::vector<DSP::SimdPath> supportedPaths()
{
    std::vector<DSP::SimdPath> paths;
    for (int p = 0; p <= static_cast<int> (DSP::supportedSimdPath()); ++p)
        paths.push_back (static_cast<DSP::SimdPath> (p));
    return paths;
}

// Comb banks of delays from a few samples (which wait on their own last outputs) to
// hundreds (which the wide paths take eight samples at a time) with every stage on,
// the dispersion with and without its phase distortion, and every waveform.
std::vector<DSP::DrumParameters> resonatingSounds()
{
    std::vector<DSP::DrumParameters> sounds;
    for (const float lowest : { 40.0f, 700.0f, 5200.0f })
    {
        auto p = DSP::makeExampleSound (DSP::ExampleSound::bell);
        for (size_t k = 0; k < p.metalCombFrequency.size(); ++k)
            p.metalCombFrequency[k] = lowest * (1.0f + 0.37f * (float) k);
        p.metalCombFeedbackTrim.fill (0.995f);
        p.metalDispBypass = 0;
        p.metalVibratoDepth = 0.6f;
        p.metalPhaseDistortion = lowest < 100.0f ? 0.0f : 0.5f;
        p.noiseDecay = 0.3f;
        p.sourceMix = 0.5f;
        p.filterRes = 6.0f;
        p.filterEnvAmount = 0.7f;
        sounds.push_back (p);
    }
    // Every waveform, modulated by the noise, its pitch swept.
    for (const int waveform : { 0, 1, 2, 3, 4 })
    {
        auto p = DSP::makeExampleSound (DSP::ExampleSound::snare);
        p.oscWaveform = waveform;
        p.xModAmount = 0.6f;
        p.pitchEnvAmount = 30.0f;
        p.oscPitch = 70.0f;
        sounds.push_back (p);
    }
    return sounds;
}
} // namespace

// Every vector path this processor runs gives the scalar path's samples bit for bit.
TEST (SimdPaths, EveryPathRendersAsTheScalarCode)
{
    const auto paths = supportedPaths();
    ASSERT_GE (paths.size(), 1u);

    for (const double rate : { 48000.0, 96000.0 })
        for (const auto& sound : resonatingSounds())
        {
            DSP::DrumRenderSettings settings;
            settings.sampleRate = rate;
            settings.blockSize = 61;
            settings.maximumSamples = (int) rate;
            settings.stopWhenSilent = false;
            settings.hits = { { 0, 1.0f, 36 }, { 7000, 0.7f, 41 } };

            juce::AudioBuffer<float> reference;
            for (const auto path : paths)
            {
                const PathScope scope (path);
                const auto audio = DSP::renderDrumSound (sound, settings);
                if (path == paths.front())
                {
                    reference = audio;
                    continue;
                }
                ASSERT_EQ (audio.getNumSamples(), reference.getNumSamples());
                for (int c = 0; c < 2; ++c)
                    EXPECT_EQ (std::memcmp (audio.getReadPointer (c), reference.getReadPointer (c),
                                            sizeof (float) * (size_t) audio.getNumSamples()), 0)
                        << "path " << static_cast<int> (path) << ", rate " << rate << ", comb " << sound.metalCombFrequency[0]
                        << ", waveform " << sound.oscWaveform;
            }
        }
}
