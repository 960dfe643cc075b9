// Renders the kit through processBlock and prints the real-time factor and the
// per-block cost (in % of the block's duration) for an idle processor, a typical
// kit playing a 16-step pattern, and the worst case the sequencer can produce.
#include "bench/BenchSupport.h"
#include "processor/PluginProcessor.h"
#include "tests/support/ProcessorSetUp.h"

#include <JuceHeader.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
using Processor = KlavorinV2AudioProcessor;
using Lock = SequencerState::SequencerLockParameter;

using TestSupport::lockStep;

void set (Processor& p, int sound, const char* id, float value)
{
    TestSupport::setSoundParameter (p, sound, id, value);
}

// Only index 0 of the pattern array is cleared, the one both set-ups write to. Velocities,
// resolutions and locks stay as they are, so a set-up has to store each one it depends on.
void clearPattern (Processor& p)
{
    for (int row = 0; row < 12; ++row)
        for (int step = 0; step < 48; ++step)
            p.sequencerSteps[0][(size_t) row][(size_t) step].store (false);
}

// Kick on the beats, snare on two and four, closed hats on every sixteenth, an
// open hat, a clap and a tom fill: the start-up kit as it comes.
void typicalKit (Processor& p)
{
    // Clearing first makes the hits below the only ones in this pattern, whatever the constructor
    // left there.
    clearPattern (p);
    p.bpm.store (120.0f);
    p.humanizeEnabled.store (true);
    for (int row = 0; row < 12; ++row)
    {
        p.sequencerResolution[(size_t) row].store (2);   // "1/16"
        // Humanizing is switched on for the whole processor, but only row 6, the busiest one, gets
        // non-zero amounts.
        p.humanizeTiming[(size_t) row].store (row == 6 ? 10 : 0);
        p.humanizeVelocity[(size_t) row].store (row == 6 ? 20 : 0);
    }

    auto hit = [&] (int row, std::initializer_list<int> steps)
    {
        for (int step : steps)
        {
            p.sequencerSteps[0][(size_t) row][(size_t) step].store (true);
            // Steps divisible by 4 get full velocity, the others 0.7: on row 2 both hits are full,
            // on row 5 steps 10 and 11 are both softer.
            p.sequencerVelocities[0][(size_t) row][(size_t) step].store (step % 4 == 0 ? 1.0f : 0.7f);
        }
    };
    hit (0, { 0, 4, 8, 12 });
    hit (2, { 4, 12 });
    hit (3, { 12 });
    // Steps 12 and 14 are left out; row 10 fills 14.
    hit (6, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15 });
    hit (10, { 14 });
    hit (5, { 10, 11 });
    hit (7, { 13 });
}

// Every stage on, combs ringing, "1/32T" on every row at 240 BPM with a hit on
// every step, locks on every step and three lanes moving per sound.
void worstCase (Processor& p)
{
    clearPattern (p);
    p.bpm.store (240.0f);
    p.humanizeEnabled.store (false);

    for (int s = 0; s < 12; ++s)
    {
        set (p, s, "oscDecay", 5.0f);
        set (p, s, "noiseDecay", 5.0f);
        // With s % 5 here and s % 4 for filterType, no two of the twelve sounds share the same
        // pair of waveform and filter type.
        set (p, s, "oscWaveform", (float) (s % 5));
        set (p, s, "xModAmount", 0.7f);
        set (p, s, "cymbalStrike", 0.8f);
        set (p, s, "metalDispBypass", 0.0f);
        set (p, s, "metalCombBypass", 0.0f);
        set (p, s, "metalFeedbackDb", -0.5f);
        set (p, s, "metalCombFeedback", 0.98f);
        set (p, s, "metalVibratoDepth", 0.8f);
        set (p, s, "metalPhaseDistortion", 0.6f);
        set (p, s, "stutterStrength", 1.0f);
        set (p, s, "stutterLength", 0.4f);
        set (p, s, "filterRes", 8.0f);
        set (p, s, "filterEnvAmount", 0.8f);
        set (p, s, "filterType", (float) (s % 4));
        set (p, s, "pitchEnvAmount", 0.5f);
        set (p, s, "noiseStereo", 1.0f);
        set (p, s, "distDrive", 18.0f);
        set (p, s, "eqGain", 12.0f);
        set (p, s, "outputBus", (float) (s + 1));
    }

    for (int row = 0; row < 12; ++row)
    {
        // At 240 BPM a quarter note lasts 250 ms, so a 1/32 triplet lasts 20.8 ms, or 1000 samples
        // at 48 kHz. All twelve rows hit together, about every second block of 512 but only every
        // sixteenth of 64, so small blocks show the hits in p99 and max rather than in p50.
        p.sequencerResolution[(size_t) row].store (5);   // "1/32T"
        for (int step = 0; step < 48; ++step)
        {
            p.sequencerSteps[0][(size_t) row][(size_t) step].store (true);
            // Velocity climbs from 0.5 at step 0 to 0.97 at step 47, staying below 1.
            p.sequencerVelocities[0][(size_t) row][(size_t) step].store (0.5f + 0.01f * (float) step);
            lockStep (p, row, step, Lock::filterCutoff, 0.5f, true);
            lockStep (p, row, step, Lock::oscPitch, 40.0f + (float) (step % 24), false);
            lockStep (p, row, step, Lock::metalCombLevel4, 0.5f, false);
        }
    }

    std::vector<DSP::AutomationLane> lanes;
    const auto lane = TestSupport::automationLane;
    for (int s = 0; s < 12; ++s)
    {
        lanes.push_back (lane (s, "filterCutoff", { { 0.0, 0.2f }, { 0.5, 0.9f }, { 1.0, 0.2f } }, 0.25));
        lanes.push_back (lane (s, "pan", { { 0.0, 0.0f }, { 1.0, 1.0f } }, 0.5));
        lanes.push_back (lane (s, "metalCombFrequency3", { { 0.0, 0.3f }, { 1.0, 0.7f } }, 1.0));
    }
    // All 36 lanes are handed over in one call; the local vector must not be read after the move.
    p.setAutomationLanes (std::move (lanes));
}

