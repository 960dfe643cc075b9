// What a host sees of the processor's cost: the real-time factor and the per-block
// cost (in % of the block's duration) for an idle instance, a factory kit playing its
// sequence, and the worst case the sequencer can produce, each at 48 kHz with blocks
// of 64 and 512 samples and at 96 kHz with blocks of 64; the cost per block 30 s after
// the last note, which must equal the idle cost (no tails ringing on in subnormals);
// and the memory one instance takes. Runs on one thread.
//
//     build/bench/host_bench [seconds per case] [worst | typical | idle | resting | kits]
//     build/bench/host_bench render worst|typical <seconds> <file>
//     build/bench/host_bench compare <file> <file>
//     build/bench/host_bench blocks <seconds> worst|typical [<rate> <block size> [<file>]]
//
// With "worst", "typical", "idle" or "resting" (the worst-case kit, never played) only
// that case runs, at 48 kHz / 64, for a profiler. With "kits" every factory kit is
// measured 30 s after a hit on each pad against the same kit never played.
// "render" writes every output channel of that case (48 kHz / 64) as raw floats, and
// "compare" prints the largest difference between two such files: a change to the
// hot path must leave it below 1e-6. "blocks" times each block of a case together
// with what happened in it, and says what the slowest 1 % of blocks have in common;
// with a file it also writes one line per block (its monotonic start and end in ns,
// for lining up a profiler's samples with the blocks).
#include "bench/BenchSupport.h"
#include "processor/PluginProcessor.h"
#include "tests/support/ProcessorSetUp.h"
#include "tests/support/TemporaryHome.h"

#include <JuceHeader.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <malloc.h>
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

int hitsInPattern (const Processor& p, int pattern)
{
    int hits = 0;
    for (int row = 0; row < 12; ++row)
        for (int step = 0; step < 48; ++step)
            hits += p.sequencerSteps[(size_t) pattern][(size_t) row][(size_t) step].load() ? 1 : 0;
    return hits;
}

// A factory setup: its kit with the sequence made for it. Where the sequence does not
// reach the processor, the setup's kit plays a plain sixteen-step groove instead.
juce::String typicalKit (Processor& p)
{
    juce::String chosen;
    for (const auto& id : p.presetManager.getAvailablePresets())
        if (id.startsWith ("Setups/Factory/") && p.presetManager.loadPreset (id, -1))
        {
            chosen = id;
            break;
        }

    if (hitsInPattern (p, p.currentPattern.load()) > 0)
        return chosen + " with its sequence";

    p.currentPattern.store (0);
    p.bpm.store (120.0f);
    for (int row = 0; row < 12; ++row)
        p.sequencerResolution[(size_t) row].store (2);
    auto hit = [&] (int row, std::initializer_list<int> steps)
    {
        for (int step : steps)
        {
            p.sequencerSteps[0][(size_t) row][(size_t) step].store (true);
            p.sequencerVelocities[0][(size_t) row][(size_t) step].store (step % 4 == 0 ? 1.0f : 0.7f);
        }
    };
    hit (0, { 0, 4, 8, 12 });
    hit (2, { 4, 12 });
    hit (3, { 12 });
    hit (6, { 0, 2, 4, 6, 8, 10, 13, 15 });
    hit (10, { 14 });
    hit (5, { 10, 11 });
    return (chosen.isEmpty() ? juce::String ("the start-up kit") : chosen) + " with a 16-step groove";
}

