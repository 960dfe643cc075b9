// Cost of one drum sound core per stage configuration at 48 kHz in 64-sample blocks,
// and of a whole voice that retriggers every 1,000 samples (so a fading tail runs
// for 256 of every 1,000). Prints nanoseconds per output sample (median of runs).
//
//     build/bench/voice_bench
//     build/bench/voice_bench kit <name> [seconds] [rate] [block] [rounds]
//
// "kit" plays the factory kit (or setup) whose name ends the preset id, e.g. "Timpani",
// through the whole processor with lv2bench's built-in pattern, and prints its thread
// CPU time in % of real time per round and their median: the synthesis cost without
// a plug-in wrapper around it, for a profiler.
#include <JuceHeader.h>

#include "dsp/DrumSound.h"
#include "dsp/DrumSoundRender.h"
#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;
// Two seconds, or 96000 samples, is exactly 1500 blocks of 64, so the block loop in
// coreNanosecondsPerSample() renders just the count it divides by.
constexpr int samplesPerRun = 48000 * 2;
constexpr int runs = 7;

// Long envelopes so that the stages under test run for the whole measurement.
DSP::DrumParameters quietBase()
{
    // The common starting point of all configurations: the oscillator alone, with the noise ended
    // and no EQ gain. Fields not set here keep the defaults of DrumParameters.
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

// One row of the printed table. The record is built by a function, so each row can start from a
// new quietBase() and change only what it needs.
struct Configuration
{
    const char* name;
    std::function<DSP::DrumParameters()> make;
};

// Each entry changes quietBase() for the stages it names, so subtracting a simpler row from a
// fuller one estimates what the added stages cost.
std::vector<Configuration> configurations()
{
    return {
        { "all off (sources ended)", []
          {
              // The base has already ended the noise, so a zero oscillator decay leaves no source
              // running.
              auto p = quietBase();
              p.oscDecay = 0.0f;
              return p;
          } },
        { "oscillator only", [] { return quietBase(); } },
        { "noise + filter", []
          {
              // Ends the oscillator and turns the mix fully to noise, so the row measures noise
              // and filter without oscillator work.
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
              // Bypass flags work in reverse: 0 lets the stage run. The dispersion bypass is not
              // touched here and keeps its default.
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
              // The one row that runs dispersion and combs together, along with both sources,
              // cross-modulation, the envelopes, the clapper, drive and EQ.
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

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. An even
// count gives the upper of the two middle values: with four results, the third smallest.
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
        // A new hit before each run restarts the envelopes, so later runs do not measure a sound
        // that has already decayed. It is not part of the timed span.
        sound->trigger (1.0f, 36, record, false, false);
        const auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < samplesPerRun; done += blockSize)
        {
            // The clear is inside the timed span, so its cost is in every row of this column
            // alike.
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
    // The time is divided by samplesPerRun, so the render has to cover the full length even for
    // the row whose sources end at once.
    settings.stopWhenSilent = false;
    // Drops any hits the settings start with, leaving those at 0, 1000 and so on up to 95000: 96
    // hits in a run.
    settings.hits.clear();
    for (int offset = 0; offset < samplesPerRun; offset += 1000)
        settings.hits.push_back ({ offset, 1.0f, 36 });

    std::vector<double> results;
    for (int run = 0; run < runs; ++run)
    {
        // Cleared before the clock starts, unlike the per-block clear in
        // coreNanosecondsPerSample().
        output.clear();
        const auto start = std::chrono::steady_clock::now();
        DSP::renderDrumSoundInto (*sound, record, settings, output);
        const auto elapsed = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        results.push_back (elapsed / samplesPerRun);
    }
    return median (results);
}
// lv2bench's built-in pattern: sixteen steps at 120 BPM over notes 36 to 47, each
// note one step long, looped every two seconds.
struct PatternEvent
{
    long long frame;
    bool on;
    int note, velocity;
};

// Expands the step table into a list of note events sorted by frame. playKit() depends on that
// order, because it walks the list once from front to back.
std::vector<PatternEvent> lv2benchPattern (double rate, long long frames)
{
    struct Row { int note, velocity; const char* steps; };
    static const Row rows[12] = {
        { 36, 110, "x...x...x...x..." }, { 37, 70, ".......x........" }, { 38, 100, "....x.......x..." },
        { 39, 80, "............x..." }, { 40, 75, "...............x" }, { 41, 80, "..........x....." },
        { 42, 85, "xxxxxxxxxxxxxxxx" }, { 43, 80, "..............x." }, { 44, 60, "..x.......x....." },
        { 45, 80, ".............x.." }, { 46, 90, "......x.......x." }, { 47, 80, ".........x......" } };
    // A quarter note at 120 BPM lasts 0.5 s, so a step is 0.125 s (6000 frames at 48 kHz) and the
    // loop 2 s.
    const double step = 60.0 / 120.0 / 4.0, loop = 16 * step;
    std::vector<PatternEvent> events;
    // Adds every loop that starts before the end, so the last one may hold events past it;
    // playKit() never reaches those.
    for (long long k = 0; (double) k * loop * rate < (double) frames; ++k)
        for (const auto& row : rows)
            for (int s = 0; s < 16; ++s)
                if (row.steps[s] == 'x')
                {
                    // Computed from the loop and step numbers instead of a running sum, so no
                    // rounding error builds up. Loop 1, step 3 is 2.375 s, or frame 114000 at 48
                    // kHz.
                    const double t = (double) k * loop + s * step;
                    // Accents note 42: even steps play at 85, odd ones at 55.
                    const int velocity = row.velocity - (row.note == 42 && s % 2 != 0 ? 30 : 0);
                    events.push_back ({ std::llround (t * rate), true, row.note, velocity });
                    // The note ends exactly where the next step begins. Note 42 plays on every
                    // step, so its note-off shares a frame with its next note-on, and the sort
                    // below must put the note-off first or it would end the new note.
                    events.push_back ({ std::llround ((t + step) * rate), false, row.note, 64 });
                }
    // Note-offs before note-ons at the same frame, as lv2bench sends them.
    std::stable_sort (events.begin(), events.end(), [] (const PatternEvent& a, const PatternEvent& b)
                      { return a.frame != b.frame ? a.frame < b.frame : (! a.on && b.on); });
    return events;
}

// Counts the CPU time of the calling thread only: neither waiting nor work done on other threads
// is included.
double threadSeconds()
{
    timespec t {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

// Finds the preset, then plays the pattern through a new processor in each round and reports the
// share of real time used. Returns 0 on success and 2 if the temporary home, the name or the
// loading fails.
int playKit (const juce::String& name, double seconds, double rate, int block, int rounds)
{
    // Declared before JUCE and every processor, so it is in place when they start and, as locals
    // are destroyed in reverse order, is removed after them.
    const TestSupport::TemporaryHome home ("klavorin-bench");
    if (! home.isValid())
        return 2;
    juce::ScopedJuceInitialiser_GUI juce;

    juce::String id;
    {
        // A short-lived instance used only to list the presets; it is gone before any round
        // starts.
        KlavorinV2AudioProcessor lister;
        // The slash before the name makes the last path part match as a whole: "Timpani" does not
        // pick a preset called "Big Timpani". If several presets match, the last one listed wins.
        for (const auto& candidate : lister.presetManager.getAvailablePresets())
            if ((candidate.startsWith ("Kits/Factory/") || candidate.startsWith ("Setups/Factory/"))
                && candidate.endsWith ("/" + name))
                id = candidate;
    }
    // The name "start-up" is let through with an empty id. No preset is then loaded, and the
    // processor plays what it holds after construction.
    if (id.isEmpty() && name != "start-up")
    {
        std::fprintf (stderr, "no factory kit named %s\n", name.toRawUTF8());
        return 2;
    }

    std::printf ("%s at %.0f Hz, %d-sample blocks, %.1f s per round, thread CPU %% of real time\n",
                 id.isEmpty() ? "the start-up kit" : id.toRawUTF8(), rate, block, seconds);
    std::vector<double> results;
    for (int round = 0; round < rounds; ++round)
    {
        // A fresh instance per round, as lv2bench makes one per run.
        auto processor = std::make_unique<KlavorinV2AudioProcessor>();
        if (id.isNotEmpty() && ! processor->presetManager.loadPreset (id, -1))
            return 2;
        processor->setRateAndBufferSizeDetails (rate, block);
        processor->prepareToPlay (rate, block);
        juce::AudioBuffer<float> buffer (24, block);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        const auto warmUp = (long long) rate;
        // Rounds the measured part up to whole blocks. Ten seconds at 44100 Hz is 441000 frames,
        // or 6890.6 blocks of 64, so 6891 blocks are counted.
        const auto frames = warmUp + (long long) std::ceil (seconds * rate / block) * block;
        const auto events = lv2benchPattern (rate, frames);
        size_t next = 0;
        double busy = 0.0;
        for (long long at = 0; at < frames; at += block)
        {
            midi.clear();
            // The index carries over from block to block, so each event is sent once, in the block
            // that contains its frame. Frame 6000 falls in the block starting at 5952, at offset
            // 48.
            for (; next < events.size() && events[next].frame < at + block; ++next)
            {
                const auto& e = events[next];
                const auto message = e.on ? juce::MidiMessage::noteOn (1, e.note, (juce::uint8) e.velocity)
                                          : juce::MidiMessage::noteOff (1, e.note, (juce::uint8) e.velocity);
                midi.addEvent (message, (int) (e.frame - at));
            }
            buffer.clear();
            // Only processBlock() lies between the two clock readings; filling the MIDI buffer and
            // clearing the audio are left out.
            const double started = threadSeconds();
            processor->processBlock (buffer, midi);
            // Blocks in the first second are played but not counted, which keeps start-up work out
            // of the figure.
            if (at >= warmUp)
                busy += threadSeconds() - started;
        }
        // For example, 0.2 s of CPU time over 10 s of audio is 2 %.
        results.push_back (busy / seconds * 100.0);
        std::printf ("round %d: %.4f %%\n", round + 1, results.back());
        std::fflush (stdout);
    }
    std::printf ("median %.4f %%\n", median (results));
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    // Kit mode needs a name; with fewer arguments the stage table runs instead. The defaults are
    // 10 s, 48000 Hz, blocks of 64 and 5 rounds, with lower limits of 0.1 s, one sample and one
    // round.
    if (argc >= 3 && juce::String (argv[1]) == "kit")
        return playKit (argv[2], argc > 3 ? std::max (0.1, std::atof (argv[3])) : 10.0,
                        argc > 4 ? std::atof (argv[4]) : 48000.0, argc > 5 ? std::max (1, std::atoi (argv[5])) : 64,
                        argc > 6 ? std::max (1, std::atoi (argv[6])) : 5);

    // Keeps slow denormal arithmetic in decaying tails from distorting the table. Kit mode has
    // returned by now, so this does not apply to it.
    juce::ScopedNoDenormals noDenormals;
    std::printf ("drum voice at %.0f Hz, %d-sample blocks, ns per output sample (median of %d runs)\n",
                 sampleRate, blockSize, runs);
    std::printf ("%-26s %12s %16s\n", "configuration", "one core", "retrigger/1000");
    for (const auto& configuration : configurations())
    {
        // Built once per row, so both columns measure the same record.
        const auto record = configuration.make();
        std::printf ("%-26s %12.1f %16.1f\n", configuration.name, coreNanosecondsPerSample (record),
                     retriggerNanosecondsPerSample (record));
    }
    return 0;
}