using Figures = BenchSupport::BlockFigures;

// Each call builds its own processor, so no voices or settings carry over from the case before. A
// null setUp measures the processor as constructed.
Figures run (void (*setUp) (Processor&), bool playing, double sampleRate, int blockSize, double seconds)
{
    auto processor = std::make_unique<Processor>();
    auto& p = *processor;
    if (setUp != nullptr)
        setUp (p);

    // JUCE's prepareToPlay does not record the rate and block size itself, so they are set first
    // for code that asks the processor for them.
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
    if (playing)
    {
        // No block has been rendered yet, so the first settling block already sees both flags.
        p.sequencerPlaying.store (true);
        p.sequencerRestartRequested.store (true);
    }

    // The channel count covers all enabled output buses, not just the main pair.
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    // Reserving the space now keeps added events from allocating inside a timed block until they
    // exceed it.
    midi.ensureSize (65536);

    // One second to settle: voices reach their steady load, buffers their size.
    BenchSupport::renderBlocks (p, buffer, midi, BenchSupport::blocksIn (1.0, sampleRate, blockSize));
    return BenchSupport::timeBlocks (p, buffer, midi, seconds, sampleRate, blockSize);
}

void print (const char* name, double sampleRate, int blockSize, const Figures& f)
{
    // At 48 kHz a 64-sample block lasts 1.33 ms, so 1 % is about 13 microseconds; above 100 % the
    // block missed real time.
    std::printf ("%-28s %6.1f kHz %5d  RTF %8.1fx   p50 %7.3f %%   p99 %7.3f %%   max %7.3f %%\n",
                 name, sampleRate / 1000.0, blockSize, f.realTimeFactor, f.p50, f.p99, f.max);
    // Flushing shows each row as soon as its case ends, even through a pipe.
    std::fflush (stdout);
}
} // namespace

int main()
{
    // This must outlive every processor that run creates.
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("%-28s %10s %5s  %13s   %14s   %14s   %14s\n", "case", "rate", "block", "real time", "p50 (% block)", "p99", "max");

    // Rate and block size appear twice, for the label and for the run, and must be changed
    // together.
    print ("idle", 48000.0, 512, run (nullptr, false, 48000.0, 512, 10.0));
    print ("typical kit, 16 steps, 120", 48000.0, 512, run (&typicalKit, true, 48000.0, 512, 10.0));
    print ("typical kit, 16 steps, 120", 48000.0, 64, run (&typicalKit, true, 48000.0, 64, 10.0));
    print ("worst case", 48000.0, 64, run (&worstCase, true, 48000.0, 64, 5.0));
    print ("worst case", 48000.0, 512, run (&worstCase, true, 48000.0, 512, 5.0));
    print ("worst case", 96000.0, 64, run (&worstCase, true, 96000.0, 64, 5.0));
    return 0;
}
