// Cost of the drum voice's sources (oscillator per waveform, noise, clapper) as the
// worst case plays them: pitch envelope, cross-modulation, stereo noise under a filter
// envelope and the clapper, hit again every 1,000 samples, resonator bypassed, at
// 48 kHz in 64-sample blocks. The filter, drive and level stages run too: "sources
// ended" gives their share. Prints nanoseconds per output sample: the best of several
// runs in the thread's own CPU time, which other work on a shared machine disturbs less.
#include <JuceHeader.h>

#include "dsp/DrumSound.h"
#include "dsp/DrumSoundRender.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int samplesPerRun = 6000;
constexpr int runs = 300;

DSP::DrumParameters worstSources (int waveform)
{
    DSP::DrumParameters p;
    p.oscWaveform = waveform;
    p.oscPitch = 52.0f;
    p.oscDecay = 5.0f;
    p.noiseDecay = 5.0f;
    p.sourceMix = 0.5f;
    p.xModAmount = 0.7f;
    p.pitchEnvAmount = 0.5f;
    p.noiseStereo = 1.0f;
    p.filterRes = 8.0f;
    p.filterEnvAmount = 0.8f;
    p.stutterStrength = 1.0f;
    p.stutterLength = 0.4f;
    p.eqGain = 0.0f;
    return p;
}

double threadNanoseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) * 1.0e9 + static_cast<double> (t.tv_nsec);
}

double nanosecondsPerSample (const DSP::DrumParameters& record)
{
    auto sound = std::make_unique<DSP::DrumSound>();
    sound->prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> output (2, samplesPerRun);

    DSP::DrumRenderSettings settings;
    settings.sampleRate = sampleRate;
    settings.blockSize = blockSize;
    settings.maximumSamples = samplesPerRun;
    settings.stopWhenSilent = false;
    settings.hits.clear();
    for (int offset = 0; offset < samplesPerRun; offset += 1000)
        settings.hits.push_back ({ offset, 0.8f, 36 });

    double best = 1.0e30;
    for (int run = 0; run < runs; ++run)
    {
        output.clear();
        const double start = threadNanoseconds();
        DSP::renderDrumSoundInto (*sound, record, settings, output);
        const double elapsed = threadNanoseconds() - start;
        best = std::min (best, elapsed / samplesPerRun);
    }
    return best;
}
} // namespace

int main()
{
    juce::ScopedNoDenormals noDenormals;
    std::printf ("drum voice sources at %.0f Hz, %d-sample blocks, hit every 1000 samples, ns per sample (best of %d)\n",
                 sampleRate, blockSize, runs);

    auto ended = worstSources (0);
    ended.oscDecay = 0.0f;
    ended.noiseDecay = 0.0f;
    ended.stutterStrength = 0.0f;
    std::printf ("%-28s %8.1f\n", "sources ended", nanosecondsPerSample (ended));

    const char* names[] = { "sine", "triangle", "saw", "square", "cluster" };
    for (int w = 0; w < 5; ++w)
        std::printf ("%-28s %8.1f\n", names[w], nanosecondsPerSample (worstSources (w)));

    auto steady = worstSources (4);
    steady.pitchEnvAmount = 0.0f;
    std::printf ("%-28s %8.1f\n", "cluster, steady pitch", nanosecondsPerSample (steady));

    auto mono = worstSources (0);
    mono.noiseStereo = 0.0f;
    mono.filterEnvAmount = 0.0f;
    mono.xModAmount = 0.0f;
    std::printf ("%-28s %8.1f\n", "sine, mono noise, no env", nanosecondsPerSample (mono));
    return 0;
}
