// Cost of one drum sound core per stage configuration at 48 kHz in 64-sample blocks,
// and of a whole voice that retriggers every 1,000 samples (so a fading tail runs
// for 256 of every 1,000). Prints nanoseconds per output sample (median of runs).
#include <JuceHeader.h>

#include "dsp/DrumSound.h"
#include "dsp/DrumSoundRender.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
constexpr int samplesPerRun = 48000 * 2;
constexpr int runs = 7;

// Long envelopes so that the stages under test run for the whole measurement.
DSP::DrumParameters quietBase()
{
    DSP::DrumParameters p;
    p.oscWaveform = 0;
    p.oscPitch = 57.0f;
    p.oscDecay = 10.0f;
    p.sourceMix = 0.0f;
    p.noiseAttack = 0.0f;
    p.noiseDecay = 0.0f; // the noise stage ends after its first sample
    p.eqGain = 0.0f;
    return p;
}

struct Configuration
{
    const char* name;
    std::function<DSP::DrumParameters()> make;
};

std::vector<Configuration> configurations()
{
    return {
        { "all off (sources ended)", []
          {
              auto p = quietBase();
              p.oscDecay = 0.0f;
              return p;
          } },
        { "oscillator only", [] { return quietBase(); } },
        { "noise + filter", []
          {
              auto p = quietBase();
              p.oscDecay = 0.0f;
              p.sourceMix = 1.0f;
              p.noiseDecay = 10.0f;
              p.filterCutoff = 2000.0f;
              p.filterRes = 2.0f;
              p.filterType = 1.0f;
              p.filterEnvAmount = 0.5f;
              return p;
          } },
        { "cluster", []
          {
              auto p = quietBase();
              p.oscWaveform = 4;
              p.oscPitch = 70.0f;
              return p;
          } },
        { "combs on", []
          {
              auto p = quietBase();
              p.metalCombBypass = 0;
              p.metalCombFeedbackTrim.fill (0.9f);
              return p;
          } },
        { "dispersion on", []
          {
              auto p = quietBase();
              p.metalDispBypass = 0;
              p.metalDispDelay = 0.004f;
              p.metalVibratoDepth = 0.4f;
              p.metalPhaseDistortion = 0.5f;
              return p;
          } },
        { "everything on", []
          {
              auto p = quietBase();
              p.oscWaveform = 2;
              p.xModAmount = 0.3f;
              p.sourceMix = 0.5f;
              p.noiseDecay = 10.0f;
              p.noiseStereo = 0.5f;
              p.pitchEnvAmount = 12.0f;
              p.pitchEnvDecay = 10.0f;
              p.filterCutoff = 3000.0f;
              p.filterRes = 3.0f;
              p.filterType = 0.7f;
              p.filterEnvAmount = 0.5f;
              p.stutterStrength = 0.8f;
              p.stutterLength = 1.0f;
              p.metalDispBypass = 0;
              p.metalDispDelay = 0.004f;
              p.metalVibratoDepth = 0.4f;
              p.metalPhaseDistortion = 0.5f;
              p.metalCombBypass = 0;
              p.metalCombFeedbackTrim.fill (0.9f);
              p.metalBankShift = { 25.0f, -40.0f, 60.0f };
              p.distDrive = 4.0f;
              p.eqGain = 6.0f;
              return p;
          } },
    };
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

// One core: the note's voice core rendered directly, whether or not it still counts as
// sounding, so that "all off" measures the finishing stages on their own.
double coreNanosecondsPerSample (const DSP::DrumParameters& record)
{
    auto sound = std::make_unique<DSP::DrumSound>();
    sound->prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> output (2, blockSize);

    std::vector<double> results;
    for (int run = 0; run < runs; ++run)
    {
        sound->trigger (1.0f, 36, record, false, false);
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < samplesPerRun; done += blockSize)
        {
            output.clear();
            sound->voice().processBlock (output, 0, blockSize, record);
        }
        const auto elapsed = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        results.push_back (elapsed / samplesPerRun);
    }
    return median (results);
}

// The whole voice as the processor drives it, hit again every 1,000 samples.
double retriggerNanosecondsPerSample (const DSP::DrumParameters& record)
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
        settings.hits.push_back ({ offset, 1.0f, 36 });

    std::vector<double> results;
    for (int run = 0; run < runs; ++run)
    {
        output.clear();
        const auto start = std::chrono::steady_clock::now();
        DSP::renderDrumSoundInto (*sound, record, settings, output);
        const auto elapsed = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        results.push_back (elapsed / samplesPerRun);
    }
    return median (results);
}
} // namespace

int main()
{
    juce::ScopedNoDenormals noDenormals;
    std::printf ("drum voice at %.0f Hz, %d-sample blocks, ns per output sample (median of %d runs)\n",
                 sampleRate, blockSize, runs);
    std::printf ("%-26s %12s %16s\n", "configuration", "one core", "retrigger/1000");
    for (const auto& configuration : configurations())
    {
        const auto record = configuration.make();
        std::printf ("%-26s %12.1f %16.1f\n", configuration.name, coreNanosecondsPerSample (record),
                     retriggerNanosecondsPerSample (record));
    }
    return 0;
}
