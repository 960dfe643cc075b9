// Automation lanes, the live recording value and step locks inside the block.
#include <gtest/gtest.h>

#include "sequencer/SequencerLocks.h"
#include "tests/processor/BlockTestSupport.h"

using namespace BlockTest;

namespace
{
constexpr double rate = 48000.0;
constexpr double tempo = 120.0;
constexpr double startPpq = 2.0;   // half way through the bar: the ramp below adds nothing there
// Row of the cutoff among the automation targets. It indexes the published offsets and the set of
// automated targets alike.
const int cutoffRow = DSP::findAutomationTarget ("filterCutoff");

// A ramp over one bar from 0 to 1: an offset of (ppq / 4 - 0.5) * 2.
DSP::AutomationLane cutoffRamp (int sound)
{
    return lane (sound, "filterCutoff", { { 0.0, 0.0f }, { 1.0, 1.0f } });
}

struct BlockAutomation : ::testing::Test, BlockFixture
{
    // The note is made to sustain so that it still sounds in later blocks, where most tests look
    // at its voice. The host value of 0.5 leaves room for an offset either way.
    BlockAutomation()
    {
        prepare (rate, 512);
        makeSustained (0, 1);
        parameter (0, "filterCutoff").setValueNotifyingHost (0.5f);
        processor.setAutomationLanes ({ cutoffRamp (0) });
        playHead.play (startPpq, tempo, rate);
        processor.setPlayHead (&playHead);
    }

    // The cutoff the lane gives at a sample of a block that starts at blockPpq.
    float cutoffAt (double blockPpq, int sample)
    {
        const auto& ramp = cutoffRamp (0);
        // One sample is 120 / (48000 * 60) = 1/24000 of a quarter note. Sample 448 of a block at
        // 2.0 lies 0.01867 further on, where the ramp reads 0.50467. That is an offset of 0.00933,
        // so the normalised cutoff is 0.50933.
        const double position = blockPpq + tempo / (rate * 60.0) * sample;
        const auto offset = static_cast<float> ((static_cast<double> (ramp.valueAt (position, 4.0)) - 0.5) * 2.0);
        auto& cutoff = parameter (0, "filterCutoff");
        // The offset is added to the normalised value, and only the clamped sum is turned into a
        // frequency.
        return cutoff.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, cutoff.getValue() + offset));
    }
};
} // namespace

TEST_F (BlockAutomation, ALaneMovesTheCutoffOfTheSoundingNoteIn64SampleChunks)
{
    render (512, notes ({ { 36, 0 } }));
    const auto& voice = processor.sounds[0].voice();

    // The last chunk of the block starts at sample 448.
    EXPECT_FLOAT_EQ (voice.parameters.filterCutoff, cutoffAt (startPpq, 448));
    // Guards the check above: if the ramp moved too little within a chunk, any sample of it would
    // have passed.
    EXPECT_NE (voice.parameters.filterCutoff, cutoffAt (startPpq, 511));
    // The published offset belongs to the start of the block, where the ramp is at its middle, and
    // not to the last chunk that the voice has reached.
    EXPECT_FLOAT_EQ (processor.automationOffsets[0][(size_t) cutoffRow].load(), 0.0f);
    EXPECT_TRUE (processor.automatedTargets[0].test (cutoffRow));

    // The transport has moved on by the 512 samples of the first block. A block of 100 samples is
    // cut into chunks at 0 and 64, so the voice ends with the value at 64.
    const double secondBlock = startPpq + 512 * tempo / (rate * 60.0);
    render (100);
    EXPECT_FLOAT_EQ (processor.sounds[0].voice().parameters.filterCutoff, cutoffAt (secondBlock, 64));
}

// Renders the same 2048 samples twice, each time on a new fixture so that no state carries over.
// Both are prepared for 512 samples, which leaves the size of the rendered blocks as the only
// difference.
TEST (BlockAutomationChunks, OneLongBlockRendersAsItsSixtyFourSampleBlocksDo)
{
    auto renderInBlocks = [] (int blockSize)
    {
        BlockFixture f;
        f.prepare (rate, 512);
        f.makeSustained (0, 1);
        f.set (0, "filterRes", 4.0f);
        f.parameter (0, "filterCutoff").setValueNotifyingHost (0.3f);
        f.processor.setAutomationLanes ({ lane (0, "filterCutoff", { { 0.0, 0.0f }, { 1.0, 1.0f } }, 1.0 / 64.0) });
        f.playHead.play (0.0, tempo, rate);
        f.processor.setPlayHead (&f.playHead);

        juce::AudioBuffer<float> result (2, 2048);
        for (int start = 0; start < 2048; start += blockSize)
        {
            // The note starts in the first block only; another one later would retrigger the sound
            // at places that depend on the block size.
            const auto& out = f.render (blockSize, start == 0 ? notes ({ { 36, 0 } }) : juce::MidiBuffer {});
            for (int c = 0; c < 2; ++c)
                result.copyFrom (c, start, out, c, 0, blockSize);
        }
        return result;
    };

    const auto whole = renderInBlocks (512);
    const auto chunked = renderInBlocks (64);
    float largestDifference = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            largestDifference = juce::jmax (largestDifference, std::abs (whole.getSample (c, i) - chunked.getSample (c, i)));
    EXPECT_LT (largestDifference, 1.0e-4f);
    // Two silent results would also agree, so the sound itself is checked.
    EXPECT_GT (whole.getMagnitude (0, 2048), 0.01f);
}