// All twelve sounds with every stage on and the combs ringing, "1/32T" on every row
// at 240 BPM with a hit and locks on every step, lanes moving on every sound.
juce::String worstCase (Processor& p)
{
    for (int s = 0; s < 12; ++s)
    {
        set (p, s, "oscDecay", 5.0f);
        set (p, s, "noiseDecay", 5.0f);
        set (p, s, "sourceMix", 0.5f);
        set (p, s, "oscWaveform", (float) (s % 5));
        set (p, s, "xModAmount", 0.7f);
        set (p, s, "cymbalStrike", 0.8f);
        set (p, s, "metalDispBypass", 0.0f);
        set (p, s, "metalCombBypass", 0.0f);
        set (p, s, "metalFeedbackDb", -0.5f);
        set (p, s, "metalCombFeedback", 0.98f);
        set (p, s, "metalVibratoDepth", 0.8f);
        set (p, s, "metalPhaseDistortion", 0.6f);
        set (p, s, "metalDrive", 1.0f);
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
        p.sequencerResolution[(size_t) row].store (5);   // "1/32T"
        p.sequencerLength[0][(size_t) row].store (0);
        p.humanizeTiming[(size_t) row].store (0);
        for (int step = 0; step < 48; ++step)
        {
            p.sequencerSteps[0][(size_t) row][(size_t) step].store (true);
            p.sequencerVelocities[0][(size_t) row][(size_t) step].store (0.5f + 0.01f * (float) step);
            lockStep (p, row, step, Lock::filterCutoff, 0.5f, true);
            lockStep (p, row, step, Lock::oscPitch, 40.0f + (float) (step % 24), false);
            lockStep (p, row, step, Lock::metalCombLevel4, 0.5f, false);
            lockStep (p, row, step, Lock::eqGain, 3.0f, true);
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
    p.setAutomationLanes (std::move (lanes));

    p.currentPattern.store (0);
    p.songMode.store (false);
    p.automationEnabled.store (true);
    p.bpm.store (240.0f);
    return "every stage, 1/32T, 240 BPM, locks, lanes";
}

using Figures = BenchSupport::BlockFigures;

struct Bench
{
    Bench (double rate, int size) : sampleRate (rate), blockSize (size), buffer (24, size)
    {
        processor = std::make_unique<Processor>();
        midi.ensureSize (65536);
    }

    void prepare()
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    void play (bool on)
    {
        processor->sequencerPlaying.store (on);
        if (on)
            processor->sequencerRestartRequested.store (true);
    }

    void runFor (double seconds)
    {
        BenchSupport::renderBlocks (*processor, buffer, midi, BenchSupport::blocksIn (seconds, sampleRate, blockSize));
    }

    Figures measure (double seconds)
    {
        return BenchSupport::timeBlocks (*processor, buffer, midi, seconds, sampleRate, blockSize);
    }

    double sampleRate;
    int blockSize;
    std::unique_ptr<Processor> processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};

void print (const juce::String& name, double sampleRate, int blockSize, const Figures& f)
{
    std::printf ("%-34s %5.1f kHz %5d  RTF %9.1fx  p50 %8.4f %%  p99 %8.4f %%  max %8.4f %%\n",
                 name.toRawUTF8(), sampleRate / 1000.0, blockSize, f.realTimeFactor, f.p50, f.p99, f.max);
    std::fflush (stdout);
}

// Each factory kit hit on every pad and left for 30 s, against the same kit never
// played, at 48 kHz / 512: the two are timed in turns, so that the machine's changing
// speed falls on both alike. A ratio of 1 is a kit whose voices all came to rest.
void restingKits (double secondsPerKit)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    std::printf ("every factory kit 30 s after a hit on each pad, against the kit never played (%.1f kHz / %d)\n",
                 rate / 1000.0, block);
    std::printf ("%-40s %12s %12s %7s %s\n", "kit", "played p50", "unplayed p50", "ratio", "voices");

    Processor lister;
    std::vector<double> ratios;
    for (const auto& id : lister.presetManager.getAvailablePresets())
    {
        if (! id.startsWith ("Kits/Factory/"))
            continue;

        Bench played (rate, block), unplayed (rate, block);
        if (! played.processor->presetManager.loadPreset (id, -1) || ! unplayed.processor->presetManager.loadPreset (id, -1))
            continue;
        played.prepare();
        unplayed.prepare();
        // Like the LV2 wrapper's own buffer: marked clear until something is written into it.
        played.buffer.clear();
        unplayed.buffer.clear();

        played.midi.clear();
        for (int pad = 0; pad < 12; ++pad)
            played.midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 127), pad);
        played.processor->processBlock (played.buffer, played.midi);
        played.runFor (30.0);
        unplayed.runFor (1.0);

        std::vector<double> a, b;
        const double slice = std::max (0.05, secondsPerKit / 20.0);
        for (int turn = 0; turn < 20; ++turn)
        {
            a.push_back (played.measure (slice).p50);
            b.push_back (unplayed.measure (slice).p50);
        }
        std::sort (a.begin(), a.end());
        std::sort (b.begin(), b.end());
        const double ratio = a[a.size() / 2] / b[b.size() / 2];
        ratios.push_back (ratio);
        std::printf ("%-40s %10.4f %% %10.4f %% %7.3f %d\n", id.fromLastOccurrenceOf ("/Factory/", false, false).toRawUTF8(),
                     a[a.size() / 2], b[b.size() / 2], ratio, played.processor->activeVoiceCount.load());
        std::fflush (stdout);
    }
    if (! ratios.empty())
    {
        std::sort (ratios.begin(), ratios.end());
        std::printf ("%zu kits: median ratio %.3f, largest %.3f\n", ratios.size(), ratios[ratios.size() / 2], ratios.back());
    }
}

