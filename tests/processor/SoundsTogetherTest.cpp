#include <gtest/gtest.h>

#include "dsp/SimdPaths.h"
#include "processor/BlockTestSupport.h"
#include "tests/support/ProcessorSetUp.h"

#include <cstring>
#include <memory>

namespace
{
using namespace BlockTest;

// Twelve heavy sounds sharing buses, one muted, one whose tail keeps a step-locked
// bus, one automated while the host plays: what a block without note starts can meet.
void setUpKit (BlockFixture& f)
{
    for (int s = 0; s < Processor::numSounds; ++s)
    {
        f.makeHeavy (s);
        f.set (s, "outputBus", (float) (s % 3 + 1));
        // Every branch of the filter's response, with and without its envelope.
        f.set (s, "filterType", 0.5f * (float) (s % 7));
        f.set (s, "filterEnvAmount", s % 2 == 0 ? 0.8f : 0.0f);
        f.set (s, "noiseStereo", s % 4 == 0 ? 0.0f : 1.0f);
    }
    // Banks that are silent or frequency-shifted, resonators that are half or wholly bypassed.
    f.set (1, "metalBankLevel2", 0.0f);
    f.set (3, "metalBankLevel1", 0.0f);
    f.set (3, "metalBankLevel3", 0.0f);
    f.set (7, "metalBankShift1", 300.0f);
    f.set (9, "metalBankHighpassCutoff2", 4000.0f);
    f.set (5, "metalCombBypass", 1.0f);
    f.set (6, "metalDispBypass", 1.0f);
    f.set (6, "metalCombBypass", 1.0f);
    f.processor.sounds[4].muted.store (true);
    f.processor.setAutomationLanes ({ TestSupport::automationLane (3, "filterCutoff", { { 0.0, 0.1f }, { 1.0, 0.9f } }, 1.0) });
    f.playHead.play (0.0, 120.0, 48000.0);
    f.processor.setPlayHead (&f.playHead);
}

// The blocks: note starts now and then, on every pad, at different samples, and a
// retrigger of a note locked to another bus so that its tail splits off.
void play (BlockFixture& f, std::vector<float>& rendered, int blockSize)
{
    for (int b = 0; b < 120; ++b)
    {
        juce::MidiBuffer midi;
        std::vector<Trigger> triggers;
        if (b % 40 == 0)
            for (int s = 0; s < Processor::numSounds; ++s)
                BlockFixture::noteOn (midi, 36 + s, 60 + 5 * s, (s * 7) % blockSize);
        if (b == 10)
        {
            Trigger step { 3, 8, 1.0f };
            lock (step.locks, Lock::outputBus, 9.0f);
            triggers.push_back (step);
        }
        if (b == 12)
            triggers.push_back ({ 5, 8, 0.8f });

        const auto& out = f.render (blockSize, midi, triggers);
        for (int c = 0; c < out.getNumChannels(); ++c)
            rendered.insert (rendered.end(), out.getReadPointer (c), out.getReadPointer (c) + blockSize);
    }
}

// Choke groups, hits on every pad at one sample, sequencer steps with and without
// locks on every pad at another, a step locking a choke group, chunked automation:
// blocks with note starts, in which the sounds step through their spans side by side
// and only those that may choke one another take turns.
void setUpChokes (BlockFixture& f)
{
    f.set (2, "chokeGroup", 1.0f);
    f.set (5, "chokeGroup", 1.0f);
    f.set (8, "chokeGroup", 1.0f);
    f.set (10, "chokeGroup", 2.0f);
    f.processor.setAutomationLanes ({ TestSupport::automationLane (3, "filterCutoff", { { 0.0, 0.1f }, { 1.0, 0.9f } }, 1.0),
                                      TestSupport::automationLane (7, "pan", { { 0.0, 0.0f }, { 1.0, 1.0f } }, 0.5) });
}

void playNoteStarts (BlockFixture& f, std::vector<float>& rendered, int blockSize)
{
    for (int b = 0; b < 90; ++b)
    {
        juce::MidiBuffer midi;
        std::vector<Trigger> triggers;
        if (b % 9 == 0)
            for (int s = 0; s < Processor::numSounds; ++s)
                BlockFixture::noteOn (midi, 36 + s, 100, blockSize / 3);
        if (b % 9 == 4)
            for (int row = 0; row < Processor::numSounds; ++row)
            {
                Trigger step { blockSize / 2, row, 0.9f };
                if (row % 3 == 0)
                    lock (step.locks, Lock::filterCutoff, 0.3f, true);
                if (row == 11 && b == 13)
                    lock (step.locks, Lock::chokeGroup, 2.0f);
                triggers.push_back (step);
            }
        if (b % 9 == 6)
            triggers.push_back ({ blockSize - 1, 10, 0.7f });
        if (b % 9 == 7)
            triggers.push_back ({ 0, 2, 0.7f, false, {} });

        const auto& out = f.render (blockSize, midi, triggers);
        for (int c = 0; c < out.getNumChannels(); ++c)
            rendered.insert (rendered.end(), out.getReadPointer (c), out.getReadPointer (c) + blockSize);
    }
}

using Player = void (*) (BlockFixture&, std::vector<float>&, int);
using KitSetUp = void (*) (BlockFixture&);
} // namespace

// Every output channel must come out bit for bit as when the sounds play one after
// another, on the scalar path: blocks without note starts filter the voices and finish their comb banks
// together, blocks with them step the sounds' spans together.
TEST (SoundsTogether, EveryBusMatchesTheSoundsPlayedInTurn)
{
    struct Case { const char* name; KitSetUp extraSetUp; Player player; };
    const Case cases[] { { "occasional notes", nullptr, play }, { "note starts and chokes", setUpChokes, playNoteStarts } };

    for (const auto& c : cases)
    for (const int blockSize : { 64, 37, 512 })
    {
        auto together = std::make_unique<BlockFixture>();
        auto inTurn = std::make_unique<BlockFixture>();
        inTurn->processor.soundsInTurnForTesting = true;

        std::vector<float> a, b;
        for (auto* f : { together.get(), inTurn.get() })
        {
            f->prepare (48000.0, blockSize);
            setUpKit (*f);
            if (c.extraSetUp != nullptr)
                c.extraSetUp (*f);
        }
        c.player (*together, a, blockSize);
        {
            // The sounds in turn on the scalar path against the sounds together on the widest.
            DSP::setSimdPathForTesting (DSP::SimdPath::scalar);
            c.player (*inTurn, b, blockSize);
            DSP::setSimdPathForTesting (DSP::SimdPath::avx2);
        }

        ASSERT_EQ (a.size(), b.size());
        size_t differing = 0;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
                ++differing;
        EXPECT_EQ (differing, 0u) << c.name << ", block size " << blockSize;

        float loudest = 0.0f;
        for (const float v : a)
            loudest = std::max (loudest, std::abs (v));
        EXPECT_GT (loudest, 0.01f) << c.name << ", block size " << blockSize;
        EXPECT_EQ (together->processor.activeVoiceCount.load(), inTurn->processor.activeVoiceCount.load());
    }
}
