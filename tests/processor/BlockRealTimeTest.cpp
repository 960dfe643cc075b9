// What the audio thread must hold to: no allocation in steady state, and output
// that is finite and free of subnormals at any rate and block size.
#include <gtest/gtest.h>

#include "tests/processor/BlockTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <set>

using namespace BlockTest;

namespace
{
// The whole kit at its most expensive: every stage on, lanes on three targets of
// every sound, locks (absolute and relative) and lock-only steps on every row.
void setUpFullLoad (BlockFixture& f, double sampleRate)
{
    // Sound s plays on bus s + 1, so all twelve buses carry signal.
    for (int s = 0; s < 12; ++s)
        f.makeHeavy (s);

    std::vector<DSP::AutomationLane> lanes;
    for (int s = 0; s < 12; ++s)
    {
        lanes.push_back (lane (s, "filterCutoff", { { 0.0, 0.2f }, { 0.5, 0.9f }, { 1.0, 0.2f } }, 0.25));
        lanes.push_back (lane (s, "pan", { { 0.0, 0.0f }, { 1.0, 1.0f } }, 0.5));
        lanes.push_back (lane (s, "metalCombFrequency3", { { 0.0, 0.3f }, { 1.0, 0.7f } }));
    }
    f.processor.setAutomationLanes (std::move (lanes));

    // At 240 BPM a 4/4 bar lasts one second, so the cutoff lane of a quarter bar spans 12,000
    // samples at 48 kHz.
    f.playHead.play (0.0, 240.0, sampleRate);
    f.processor.setPlayHead (&f.playHead);
    f.sequencerNotesToMidi = true;
}

std::vector<Trigger> triggersOnEveryRow (int numSamples)
{
    std::vector<Trigger> triggers;
    for (int row = 0; row < 12; ++row)
    {
        // The modulo keeps the offset inside the block at any size, down to 0 for a block of one
        // sample. The velocities run from 0.4 to 0.95.
        Trigger hit { (row * 37) % numSamples, row, 0.4f + 0.05f * (float) row };
        lock (hit.locks, Lock::filterCutoff, 0.5f, true);
        lock (hit.locks, Lock::oscPitch, 40.0f + (float) row);
        lock (hit.locks, Lock::metalCombLevel4, 0.5f);
        // Rows 0, 3, 6 and 9 move to buses 12, 9, 6 and 3, away from the buses their sounds are
        // set to.
        if (row % 3 == 0)
            lock (hit.locks, Lock::outputBus, (float) (12 - row));
        triggers.push_back (hit);

        // Lock steps do not follow their hits in a fixed order. With 512 samples row 0 has its hit
        // at 0 and its lock step at 256, while row 10 has them at 370 and 274. The list as a whole
        // is not sorted by time either.
        Trigger lockStep { (row * 53 + numSamples / 2) % numSamples, row, 1.0f, false };
        lock (lockStep.locks, Lock::eqGain, 3.0f, true);
        lock (lockStep.locks, Lock::pan, -0.5f);
        triggers.push_back (lockStep);
    }
    return triggers;
}

void addPadNotes (juce::MidiBuffer& midi, int numSamples, int block)
{
    // Four of the twelve pads play in a block, and three blocks in a row cover all of them.
    for (int pad = 0; pad < 12; ++pad)
        if ((pad + block) % 3 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + pad, (juce::uint8) (60 + pad)), (pad * 41) % numSamples);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, block % 128), numSamples - 1);
}

// The buffers the block and the voices work in, as pointers: JUCE's buffers grow
// through malloc, which the allocation counter does not see.
std::multiset<const void*> bufferStorage (const KlavorinV2AudioProcessor& p, const juce::MidiBuffer& hostMidi)
{
    // A multiset compares without regard to the order of insertion, so voice() and tail() changing
    // places is no difference. It also keeps equal pointers apart, which a set would merge.
    std::multiset<const void*> storage { p.voiceBuffer.getReadPointer (0), p.tailBusBuffer.getReadPointer (0),
                                         p.blockSequencerMidi.data.begin(), p.padNoteMidi.data.begin(), hostMidi.data.begin() };
    for (const auto& sound : p.sounds)
    {
        storage.insert (sound.tailBuffer.getReadPointer (0));
        storage.insert (sound.voice().scratch.getReadPointer (0));
        storage.insert (sound.tail().scratch.getReadPointer (0));
    }
    return storage;
}
} // namespace