TEST_F (BlockAutomation, ARelativeLockRidesOnTheAutomatedValue)
{
    Trigger step { 0, 0, 1.0f };
    lock (step.locks, Lock::filterCutoff, 1.0f, true);   // one octave up
    render (512, {}, { step });

    // The expected record is built in the order the block has to follow: first the automated
    // cutoff of the last chunk, then the lock on top. A relative lock applied first would ride on
    // the host value instead.
    DSP::DrumParameters expected = processor.soundParameters[0];
    expected.filterCutoff = cutoffAt (startPpq, 448);
    applySequencerLocks (expected, step.locks, processor.lockParameters[0]);

    const auto& voice = processor.sounds[0].voice();
    EXPECT_FLOAT_EQ (voice.parameters.filterCutoff, expected.filterCutoff);
    // Checks the result without applySequencerLocks: one octave up is twice the automated
    // frequency.
    EXPECT_NEAR (voice.parameters.filterCutoff, 2.0f * cutoffAt (startPpq, 448), 1.0f);
}

TEST_F (BlockAutomation, AStoppedLaneIsPublishedAsZeroOnceAndTheNoteReturnsToItsValue)
{
    // A constant lane of 0.75 gives an offset of (0.75 - 0.5) * 2 = 0.5.
    processor.setAutomationLanes ({ lane (0, "filterCutoff", { { 0.0, 0.75f } }) });
    render (512, notes ({ { 36, 0 } }));
    EXPECT_FLOAT_EQ (processor.automationOffsets[0][(size_t) cutoffRow].load(), 0.5f);

    processor.automationEnabled.store (false);
    render (512);
    EXPECT_FLOAT_EQ (processor.automationOffsets[0][(size_t) cutoffRow].load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.sounds[0].voice().parameters.filterCutoff, parameter (0, "filterCutoff").convertFrom0to1 (0.5f));

    // Plants a value that no lane produced. It survives the next block, which shows that the zero
    // is written when automation stops and not again in each block after it.
    processor.automationOffsets[0][(size_t) cutoffRow].store (0.25f);
    render (512);
    EXPECT_FLOAT_EQ (processor.automationOffsets[0][(size_t) cutoffRow].load(), 0.25f);
}

TEST_F (BlockAutomation, TwoLanesOnOneTargetAddUp)
{
    processor.setAutomationLanes ({ lane (0, "filterCutoff", { { 0.0, 0.75f } }), lane (0, "filterCutoff", { { 0.0, 0.75f } }) });
    render (512, notes ({ { 36, 0 } }));
    // Each lane adds 0.5, and the sum is published unclamped. With the host value the total is
    // 1.5, which is clamped to 1 only for the cutoff, hence the top of its range, 20000.
    EXPECT_FLOAT_EQ (processor.automationOffsets[0][(size_t) cutoffRow].load(), 1.0f);
    EXPECT_FLOAT_EQ (processor.soundParameters[0].filterCutoff, 20000.0f);
}

TEST_F (BlockAutomation, TheLiveValuePlaysOnlyWhileTheTransportMoves)
{
    const auto live = SequencerState::encodeLiveAutomationValue (0, cutoffRow, 0.25f);
    processor.liveAutomationValue.store (live);
    auto& cutoff = parameter (0, "filterCutoff");

    // With the transport stopped the recording value must not be heard. The lane adds nothing at
    // startPpq, so the expected cutoff is the host value.
    playHead.position->setIsPlaying (false);
    render (512, notes ({ { 36, 0 } }));
    EXPECT_FLOAT_EQ (processor.soundParameters[0].filterCutoff, cutoffAt (startPpq, 0));

    playHead.position->setIsPlaying (true);
    render (512);
    // The low 32 bits hold the scaled value. Decoding them, instead of expecting 0.25 itself,
    // allows for the rounding done by the encoding.
    const auto recorded = static_cast<float> (live & 0xffffffffu) / SequencerState::liveAutomationValueScale;
    EXPECT_FLOAT_EQ (processor.soundParameters[0].filterCutoff, cutoff.convertFrom0to1 (recorded));
    EXPECT_FLOAT_EQ (processor.sounds[0].voice().parameters.filterCutoff, cutoff.convertFrom0to1 (recorded));
    // The live value takes the place of host value and lane together. The published offset is the
    // distance from the host value, about 0.25 - 0.5 = -0.25.
    EXPECT_FLOAT_EQ (processor.automationOffsets[0][(size_t) cutoffRow].load(), recorded - cutoff.getValue());
}

