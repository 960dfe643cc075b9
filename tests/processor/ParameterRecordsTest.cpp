// A block assembles a sound's record only when its host values moved or automation
// touches it; whatever way a value moves, the next block's record must carry it.
#include <gtest/gtest.h>

#include "tests/processor/BlockTestSupport.h"

using namespace BlockTest;

namespace
{
struct ParameterRecords : ::testing::Test, BlockFixture
{
    ParameterRecords()
    {
        prepare (48000.0, 256);
        makeSustained (2, 1);
        render (256, notes ({ { 38, 0 } }));
    }

    float cutoffOfRecord() const { return processor.soundParameters[2].filterCutoff; }
};
} // namespace

TEST_F (ParameterRecords, EveryWayOfMovingAValueReachesTheNextBlocksRecord)
{
    auto& cutoff = parameter (2, "filterCutoff");

    cutoff.setValueNotifyingHost (cutoff.convertTo0to1 (1200.0f));
    render (256);
    EXPECT_FLOAT_EQ (cutoffOfRecord(), 1200.0f);

    // As the VST3 wrapper sets a value: the parameter, then its listeners.
    cutoff.setValue (cutoff.convertTo0to1 (900.0f));
    cutoff.sendValueChangedMessageToListeners (cutoff.convertTo0to1 (900.0f));
    render (256);
    EXPECT_FLOAT_EQ (cutoffOfRecord(), 900.0f);

    // A whole new state, as a preset or the host's state restore brings.
    auto state = processor.apvts.copyState();
    for (auto child : state)
        if (child.getProperty ("id").toString() == "s03_filterCutoff")
            child.setProperty ("value", 3000.0f, nullptr);
    processor.apvts.replaceState (state);
    render (256);
    EXPECT_FLOAT_EQ (cutoffOfRecord(), 3000.0f);

    // Another sound's change leaves this record as it is, and is still seen by its own.
    set (5, "filterCutoff", 700.0f);
    render (256, notes ({ { 41, 0 } }));
    EXPECT_FLOAT_EQ (cutoffOfRecord(), 3000.0f);
    EXPECT_FLOAT_EQ (processor.soundParameters[5].filterCutoff, 700.0f);
}

TEST_F (ParameterRecords, AnUnchangedSoundKeepsItsRecordThroughAndAfterAutomation)
{
    const auto before = processor.soundParameters[2];
    render (256);
    EXPECT_TRUE (processor.soundParameters[2] == before);

    // A lane that stops: the first block without it must return to the plain value.
    playHead.play (0.0, 120.0, 48000.0);
    processor.setPlayHead (&playHead);
    processor.setAutomationLanes ({ lane (2, "filterCutoff", { { 0.0, 0.0f } }) });
    render (256);
    EXPECT_NE (cutoffOfRecord(), before.filterCutoff);

    processor.setAutomationLanes ({});
    render (256);
    EXPECT_FLOAT_EQ (cutoffOfRecord(), before.filterCutoff);
}