TEST (BlockRealTime, SteadyStateBlocksAllocateNothing)
{
    constexpr int blockSize = 512;
    BlockFixture f;
    f.prepare (48000.0, blockSize);
    setUpFullLoad (f, 48000.0);
    // The list is filled here once and not passed through render, which takes its triggers and
    // MIDI by value and empties the list after the block. The same 24 triggers are injected into
    // each block.
    f.pending = triggersOnEveryRow (blockSize);

    juce::AudioBuffer<float> output (24, blockSize);
    juce::MidiBuffer midi;
    // The room is made ahead of time, because processBlock writes the outgoing MIDI into this
    // buffer and must not have to grow it.
    midi.ensureSize (16384);

    auto runBlock = [&] (int block)
    {
        midi.clear();
        addPadNotes (midi, blockSize, block);
        f.processor.processBlock (output, midi);
        f.playHead.advance (blockSize);
    };

    // These blocks let buffers reach their final size before anything is counted.
    for (int block = 0; block < 32; ++block)
        runBlock (block);

    const auto storageBefore = bufferStorage (f.processor, midi);
    std::size_t allocations = 0;
    {
        // The counter lives in its own scope and is read before that ends, so allocations made by
        // the checks below stay out of the count.
        TestSupport::AllocationCounter counter;
        for (int block = 32; block < 1032; ++block)
            runBlock (block);
        allocations = counter.count();
    }

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (bufferStorage (f.processor, midi), storageBefore);
    // These checks show that the load was real: the scratch kept its size, twelve voices were
    // active, sequencer notes were written and lanes were at work on each sound. An idle processor
    // would pass the allocation check as well.
    EXPECT_EQ (f.processor.voiceBuffer.getNumSamples(), blockSize);
    EXPECT_EQ (f.processor.activeVoiceCount.load(), 12);
    EXPECT_GT (f.processor.blockSequencerMidi.getNumEvents(), 0);
    for (int s = 0; s < 12; ++s)
        EXPECT_TRUE (f.processor.automatedTargets[(size_t) s].any()) << s;
}

TEST (BlockRealTime, OutputIsFiniteAndFreeOfSubnormalsAtAnyRateAndBlockSize)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        BlockFixture f;
        f.prepare (sampleRate, 512);
        setUpFullLoad (f, sampleRate);

        for (const int blockSize : { 1, 2, 3, 17, 64, 100, 511, 512, 1024, 2047, 4096 })
        {
            // The same processor is prepared again for each size while its sounds may still be
            // ringing, so the change of block size is tested too.
            f.prepare (sampleRate, blockSize);
            int badSamples = 0;
            int rendered = 0;
            float loudest = 0.0f;

            // Notes and steps about every 1,000 samples, so that the sounds get past their attacks.
            const int every = juce::jmax (1, 1024 / blockSize);
            for (int block = 0; rendered < 6000; ++block, rendered += blockSize)
            {
                juce::MidiBuffer midi;
                if (block % (2 * every) == 0)
                    addPadNotes (midi, blockSize, block);
                const auto& out = f.render (blockSize, midi, block % (2 * every) == every ? triggersOnEveryRow (blockSize)
                                                                                           : std::vector<Trigger> {});

                for (int c = 0; c < out.getNumChannels(); ++c)
                {
                    const auto* data = out.getReadPointer (c);
                    for (int i = 0; i < blockSize; ++i)
                    {
                        // Bad samples are counted and checked once per block size, as a check per
                        // sample could print thousands of failures.
                        if (! std::isfinite (data[i]) || isSubnormal (data[i]))
                            ++badSamples;
                        loudest = juce::jmax (loudest, std::abs (data[i]));
                    }
                }
            }

            EXPECT_EQ (badSamples, 0) << sampleRate << " Hz, blocks of " << blockSize;
            // Silence is finite and free of subnormals as well, so the output must also have
            // carried something.
            EXPECT_GT (loudest, 0.0f) << sampleRate << " Hz, blocks of " << blockSize;
        }
    }
}
