// What a host relies on of the processor class itself, in every build (the
// sanitizer builds included): the audio thread neither allocates nor locks anything
// but the callback lock, state saves and parameter changes from other threads while
// it plays, random values for every parameter, silence after the last note, and
// instances that come and go without leaking.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "processor/PluginProcessor.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/ProcessorSetUp.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
 #include <sanitizer/lsan_interface.h>
#endif
#include <malloc.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr double renderScale = 0.2;   // the sanitizers run an order of magnitude slower
#else
constexpr double renderScale = 1.0;
#endif

using Processor = KlavorinV2AudioProcessor;
using Lock = SequencerState::SequencerLockParameter;

using TestSupport::lockStep;
const auto lane = TestSupport::automationLane;

void set (Processor& p, int sound, const char* id, float value)
{
    ASSERT_TRUE (TestSupport::setSoundParameter (p, sound, id, value)) << id;
}

// The busiest the sequencer gets: every sound with every stage on, "1/32T" with a
// hit and locks on every step of every row at 240 BPM, lanes moving on every sound.
void setUpBusyKit (Processor& p)
{
    for (int s = 0; s < 12; ++s)
    {
        set (p, s, "oscDecay", 2.0f);
        set (p, s, "noiseDecay", 2.0f);
        set (p, s, "metalDispBypass", 0.0f);
        set (p, s, "metalCombBypass", 0.0f);
        set (p, s, "metalCombFeedback", 0.95f);
        set (p, s, "stutterStrength", 1.0f);
        set (p, s, "distDrive", 12.0f);
        set (p, s, "outputBus", (float) (s + 1));
    }

    std::vector<DSP::AutomationLane> lanes;
    for (int s = 0; s < 12; ++s)
    {
        lanes.push_back (lane (s, "filterCutoff", { { 0.0, 0.2f }, { 0.5, 0.9f }, { 1.0, 0.2f } }, 0.25));
        lanes.push_back (lane (s, "pan", { { 0.0, 0.0f }, { 1.0, 1.0f } }, 0.5));
    }
    p.setAutomationLanes (std::move (lanes));

    for (int row = 0; row < 12; ++row)
    {
        p.sequencerResolution[(size_t) row].store (5);   // "1/32T"
        p.humanizeTiming[(size_t) row].store (row % 2 == 0 ? 20 : 0);
        p.humanizeVelocity[(size_t) row].store (30);
        for (int step = 0; step < 48; ++step)
        {
            p.sequencerSteps[0][(size_t) row][(size_t) step].store (true);
            p.sequencerVelocities[0][(size_t) row][(size_t) step].store (0.4f + 0.01f * (float) step);
            lockStep (p, row, step, Lock::filterCutoff, 0.5f, true);
            lockStep (p, row, step, Lock::oscPitch, 40.0f + (float) (step % 24), false);
            lockStep (p, row, step, Lock::metalCombLevel4, 0.5f, false);
        }
    }
    p.songMode.store (false);
    p.humanizeEnabled.store (true);
    p.automationEnabled.store (true);
    p.bpm.store (240.0f);
    p.sequencerPlaying.store (true);
}

void prepare (Processor& p, double rate, int blockSize)
{
    p.setRateAndBufferSizeDetails (rate, blockSize);
    p.prepareToPlay (rate, blockSize);
}

bool finiteAndNormal (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float x = buffer.getSample (ch, i);
            if (! std::isfinite (x) || (x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL))
                return false;
        }
    return true;
}

// The host's side of one block: MIDI in a buffer with room reserved, as the wrappers keep it.
struct HostBlock
{
    explicit HostBlock (int blockSize) : buffer (24, blockSize) { midi.ensureSize (32768); }

    void run (Processor& p, int block)
    {
        midi.clear();
        if (block % 5 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + block % 12, (juce::uint8) (40 + block % 80)), block % buffer.getNumSamples());
        if (block % 7 == 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), buffer.getNumSamples() - 1);
        p.processBlock (buffer, midi);
    }

    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
};
} // namespace

