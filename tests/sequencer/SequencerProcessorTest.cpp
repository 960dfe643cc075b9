/*
 * Exercises the sequencer's storage, parameter locks and automation lanes through a whole plugin
 * processor, not in isolation. The fixture builds a new processor for each test, so values stored
 * directly into its atomics start from defaults. Automation values are read back through the
 * processor, locks are applied to a separate drum record using the processor's host parameters,
 * and lanes are read from the pointer it publishes.
 */
#include "processor/PluginProcessor.h"
#include "sequencer/SequencerLocks.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Processor = KlavorinV2AudioProcessor;
using Lock = Processor::SequencerLockParameter;

// The storage and operations are reached through the processor under their own names.
static_assert (std::is_same_v<Processor::SequencerLockSnapshot, SequencerState::SequencerLockSnapshot>);
// The argument is an index, not a step count: index 6 gives 4 steps, while the default index 2
// gives 16.
static_assert (Processor::sequencerResolutionSteps (6) == 4);
// Locks are saved by number, so adding an entry earlier in the enum would make existing saves
// point at other parameters.
static_assert (static_cast<int> (Lock::metalVibratoSmoothing) == 103);

struct SequencerInProcessor : ::testing::Test
{
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();

    // Sounds count from 0 but ids count from 1 with two digits, so sound 3 gives
    // "s04_filterCutoff".
    juce::RangedAudioParameter& parameter (int sound, const char* id) const
    {
        auto* p = processor->apvts.getParameter ("s" + juce::String (sound + 1).paddedLeft ('0', 2) + "_" + id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    static void setPlain (juce::RangedAudioParameter& p, float value) { p.setValueNotifyingHost (p.convertTo0to1 (value)); }

    static Processor::SequencerLockSnapshot lock (Lock parameter, float value, bool relative)
    {
        Processor::SequencerLockSnapshot snapshot;
        snapshot.setLock (static_cast<int> (parameter), value, relative);
        return snapshot;
    }
};

TEST_F (SequencerInProcessor, FreshProcessorPlaysEveryRowAtOneSixteenth)
{
    for (int row = 0; row < Processor::numRows; ++row)
    {
        EXPECT_EQ (processor->sequencerResolution[(size_t) row].load(), 2);
        EXPECT_EQ (Processor::sequencerResolutionSteps (processor->sequencerResolution[(size_t) row].load()), 16);
    }
    // -1 means no pattern is waiting to start.
    EXPECT_EQ (processor->queuedPattern.load(), -1);
    EXPECT_TRUE (processor->automationStore.published.load() != nullptr);
}

TEST_F (SequencerInProcessor, UnderlyingValueUsesTargetsOffsetsAndTheTree)
{
    auto& cutoff = parameter (3, "filterCutoff");
    setPlain (cutoff, 1000.0f);
    EXPECT_NEAR (processor->getAutomationUnderlyingValue (3, "filterCutoff"), 1000.0f, 0.5f);

    // The offset is added to the normalised value, so 0.05 is a twentieth of the control's travel,
    // not 0.05 Hz.
    const auto row = (size_t) DSP::findAutomationTarget ("filterCutoff");
    processor->automationOffsets[3][row].store (0.05f);
    EXPECT_NEAR (processor->getAutomationUnderlyingValue (3, "filterCutoff"), cutoff.convertFrom0to1 (cutoff.getValue() + 0.05f), 0.5f);
    processor->automationOffsets[3][row].store (0.0f);

    setPlain (parameter (3, "metalCombLevel4"), 0.42f);
    EXPECT_FLOAT_EQ (processor->getAutomationUnderlyingValue (3, "metalCombLevel4"), 0.42f);
    // A name without a host parameter, or a sound index past the last, gives 0.
    EXPECT_EQ (processor->getAutomationUnderlyingValue (3, "noiseFilterEnv"), 0.0f);
    EXPECT_EQ (processor->getAutomationUnderlyingValue (12, "filterCutoff"), 0.0f);
}

TEST_F (SequencerInProcessor, LocksSnapThroughTheSoundsHostParameters)
{
    const auto& parameters = processor->lockParameters[0];
    struct Case { Lock parameter; float value; bool relative; float base; float expected; };
    // Relative amounts follow each parameter's own law: pitch adds, 120 + 12 = 132, and stops at
    // 127, but 3 on a decay of 4 gives 10, not 7. A level of 0 rises to 0.001 unless the amount is
    // 0. Stepped values round, 3.6 to 4, and a switch turns on from 0.5.
    const Case cases[] = {
        { Lock::oscPitch, 12.0f, true, 120.0f, 127.0f },
        { Lock::oscDecay, 3.0f, true, 4.0f, 10.0f },
        { Lock::metalBankHighpassCutoff1, 1.0f, true, 15000.0f, 18000.0f },
        { Lock::metalBankLevel2, 6.0f, true, 0.0f, 0.001f },
        { Lock::metalBankLevel2, 0.0f, true, 0.0f, 0.0f },
        { Lock::eqGain, -12.0f, true, -25.0f, -30.0f },
        { Lock::filterCutoff, 50000.0f, false, 1000.0f, 50000.0f },
        { Lock::outputBus, 3.6f, false, 1.0f, 4.0f },
        { Lock::oscWaveform, 4.7f, false, 0.0f, 5.0f },
        { Lock::metalCombBypass, 0.4f, false, 1.0f, 0.0f },
        { Lock::metalCombBypass, 0.5f, false, 0.0f, 1.0f },
        { Lock::noiseFilterEnv, 0.3f, true, 0.2f, 0.5f },
    };

    for (const auto& c : cases)
    {
        DSP::DrumParameters record;
        const auto& field = Processor::sequencerLockField (c.parameter);
        DSP::setFieldValue (record, field, c.base);
        applySequencerLocks (record, lock (c.parameter, c.value, c.relative), parameters);
        // The tolerance grows with the expected value: 0.5 at 50000, but never below 0.00001.
        EXPECT_NEAR (DSP::getFieldValue (record, field), c.expected, 1.0e-5f * std::max (1.0f, c.expected))
            << Processor::sequencerLockParameterId (c.parameter);
    }
}

TEST_F (SequencerInProcessor, LanesArePublishedThroughTheProcessor)
{
    DSP::AutomationLane lane;
    lane.id = 7;
    lane.parameter = "outputBus";
    processor->setAutomationLanes ({ lane, lane });

    const auto* published = processor->automationStore.published.load();
    ASSERT_EQ (published->lanes.size(), 2u);
    EXPECT_EQ (published->lanes[0].id, 7u);
    // Both lanes ask for id 7; the first keeps it and the duplicate is given a new one.
    EXPECT_GE (published->lanes[1].id, 8u);
    EXPECT_EQ (published->lanes[0].targetIndex, processor->outputBusTargetIndex);
}
} // namespace