long long heapInUse()
{
    return (long long) ::mallinfo2().uordblks + (long long) ::mallinfo2().hblkhd;
}
} // namespace

// The raw output of one case, channel after channel per block.
int renderCase (const juce::String& which, double seconds, const char* path)
{
    Bench one (48000.0, 64);
    which == "worst" ? worstCase (*one.processor) : typicalKit (*one.processor);
    one.prepare();
    one.play (true);

    std::FILE* out = std::fopen (path, "wb");
    if (out == nullptr)
        return 2;
    const int blocks = BenchSupport::blocksIn (seconds, 48000.0, 64);
    bool written = true;
    for (int b = 0; b < blocks && written; ++b)
    {
        one.midi.clear();
        one.processor->processBlock (one.buffer, one.midi);
        for (int c = 0; c < one.buffer.getNumChannels() && written; ++c)
            written = std::fwrite (one.buffer.getReadPointer (c), sizeof (float), 64, out) == 64;
    }
    written = std::fclose (out) == 0 && written;
    return written ? 0 : 2;
}

// What one block did, as far as the processor shows it from outside.
struct BlockRecord
{
    std::int64_t startNanos = 0, endNanos = 0;
    int noteStarts = 0, steals = 0, lockSteps = 0, soundsWithNotes = 0, distinctOffsets = 0, voices = 0, firstOffset = -1;
};

std::int64_t monotonicNanos()
{
    timespec t {};
    ::clock_gettime (CLOCK_MONOTONIC, &t);
    return (std::int64_t) t.tv_sec * 1000000000 + t.tv_nsec;
}

// Work of the same size every time, about as long as a typical block: how far the
// machine alone spreads the timing of equal work.
double constantWork (int rounds)
{
    volatile double sink = 0.0;
    double x = 1.0;
    for (int i = 0; i < rounds; ++i)
        x = x * 1.0000001 + 1.0e-9;
    sink = x;
    return sink;
}