// Steady state: no allocation, no free and no lock but the callback lock, over a
// long busy render with the sequencer playing locks and lanes and pad notes coming in.
TEST (ProcessorConformance, TheAudioThreadNeitherAllocatesNorLocksInSteadyState)
{
    for (const int blockSize : { 64, 512 })
    {
        SCOPED_TRACE ("blocks of " + std::to_string (blockSize));
        auto p = std::make_unique<Processor>();
        prepare (*p, 48000.0, blockSize);
        setUpBusyKit (*p);
        HostBlock host (blockSize);

        // Two bars to settle: the first notes, lanes and locks reach every sound.
        const int warmUp = (int) (4.0 * renderScale * 48000.0 / blockSize);
        for (int block = 0; block < warmUp; ++block)
            host.run (*p, block);

        const int blocks = (int) (10.0 * renderScale * 48000.0 / blockSize);   // ten seconds of audio
        int sequencerNotes = 0;
        std::size_t allocations = 0, releases = 0, locks = 0, otherLocks = 0, keyboardLocks = 0;
        {
            TestSupport::AllocationCounter counter;
            TestSupport::LockWatch watch;
            for (int block = 0; block < blocks; ++block)
            {
                host.run (*p, warmUp + block);
                sequencerNotes += host.midi.getNumEvents();
            }
            allocations = counter.count();
            releases = counter.releases();
            locks = watch.countOf (&p->getCallbackLock());
            otherLocks = watch.countOtherThan (&p->getCallbackLock());
            keyboardLocks = watch.countWithin (&p->keyboardState, sizeof (p->keyboardState));
        }

        EXPECT_EQ (allocations, 0u);
        if (TestSupport::AllocationCounter::seesMalloc())
        {
            EXPECT_EQ (releases, 0u);
        }
        if (TestSupport::LockWatch::available())
        {
            EXPECT_EQ (locks, (size_t) blocks) << "the callback lock, once per block";
            // The on-screen pads' keyboard state guards its queue with a lock of its own,
            // taken once per block to hand over the pad notes (framework behaviour); it is
            // the only one allowed besides the callback lock.
            EXPECT_LE (keyboardLocks, (size_t) blocks);
            EXPECT_EQ (otherLocks - keyboardLocks, 0u);
        }
        EXPECT_GT (sequencerNotes, (int) (10.0 * renderScale * 12 * 24)) << "the sequencer did not play";
        EXPECT_TRUE (finiteAndNormal (host.buffer));
        EXPECT_GT (p->activeVoiceCount.load(), 0);
    }
}

// The seam itself: the watch must see what it is meant to catch.
TEST (ProcessorConformance, TheWatchesSeeMallocAndLocks)
{
    if (! TestSupport::AllocationCounter::seesMalloc() || ! TestSupport::LockWatch::available())
        GTEST_SKIP() << "the sanitizer runtime owns malloc and the mutexes here";

    juce::CriticalSection section;
    std::mutex plain;
    static void* volatile kept = nullptr;   // so that the compiler cannot drop the pair
    std::size_t allocations = 0, releases = 0, sectionLocks = 0, otherLocks = 0;
    {
        TestSupport::AllocationCounter counter;
        TestSupport::LockWatch watch;
        kept = std::malloc (16);
        std::free (kept);
        kept = std::calloc (4, 4);
        kept = std::realloc (kept, 64);
        std::free (kept);
        {
            const juce::ScopedLock sl (section);
            const std::lock_guard<std::mutex> guard (plain);
        }
        allocations = counter.count();
        releases = counter.releases();
        sectionLocks = watch.countOf (&section);
        otherLocks = watch.countOtherThan (&section);
    }
    EXPECT_EQ (allocations, 3u);
    EXPECT_EQ (releases, 2u);
    EXPECT_EQ (sectionLocks, 1u);
    EXPECT_EQ (otherLocks, 1u);
}

// A host thread saves the state and moves parameters while the audio thread plays
// the busy kit; ThreadSanitizer checks every access in its build.
TEST (ProcessorConformance, StateSavesAndParameterChangesFromOtherThreadsWhilePlaying)
{
    auto p = std::make_unique<Processor>();
    prepare (*p, 48000.0, 256);
    setUpBusyKit (*p);

    std::atomic<bool> stop { false };
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> clean { true };
    std::thread audio ([&]
    {
        HostBlock host (256);
        for (int block = 0; ! stop.load() || block < 200; ++block)
        {
            host.run (*p, block);
            if (! finiteAndNormal (host.buffer))
                clean.store (false);
            blocksDone.store (block + 1);
        }
    });

    std::thread parameters ([&]
    {
        std::mt19937 random (7);
        auto& all = p->getParameters();
        while (! stop.load())
            for (int i = 0; i < 64; ++i)
                all[(int) (random() % (unsigned) all.size())]->setValueNotifyingHost ((float) (random() % 1000) / 999.0f);
    });

    std::size_t saves = 0, longest = 0;
    for (int i = 0; i < 40; ++i)
    {
        juce::MemoryBlock state;
        p->getStateInformation (state);
        longest = std::max (longest, state.getSize());
        ++saves;
        p->sequencerSteps[0][(size_t) (i % 12)][(size_t) (i % 48)].store (i % 2 == 0);
    }

    stop.store (true);
    parameters.join();
    audio.join();
    EXPECT_EQ (saves, 40u);
    EXPECT_GE (blocksDone.load(), 200);
    EXPECT_TRUE (clean.load());
}