TEST_F (BlockAutomation, AnAutomatedBusHoldsTheNoteOnItsOwnBus)
{
    // Output bus 1..12: a constant lane value of 1 puts the bus at the top of its range.
    processor.setAutomationLanes ({ lane (0, "outputBus", { { 0.0, 1.0f } }) });
    const auto& out = render (512, notes ({ { 36, 0 } }));
    // The voice has to carry the held flag as well as the bus number, and the output is then
    // checked on bus 12 and for silence on the rest.
    EXPECT_TRUE (processor.sounds[0].voice().outputBusHeld);
    EXPECT_EQ (processor.sounds[0].voice().parameters.outputBus, 12);
    EXPECT_GT (BlockFixture::busPeak (out, 12), 0.0f);
    EXPECT_EQ (BlockFixture::otherBusesSounding (out, 12), 0);
}

TEST_F (BlockAutomation, AnUnchangedSoundKeepsAnIdenticalRecord)
{
    processor.setAutomationLanes ({});
    render (512, notes ({ { 36, 0 } }));
    const auto before = processor.soundParameters[0];
    render (512);
    // Compares every byte, padding included, so a record that was rebuilt with equal fields but
    // other padding would fail too.
    EXPECT_EQ (std::memcmp (&before, &processor.soundParameters[0], sizeof before), 0);
}

// While the host values stand, only the automated fields are written again: a target
// whose lane ends returns to its host value, a new one takes its lane's, and the
// sound's voice takes each new record.
TEST_F (BlockAutomation, MovingTheLaneToAnotherTargetRewritesBothFieldsAndReachesTheVoice)
{
    const int eqRow = DSP::findAutomationTarget ("eqFreq");
    processor.setAutomationLanes ({ lane (0, "filterCutoff", { { 0.0, 0.75f } }) });
    render (512, notes ({ { 36, 0 } }));
    const auto withCutoffLane = processor.soundParameters[0];
    // Makes sure the first lane really moved the cutoff; otherwise its return to the host value
    // below would prove nothing.
    EXPECT_NE (withCutoffLane.filterCutoff, parameter (0, "filterCutoff").convertFrom0to1 (0.5f));

    processor.setAutomationLanes ({ lane (0, "eqFreq", { { 0.0, 1.0f } }) });
    render (512);
    // Starts from the record the processor made, so all fields but the two changed here must be
    // left exactly as they were.
    auto expected = withCutoffLane;
    expected.filterCutoff = parameter (0, "filterCutoff").convertFrom0to1 (0.5f);
    auto& eq = parameter (0, "eqFreq");
    // A lane at 1.0 gives the full offset of 1, which the clamp holds at the top of the range for
    // any host value.
    expected.eqFreq = eq.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, eq.getValue() + 1.0f));
    EXPECT_EQ (std::memcmp (&expected, &processor.soundParameters[0], sizeof expected), 0);
    EXPECT_EQ (std::memcmp (&expected, &processor.sounds[0].parameters, sizeof expected), 0);
    EXPECT_TRUE (processor.automatedTargets[0].test (eqRow));
    EXPECT_FALSE (processor.automatedTargets[0].test (cutoffRow));

    processor.setAutomationLanes ({});
    render (512);
    // With no lane left the field is the plain host value again, and the cutoff stays as it was.
    expected.eqFreq = eq.convertFrom0to1 (eq.getValue());
    EXPECT_EQ (std::memcmp (&expected, &processor.soundParameters[0], sizeof expected), 0);
    EXPECT_EQ (std::memcmp (&expected, &processor.sounds[0].parameters, sizeof expected), 0);
}

// The voice's record can be set from elsewhere (an offline render, a test): the next
// block hands the sound's own record over again even though that did not move.
TEST_F (BlockAutomation, ARecordSetOnTheVoiceFromElsewhereIsReplacedAtTheNextBlock)
{
    processor.setAutomationLanes ({});
    render (512, notes ({ { 36, 0 } }));
    const auto own = processor.soundParameters[0];

    auto other = own;
    other.filterCutoff = own.filterCutoff * 0.5f;
    // Halving the cutoff makes the voice's record differ while the processor's own stays put, so a
    // block that only looked for changes in its own record would miss it.
    processor.sounds[0].setParameters (other);
    render (512);
    EXPECT_EQ (std::memcmp (&own, &processor.sounds[0].parameters, sizeof own), 0);
}