int blockDiagnosis (const juce::String& which, double seconds, double rate, int size, const char* path)
{
    Bench one (rate, size);
    which == "worst" ? worstCase (*one.processor) : typicalKit (*one.processor);
    one.prepare();
    one.play (true);
    one.runFor (1.0);

    auto& p = *one.processor;
    const int blocks = BenchSupport::blocksIn (seconds, rate, size);
    std::vector<BlockRecord> records ((size_t) blocks);
    for (auto& r : records)
    {
        std::array<bool, 12> soundingBefore {};
        for (int s = 0; s < 12; ++s)
            soundingBefore[(size_t) s] = p.sounds[(size_t) s].voice().isSounding();

        one.midi.clear();
        r.startNanos = monotonicNanos();
        p.processBlock (one.buffer, one.midi);
        r.endNanos = monotonicNanos();

        std::array<bool, 12> noted {};
        std::array<bool, 1024> offsets {};
        for (int i = 0; i < p.triggerQueueSize; ++i)
        {
            const auto& t = p.triggerQueue[(size_t) i];
            const int s = p.soundForPad (t.row);
            if (s < 0)
                continue;
            if (t.noteOn)
            {
                ++r.noteStarts;
                r.steals += soundingBefore[(size_t) s] && ! noted[(size_t) s] ? 1 : 0;
                r.soundsWithNotes += noted[(size_t) s] ? 0 : 1;
                noted[(size_t) s] = true;
            }
            else
            {
                ++r.lockSteps;
            }
            const auto offset = (size_t) juce::jlimit (0, 1023, (int) t.sampleOffset);
            r.distinctOffsets += offsets[offset] ? 0 : 1;
            r.firstOffset = r.firstOffset < 0 ? (int) offset : std::min (r.firstOffset, (int) offset);
            offsets[offset] = true;
        }
        r.voices = p.activeVoiceCount.load();
    }

    const double blockNanos = size / rate * 1.0e9;
    const auto cost = [&] (const BlockRecord& r) { return (double) (r.endNanos - r.startNanos) / blockNanos * 100.0; };

    std::vector<double> all;
    for (const auto& r : records)
        all.push_back (cost (r));
    auto sorted = all;
    std::sort (sorted.begin(), sorted.end());
    const auto at = [] (const std::vector<double>& v, double f) { return v.empty() ? 0.0 : v[(size_t) std::min ((double) v.size() - 1, f * (double) v.size())]; };
    const double p99 = at (sorted, 0.99);
    std::printf ("%s, %.1f kHz / %d, %d blocks: p50 %.3f %%  p90 %.3f %%  p99 %.3f %%  max %.3f %%\n", which.toRawUTF8(),
                 rate / 1000.0, size, blocks, at (sorted, 0.5), at (sorted, 0.9), p99, sorted.back());

    // The blocks by what happened in them: how many there are, how many of them reach
    // the slowest 1 %, and their own spread. A stolen voice fades for a few blocks
    // beside the new note, so the blocks after a note start count apart.
    std::vector<int> sinceNote (records.size(), 1 << 20);
    for (size_t b = 0; b < records.size(); ++b)
        sinceNote[b] = records[b].noteStarts > 0 ? 0 : (b > 0 ? std::min (sinceNote[b - 1] + 1, 1 << 20) : 1 << 20);

    struct Kind { const char* name; std::function<bool (size_t)> test; };
    const Kind kinds[] = {
        { "no note start", [&] (size_t b) { return records[b].noteStarts == 0; } },
        { "note starts", [&] (size_t b) { return records[b].noteStarts > 0; } },
        { "  with voices stolen", [&] (size_t b) { return records[b].steals > 0; } },
        { "  at one sample", [&] (size_t b) { return records[b].noteStarts > 0 && records[b].distinctOffsets == 1; } },
        { "  at two samples or more", [&] (size_t b) { return records[b].noteStarts > 0 && records[b].distinctOffsets > 1; } },
        { "lock steps only", [&] (size_t b) { return records[b].noteStarts == 0 && records[b].lockSteps > 0; } },
        { "after a block with note starts", [&] (size_t b) { return sinceNote[b] == 1; } },
        { "2 to 4 blocks after note starts", [&] (size_t b) { return sinceNote[b] >= 2 && sinceNote[b] <= 4; } },
        { "5 or more blocks after", [&] (size_t b) { return sinceNote[b] >= 5; } },
    };
    std::printf ("%-34s %7s %8s %9s %9s %9s %9s\n", "blocks", "count", "in p99", "p50", "p90", "p99", "max");
    for (const auto& kind : kinds)
    {
        std::vector<double> costs;
        int slow = 0;
        for (size_t b = 0; b < records.size(); ++b)
        {
            if (! kind.test (b))
                continue;
            costs.push_back (all[b]);
            slow += all[b] >= p99 ? 1 : 0;
        }
        std::sort (costs.begin(), costs.end());
        std::printf ("%-34s %7zu %8d %8.3f%% %8.3f%% %8.3f%% %8.3f%%\n", kind.name, costs.size(), slow, at (costs, 0.5),
                     at (costs, 0.9), at (costs, 0.99), costs.empty() ? 0.0 : costs.back());
    }

    // The slowest 1 % by how many notes they started.
    std::printf ("slowest 1 %% by note starts in the block:");
    std::array<int, 64> byNotes {};
    for (size_t b = 0; b < records.size(); ++b)
        if (all[b] >= p99)
            ++byNotes[(size_t) std::min (63, records[b].noteStarts)];
    for (size_t n = 0; n < byNotes.size(); ++n)
        if (byNotes[n] > 0)
            std::printf ("  %zu: %d", n, byNotes[n]);
    std::printf ("\n");

    // The same spread for work that never changes, timed the same way.
    {
        const double target = at (sorted, 0.5) / 100.0 * blockNanos;
        int rounds = 1000;
        double t = 0.0;
        for (; rounds < (1 << 28); rounds *= 2)
        {
            const auto t0 = monotonicNanos();
            constantWork (rounds);
            t = (double) (monotonicNanos() - t0);
            if (t > target)
                break;
        }
        rounds = std::max (1, (int) (rounds * std::min (1.0, target / std::max (1.0, t))));
        std::vector<double> c;
        for (int b = 0; b < blocks; ++b)
        {
            const auto t0 = monotonicNanos();
            constantWork (rounds);
            c.push_back ((double) (monotonicNanos() - t0) / blockNanos * 100.0);
        }
        std::sort (c.begin(), c.end());
        std::printf ("constant work: p50 %.3f %%  p99 %.3f %%  (p99 / p50 %.2f; the case's %.2f)\n", at (c, 0.5), at (c, 0.99),
                     at (c, 0.99) / at (c, 0.5), p99 / at (sorted, 0.5));
    }

    if (path != nullptr)
    {
        std::FILE* out = std::fopen (path, "w");
        if (out == nullptr)
            return 2;
        std::fprintf (out, "start_ns end_ns cost_pct note_starts steals lock_steps sounds distinct_offsets voices first_offset\n");
        for (size_t b = 0; b < records.size(); ++b)
        {
            const auto& r = records[b];
            std::fprintf (out, "%lld %lld %.4f %d %d %d %d %d %d %d\n", (long long) r.startNanos, (long long) r.endNanos, all[b],
                          r.noteStarts, r.steals, r.lockSteps, r.soundsWithNotes, r.distinctOffsets, r.voices, r.firstOffset);
        }
        if (std::fclose (out) != 0)
            return 2;
    }
    return 0;
}