// Hosts may hand over a block longer than they announced (the plug-in formats forbid
// it, some hosts do it anyway): the busy kit plays through it and back.
TEST (ProcessorConformance, PlaysBlocksLongerThanPrepared)
{
    auto p = std::make_unique<Processor>();
    prepare (*p, 48000.0, 256);
    setUpBusyKit (*p);
    bool clean = true;
    float loudest = 0.0f;
    int block = 0;
    for (const int size : { 256, 2048, 4096, 300, 256, 8192, 1 })
    {
        HostBlock host (size);
        for (int i = 0; i < 8; ++i)
        {
            host.run (*p, block++);
            clean = clean && finiteAndNormal (host.buffer);
            for (int ch = 0; ch < host.buffer.getNumChannels(); ++ch)
                loudest = std::max (loudest, host.buffer.getMagnitude (ch, 0, size));
        }
    }
    EXPECT_TRUE (clean);
    EXPECT_GT (loudest, 1.0e-3f);
}

// Random values for every parameter of the class while it plays (in every build,
// so the sanitizers watch it too).
TEST (ProcessorConformance, RandomParameterValuesWhilePlayingStayFinite)
{
    auto p = std::make_unique<Processor>();
    prepare (*p, 44100.0, 96);
    setUpBusyKit (*p);
    HostBlock host (96);
    std::mt19937 random (99);
    auto& all = p->getParameters();
    bool clean = true;

    for (int block = 0; block < 1200; ++block)
    {
        for (int i = block % 3; i < all.size(); i += 3)
        {
            const auto r = random() % 10;
            all[i]->setValueNotifyingHost (r == 0 ? 0.0f : r == 9 ? 1.0f : (float) (random() % 10000) / 9999.0f);
        }
        host.run (*p, block);
        clean = clean && finiteAndNormal (host.buffer);
    }
    EXPECT_TRUE (clean);
}

// Thirty seconds after the last note every bus is silent again and no voice is left:
// no tail that rings on in subnormals.
TEST (ProcessorConformance, SilentAgainThirtySecondsAfterTheLastNote)
{
    auto p = std::make_unique<Processor>();   // the start-up kit, as a host opens it
    prepare (*p, 48000.0, 512);
    juce::AudioBuffer<float> buffer (24, 512);
    juce::MidiBuffer midi;
    for (int pad = 0; pad < 12; ++pad)
        midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) 127), pad * 10);
    p->processBlock (buffer, midi);

    const int blocks = 30 * 48000 / 512;
    float lastSecond = 0.0f;
    bool clean = true;
    for (int block = 0; block < blocks; ++block)
    {
        midi.clear();
        p->processBlock (buffer, midi);
        clean = clean && finiteAndNormal (buffer);
        if (block >= blocks - 48000 / 512)
            for (int ch = 0; ch < 24; ++ch)
                lastSecond = std::max (lastSecond, buffer.getMagnitude (ch, 0, 512));
    }
    EXPECT_TRUE (clean);
    EXPECT_EQ (lastSecond, 0.0f);
    EXPECT_EQ (p->activeVoiceCount.load(), 0);
}

// Twenty instances at a time, created, prepared, played and destroyed, again and
// again: nothing stays behind. LeakSanitizer checks its build; elsewhere the heap in
// use must not grow from round to round once the first round has made the
// framework's own lasting objects (one instance holds megabytes; the framework's
// threads free some blocks of their own, so the heap is measured as a whole).
TEST (ProcessorConformance, TwentyInstancesComeAndGoWithoutLeaking)
{
    auto round = []
    {
        std::vector<std::unique_ptr<Processor>> instances;
        for (int i = 0; i < 20; ++i)
        {
            instances.push_back (std::make_unique<Processor>());
            prepare (*instances.back(), i % 2 == 0 ? 48000.0 : 96000.0, 128 + 64 * (i % 3));
        }
        juce::AudioBuffer<float> buffer (24, 128);
        juce::MidiBuffer midi;
        for (int block = 0; block < 8; ++block)
            for (auto& instance : instances)
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::noteOn (1, 36 + block, (juce::uint8) 100), 0);
                instance->processBlock (buffer, midi);
            }
        instances.clear();
        // What the instances posted to the message thread is freed when it is delivered.
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
    };

    round();
    round();

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    round();
 #if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ (__lsan_do_recoverable_leak_check(), 0);
 #endif
#else
    const auto inUse = [] { return (long long) ::mallinfo2().uordblks; };
    const auto before = inUse();
    for (int r = 0; r < 3; ++r)
        round();
    const auto grown = inUse() - before;
    EXPECT_LT (grown, 64 * 1024) << "sixty instances left " << grown << " bytes behind; one instance takes "
                                 << sizeof (Processor) << " bytes by itself";
#endif
}
