#include <gtest/gtest.h>

#include "dsp/DrumSound.h"

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

// Sounds with every waveform (the cluster and the pad sample among them), pitch
// envelopes swept and at rest, noise modulating some of them, mono and stereo noise
// with and without an attack and a filter envelope, and the clapper; several clusters
// go side by side, steady and swept together.
std::vector<DSP::DrumParameters> sourceRecords()
{
    std::vector<DSP::DrumParameters> records;
    for (int k = 0; k < 14; ++k)
    {
        DSP::DrumParameters p;
        p.oscWaveform = k < 9 ? k % 6 : 4;
        p.oscPitch = 40.0f + 7.0f * (float) k;
        p.oscDecay = 0.05f + 0.1f * (float) k;
        p.pitchEnvAmount = k % 3 == 0 ? 0.0f : 24.0f;
        p.pitchEnvDecay = 0.02f * (float) (k + 1);
        p.sourceMix = k % 2 == 0 ? 0.3f : 0.6f;
        p.xModAmount = k % 4 == 1 ? 0.5f : 0.0f;
        p.stutterStrength = k == 4 ? 0.8f : 0.0f;
        p.stutterLength = 0.3f;
        p.noiseStereo = k % 3 == 1 ? 0.7f : 0.0f;
        p.noiseAttack = k % 4 == 2 ? 0.004f : 0.0f;
        p.noiseDecay = 0.03f + 0.05f * (float) (k % 5);
        p.noiseFilterCutoff = 2000.0f + 3000.0f * (float) k;
        p.filterEnvAmount = k % 2 == 1 ? 0.5f : 0.0f;
        records.push_back (p);
    }
    return records;
}

struct Sounds
{
    std::vector<std::unique_ptr<DSP::DrumSound>> sounds;

    Sounds (const std::vector<DSP::DrumParameters>& records, int block)
    {
        juce::AudioBuffer<float> sample (1, 3000);
        for (int i = 0; i < sample.getNumSamples(); ++i)
            sample.setSample (0, i, std::sin (0.05f * (float) i) * (1.0f - (float) i / 3000.0f));
        for (const auto& record : records)
        {
            auto sound = std::make_unique<DSP::DrumSound>();
            sound->prepare (rate, block);
            sound->setSample (sample, 44100.0);
            sound->setParameters (record);
            sounds.push_back (std::move (sound));
        }
    }
};
} // namespace

// The oscillators of many sounds' voices and tails rendered together, as the processor
// renders a block without events, give every sound's output bit for bit as its own
// process does.
TEST (SoundCoreSourceLanes, ManySoundsTogetherRenderAsEachAlone)
{
    const auto records = sourceRecords();
    for (const int block : { 64, 100 })
    {
        Sounds together (records, block), alone (records, block);
        juce::AudioBuffer<float> b (2, block);
        int mostJobs = 0;
        float loudest = 0.0f;
        for (int n = 0; n < 60; ++n)
        {
            for (size_t s = 0; s < records.size(); ++s)
                if (n == (int) s || n == 20 + 3 * (int) s)
                {
                    together.sounds[s]->trigger (0.4f + 0.05f * (float) s, 36 + (int) s, records[s], false, false);
                    alone.sounds[s]->trigger (0.4f + 0.05f * (float) s, 36 + (int) s, records[s], false, false);
                }

            std::vector<DSP::DrumSound::SoundCore::FilterJob> jobs (records.size() * DSP::DrumSound::maxJobs);
            int numJobs = 0;
            std::vector<juce::AudioBuffer<float>> outputs (records.size(), juce::AudioBuffer<float> (2, block));
            for (size_t s = 0; s < records.size(); ++s)
            {
                outputs[s].clear();
                numJobs += together.sounds[s]->beginProcess (outputs[s], 0, block, nullptr, jobs.data() + numJobs);
            }
            mostJobs = std::max (mostJobs, numJobs);
            DSP::DrumSound::SoundCore::finishSources (jobs.data(), numJobs, block);
            DSP::DrumSound::SoundCore::renderFilters (jobs.data(), numJobs, block);
            DSP::DrumSound::SoundCore::renderResonators (jobs.data(), numJobs, block);
            DSP::DrumSound::SoundCore::renderEqualisers (jobs.data(), numJobs, block);
            for (size_t s = 0; s < records.size(); ++s)
                together.sounds[s]->finishProcess (outputs[s], 0, block, nullptr);

            for (size_t s = 0; s < records.size(); ++s)
            {
                b.clear();
                alone.sounds[s]->process (b, 0, block, nullptr);
                loudest = std::max (loudest, b.getMagnitude (0, block));
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (std::memcmp (outputs[s].getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) block), 0)
                        << "block size " << block << ", block " << n << ", sound " << s << ", channel " << c;
            }
        }
        // More cores than one group of oscillators, and sound from them.
        EXPECT_GT (mostJobs, 8);
        EXPECT_GT (loudest, 0.01f);
    }
}