int compareRenders (const char* first, const char* second)
{
    std::FILE* a = std::fopen (first, "rb");
    std::FILE* b = std::fopen (second, "rb");
    if (a == nullptr || b == nullptr)
        return 2;
    double largest = 0.0;
    long long samples = 0, differing = 0;
    float x = 0.0f, y = 0.0f;
    for (;;)
    {
        const bool gotA = std::fread (&x, sizeof (float), 1, a) == 1;
        const bool gotB = std::fread (&y, sizeof (float), 1, b) == 1;
        if (gotA != gotB)
        {
            std::printf ("lengths differ after %lld samples\n", samples);
            return 1;
        }
        if (! gotA)
            break;
        const double d = std::abs ((double) x - (double) y);
        largest = std::max (largest, std::isfinite (d) ? d : 1.0e30);
        differing += d != 0.0 ? 1 : 0;
        ++samples;
    }
    std::fclose (a);
    std::fclose (b);
    std::printf ("%lld samples, %lld differ, largest difference %.3g\n", samples, differing, largest);
    return largest < 1.0e-6 ? 0 : 1;
}

int main (int argc, char** argv)
{
    if (argc == 4 && juce::String (argv[1]) == "compare")
        return compareRenders (argv[2], argv[3]);
    const double seconds = argc > 1 ? std::max (1.0, std::atof (argv[1])) : 10.0;
    const juce::String only = argc > 2 ? juce::String (argv[2]) : juce::String();

    // The processor reads and writes its library under the user's folders: give it its own.
    const TestSupport::TemporaryHome home ("klavorin-bench");
    if (! home.isValid())
        return 2;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (argc >= 4 && juce::String (argv[1]) == "blocks")
            return blockDiagnosis (argv[3], std::max (0.1, std::atof (argv[2])), argc > 5 ? std::atof (argv[4]) : 48000.0,
                                   argc > 5 ? std::atoi (argv[5]) : 64, argc > 6 ? argv[6] : nullptr);
        if (argc == 5 && juce::String (argv[1]) == "render")
            return renderCase (argv[2], std::max (0.1, std::atof (argv[3])), argv[4]);
        if (only == "kits")
        {
            restingKits (seconds);
            return 0;
        }
        if (only == "idle" || only == "resting")
        {
            Bench one (48000.0, 64);
            if (only == "resting")
                worstCase (*one.processor);
            one.prepare();
            one.runFor (1.0);
            print (only == "idle" ? "idle" : "worst-case kit, never played", 48000.0, 64, one.measure (seconds));
            return 0;
        }
        if (only == "worst" || only == "typical")
        {
            Bench one (48000.0, 64);
            const auto name = only == "worst" ? worstCase (*one.processor) : typicalKit (*one.processor);
            one.prepare();
            one.play (true);
            one.runFor (1.0);
            print (name, 48000.0, 64, one.measure (seconds));
            return 0;
        }

        {
            // Memory, first, while the process is fresh (pages freed by earlier cases stay
            // resident and would hide what an instance takes): the object itself, the heap
            // and the RAM it holds once prepared at 48 kHz / 512, and the RAM after the worst case.
            const auto before = heapInUse();
            const auto residentBefore = BenchSupport::residentBytes();
            std::vector<std::unique_ptr<Bench>> instances;
            for (int i = 0; i < 4; ++i)
            {
                instances.push_back (std::make_unique<Bench> (48000.0, 512));
                instances.back()->prepare();
            }
            constexpr double mebibyte = 1024.0 * 1024.0;
            const auto perInstance = (double) (heapInUse() - before) / 4.0;
            const auto residentPerInstance = (double) (BenchSupport::residentBytes() - residentBefore) / 4.0;
            std::printf ("memory per instance, prepared at 48 kHz / 512: resident %.2f MiB, allocator heap %.2f MiB "
                         "(the object itself: %.2f MiB)\n",
                         residentPerInstance / mebibyte, perInstance / mebibyte, (double) sizeof (Processor) / mebibyte);
            for (auto& instance : instances)
            {
                worstCase (*instance->processor);
                instance->play (true);
                instance->runFor (1.0);
            }
            std::printf ("memory per instance after 1 s of the worst case: resident %.2f MiB\n",
                         (double) (BenchSupport::residentBytes() - residentBefore) / 4.0 / mebibyte);
            instances.clear();
        }

        std::printf ("%.0f s measured per case, one thread\n", seconds);
        {
            Processor probe;
            std::printf ("typical: %s\n\n", typicalKit (probe).toRawUTF8());
        }

        struct Config { double rate; int block; };
        const Config configs[] = { { 48000.0, 64 }, { 48000.0, 512 }, { 96000.0, 64 } };

        for (const auto& c : configs)
        {
            Bench idle (c.rate, c.block);
            idle.prepare();
            idle.runFor (1.0);
            const auto idleFigures = idle.measure (seconds);
            print ("idle", c.rate, c.block, idleFigures);

            Bench typical (c.rate, c.block);
            const auto typicalName = typicalKit (*typical.processor);
            typical.prepare();
            typical.play (true);
            typical.runFor (2.0);
            juce::ignoreUnused (typicalName);
            print ("typical kit playing", c.rate, c.block, typical.measure (seconds));

            Bench worst (c.rate, c.block);
            worstCase (*worst.processor);
            worst.prepare();
            worst.play (true);
            worst.runFor (2.0);
            print ("worst case", c.rate, c.block, worst.measure (seconds));

            // The same kit never played: what the instance costs with its lanes and locks
            // but no voice sounding. Thirty seconds after the last note it must cost that.
            Bench resting (c.rate, c.block);
            worstCase (*resting.processor);
            resting.prepare();
            resting.runFor (1.0);
            print ("worst-case kit, never played", c.rate, c.block, resting.measure (std::min (seconds, 5.0)));

            worst.play (false);
            worst.runFor (30.0);
            const auto tail = worst.measure (std::min (seconds, 5.0));
            print ("worst case, 30 s after last note", c.rate, c.block, tail);
            std::printf ("%-34s voices still sounding: %d\n\n", "", worst.processor->activeVoiceCount.load());
        }

    }

    return 0;
}
