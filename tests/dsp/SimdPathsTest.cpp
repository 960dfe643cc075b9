#include <gtest/gtest.h>

#include "dsp/DrumSoundRender.h"
#include "dsp/SimdKernels.h"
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
// the dispersion with and without its phase distortion, every waveform, and a sound
// driven into the clipper.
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
    // Driven far past the clipper's edges, into a boosting equaliser.
    auto driven = DSP::makeExampleSound (DSP::ExampleSound::snare);
    driven.distDrive = 24.0f;
    driven.eqGain = 9.0f;
    driven.eqFreq = 3000.0f;
    sounds.push_back (driven);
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

// The wide phase sums against the scalar sum, lane by lane: phases that land on 1
// exactly (and wrap), increments steady and moving, and every number of oscillators
// a register's lanes leave over.
TEST (SimdPaths, WidePhaseSumsAreTheScalarSums)
{
    if (DSP::supportedSimdPath() < DSP::SimdPath::avx2)
        GTEST_SKIP() << "no AVX2 on this processor";

    constexpr int count = 61;
    for (const int numOscillators : { 1, 4, 6, 7, 24 })
        for (const bool steady : { true, false })
        {
            std::vector<std::vector<double>> increments ((size_t) numOscillators, std::vector<double> (count));
            std::vector<std::vector<float>> out ((size_t) numOscillators, std::vector<float> (count));
            DSP::Avx2::PhaseLanes lanes;
            lanes.numOscillators = numOscillators;
            lanes.steady = steady;
            for (int k = 0; k < numOscillators; ++k)
            {
                // Quarters and halves reach 1 exactly; the others wrap in between.
                for (int i = 0; i < count; ++i)
                    increments[(size_t) k][(size_t) i] = k % 3 == 0 ? 0.25 * (1 + k % 2)
                                                                    : 0.0137 * (k + 1) + (steady ? 0.0 : 0.001 * i);
                lanes.phase[k] = k % 3 == 0 ? 0.5 : 0.1 * k;
                lanes.increment[k] = increments[(size_t) k].data();
                lanes.out[k] = out[(size_t) k].data();
            }

            DSP::Avx2::advancePhases (lanes, count);

            for (int k = 0; k < numOscillators; ++k)
            {
                double phase = k % 3 == 0 ? 0.5 : 0.1 * k;
                for (int i = 0; i < count; ++i)
                {
                    phase += increments[(size_t) k][(size_t) i];
                    if (phase >= 1.0)
                        phase -= 1.0;
                    const float expected = static_cast<float> (phase);
                    ASSERT_EQ (std::memcmp (&expected, &out[(size_t) k][(size_t) i], sizeof expected), 0)
                        << numOscillators << " oscillators, " << (steady ? "steady" : "moving") << ", lane " << k << ", sample " << i;
                }
                EXPECT_EQ (std::memcmp (&phase, &lanes.phase[k], sizeof phase), 0);
            }
        }
}
