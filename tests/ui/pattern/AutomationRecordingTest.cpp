/*
 * Checks how knob moves made while the transport plays become an automation lane. A take goes
 * beginRecording(), then a run of recordValue() or timer calls that gather samples as offsets from
 * the parameter's own value, then a commit that writes them into a lane and publishes it. The
 * commit comes from finishRecording(), a stopped transport, a jump, the record button or the
 * editor's end. A test sets transportPpq before each sample, since the sample's position comes
 * from there. Lane values are centred, so an offset d is stored as d * 0.5 + 0.5.
 */
#include "ui/pattern/AutomationEditorComponent.h"

#include <gtest/gtest.h>

namespace
{
// Distance in quarter notes between the first change and the sample of the old value placed before
// it.
constexpr double preRoll = 1.0 / 192.0;

// Records sound 1's filter cutoff, whose own value stands at 0.5 normalised, in 4/4.
class AutomationRecordingTest : public ::testing::Test
{
protected:
    AutomationRecordingTest()
    {
        processor.setAutomationLanes ({});
        processor.transportQuarterNotesPerBar = 4.0;
        processor.transportPpq = 0.0;
        processor.transportPlaying = true;
        processor.liveAutomationValue = 0;
        parameter().setValueNotifyingHost (0.5f);

        editor = std::make_unique<AutomationEditorComponent> (processor);
        editor->setSize (400, 300);
        editor->recordButton.setToggleState (true, juce::dontSendNotification);
        processor.presetManager.sequenceDirty = false;
    }

    juce::RangedAudioParameter& parameter() { return *processor.apvts.getParameter ("s01_filterCutoff"); }

    bool begin() { return editor->beginRecording (0, "filterCutoff", parameter()); }

    // Position first, value second: recordValue() stamps the sample with the transport's position
    // at that moment.
    void knob (double ppq, float value)
    {
        processor.transportPpq = ppq;
        editor->recordValue (value);
    }

    // Stops the transport first, so that no closing sample is added.
    void finish()
    {
        processor.transportPlaying = false;
        editor->finishRecording();
    }

    std::vector<DSP::AutomationLane> published() const { return processor.automationStore.copyCurrentLanes(); }

    // An existing lane of the recorded parameter, selected in the editor.
    void existingLane (DSP::AutomationLane::LoopMode loop, DSP::AutomationLane::Interpolation interpolation, double bars = 1.0)
    {
        editor->addLane (0, "filterCutoff");
        editor->updateSelected ([=] (DSP::AutomationLane& lane)
        {
            lane.loop = loop;
            lane.interpolation = interpolation;
            lane.bars = bars;
        });
        processor.presetManager.sequenceDirty = false;
    }

    KlavorinV2AudioProcessor processor;
    std::unique_ptr<AutomationEditorComponent> editor;
};
} // namespace

TEST_F (AutomationRecordingTest, RecordingNeedsTheArmedButtonThePlayingTransportAndATarget)
{
    editor->recordButton.setToggleState (false, juce::dontSendNotification);
    EXPECT_FALSE (begin());
    editor->recordButton.setToggleState (true, juce::dontSendNotification);
    processor.transportPlaying = false;
    EXPECT_FALSE (begin());
    processor.transportPlaying = true;
    // Sound 12 is past the last one, and noiseFilterEnv is no automation target; the armed button
    // and the playing transport do not help in either case.
    EXPECT_FALSE (editor->beginRecording (12, "filterCutoff", parameter()));
    EXPECT_FALSE (editor->beginRecording (0, "noiseFilterEnv", parameter()));
    EXPECT_FALSE (editor->recording.has_value());

    EXPECT_TRUE (begin());
    ASSERT_TRUE (editor->recording.has_value());
    EXPECT_EQ (editor->recording->target, DSP::findAutomationTarget ("filterCutoff"));
    EXPECT_NEAR (editor->recording->lastValue, 0.5f, 1e-4);
    EXPECT_DOUBLE_EQ (editor->recording->beatsPerBar, 4.0);
}

TEST_F (AutomationRecordingTest, AKnobThatNeverMovesRecordsNothing)
{
    ASSERT_TRUE (begin());
    const auto revision = processor.automationStore.revision.load();
    // Repeating the last value is no change, so no sample is written, and a take without samples
    // publishes nothing: the revision and the dirty flag stay as they were.
    knob (1.0, editor->recording->lastValue);
    knob (2.0, editor->recording->lastValue);
    EXPECT_TRUE (editor->recording->samples.empty());
    finish();
    EXPECT_TRUE (published().empty());
    EXPECT_EQ (processor.automationStore.revision.load(), revision);
    EXPECT_FALSE (processor.presetManager.sequenceDirty.load());
}

TEST_F (AutomationRecordingTest, TheFirstChangeHoldsTheOldValueJustBefore)
{
    ASSERT_TRUE (begin());
    // The stored value may differ slightly from 0.5 after its trip through the parameter's range,
    // so offsets are measured from what the parameter reports.
    const auto base = parameter().getValue();
    knob (4.5, 0.6f);
    const auto& samples = editor->recording->samples;
    ASSERT_EQ (samples.size(), 2u);
    // Without this sample at 4.5 - 1/192 a linear lane would ramp towards the first move instead
    // of stepping to it.
    EXPECT_DOUBLE_EQ (samples[0].position, 4.5 - preRoll);
    EXPECT_NEAR (samples[0].value, 0.5f - base, 1e-4);
    EXPECT_DOUBLE_EQ (samples[1].position, 4.5);
    EXPECT_NEAR (samples[1].value, 0.6f - base, 1e-6);

    // The live value carries the knob's absolute position, 0.6, and not the offset of about 0.1
    // that goes into the sample.
    const auto live = SequencerState::decodeLiveAutomationValue (processor.liveAutomationValue.load());
    ASSERT_TRUE (live.has_value());
    EXPECT_EQ (live->sound, 0);
    EXPECT_EQ (live->targetRow, DSP::findAutomationTarget ("filterCutoff"));
    EXPECT_NEAR (live->value, 0.6f, 1e-6);

    finish();
    EXPECT_EQ (processor.liveAutomationValue.load(), 0u);
    ASSERT_EQ (published().size(), 1u);
    EXPECT_TRUE (processor.presetManager.sequenceDirty.load());
    EXPECT_EQ (editor->selectedLaneId, published().front().id);
}

TEST_F (AutomationRecordingTest, AHeldKnobOnlyMovesTheEndOfItsFlatStretch)
{
    ASSERT_TRUE (begin());
    knob (1.0, 0.7f);
    processor.transportPpq = 1.5;
    editor->timerCallback();
    // The first timer pass adds a third sample at 1.5; the later ones move that sample to 2.0 and
    // 2.5 as long as the value is the same. lastChange stays at 1.0, where the knob last moved.
    EXPECT_EQ (editor->recording->samples.size(), 3u);
    processor.transportPpq = 2.0;
    editor->timerCallback();
    processor.transportPpq = 2.5;
    editor->timerCallback();
    ASSERT_EQ (editor->recording->samples.size(), 3u);
    EXPECT_DOUBLE_EQ (editor->recording->samples.back().position, 2.5);
    EXPECT_DOUBLE_EQ (editor->recording->lastChange, 1.0);

    // The timer commits once the transport stops.
    processor.transportPlaying = false;
    editor->timerCallback();
    EXPECT_FALSE (editor->recording.has_value());
    EXPECT_EQ (published().size(), 1u);
}

TEST_F (AutomationRecordingTest, ThreeBarsMakeAThreeBarLaneThatStartsOnTheFirstBar)
{
    ASSERT_TRUE (begin());
    knob (4.5, 0.6f);
    knob (7.0, 0.7f);
    knob (9.0, 0.8f);
    knob (12.0, 0.9f);
    knob (13.0, 0.55f);
    finish();

    const auto lanes = published();
    ASSERT_EQ (lanes.size(), 1u);
    const auto& lane = lanes.front();
    // The take touches the bars 4 to 8, 8 to 12 and 12 to 16, so the lane is 12 quarters long. Its
    // curve must begin at ppq 4, so 4 / 12 of a cycle is taken off as phase.
    EXPECT_DOUBLE_EQ (lane.bars, 3.0);
    EXPECT_NEAR (lane.phase, -1.0 / 3.0, 1e-12);
    EXPECT_EQ (lane.loop, DSP::AutomationLane::LoopMode::forward);

    const auto base = parameter().getValue();
    // A knob at 0.7 is 0.2 above the base, so the lane has to read 0.2 * 0.5 + 0.5 = 0.6 there.
    for (auto [ppq, knobValue] : { std::pair { 7.0, 0.7f }, { 9.0, 0.8f }, { 13.0, 0.55f } })
        EXPECT_NEAR (lane.valueAt (ppq, 4.0), (knobValue - base) * 0.5f + 0.5f, 0.002f) << ppq;
    // Outside what was recorded the lane stays neutral.
    EXPECT_NEAR (lane.valueAt (15.0, 4.0), 0.5f, 1e-4);
}

TEST_F (AutomationRecordingTest, ANewLaneEndingJustAfterABarLineIsCutThere)
{
    ASSERT_TRUE (begin());
    knob (4.5, 0.6f);
    knob (7.9, 0.8f);
    // The take ends 0.1 quarters past the bar line at 8. Counting that sliver as a bar would give
    // two; it is dropped and the bar from 4 to 8 remains.
    processor.transportPpq = 8.1;
    editor->writeRecordingSample (editor->recording->lastValue);
    finish();

    const auto lanes = published();
    ASSERT_EQ (lanes.size(), 1u);
    EXPECT_DOUBLE_EQ (lanes.front().bars, 1.0);
}

TEST_F (AutomationRecordingTest, APingPongLaneTakesTheSecondHalfBackwards)
{
    existingLane (DSP::AutomationLane::LoopMode::pingPong, DSP::AutomationLane::Interpolation::linear);
    ASSERT_TRUE (begin());
    const auto base = parameter().getValue();
    // The one-bar lane runs forwards for two quarters and back for two, so a position p in the
    // second half reads the curve where 4 - p does: the move at 3.0 shows at 1.0 as 0.15 * 0.5 +
    // 0.5 = 0.575.
    knob (2.0, base + 0.05f);
    knob (3.0, base + 0.15f);
    knob (4.0, base + 0.25f);
    finish();

    const auto lanes = published();
    ASSERT_EQ (lanes.size(), 1u);
    const auto& lane = lanes.front();
    // In the first half of the bar ppq 2x reads the curve at x.
    EXPECT_NEAR (lane.valueAt (0.0, 4.0), 0.625f, 0.002f);
    EXPECT_NEAR (lane.valueAt (1.0, 4.0), 0.575f, 0.002f);
    EXPECT_NEAR (lane.valueAt (1.98, 4.0), 0.526f, 0.002f);
}

TEST_F (AutomationRecordingTest, OtherLanesOfTheParameterAreTakenOut)
{
    editor->addLane (0, "filterCutoff");
    editor->addLane (0, "filterCutoff");
    auto lanes = published();
    lanes[0].points = { { 0.0, 0.75f }, { 1.0, 0.75f } };
    processor.setAutomationLanes (lanes);
    editor->refresh();
    const auto other = published()[0].id;
    const auto target = published()[1].id;
    // Two lanes fit the parameter; the selected one takes the recording and the other keeps its
    // points.
    editor->selectedLaneId = target;

    ASSERT_TRUE (begin());
    const auto base = parameter().getValue();
    knob (1.0, base + 0.4f);
    knob (2.0, base + 0.4f);
    knob (3.0, base + 0.4f);
    finish();

    lanes = published();
    ASSERT_EQ (lanes.size(), 2u);
    for (const auto& lane : lanes)
    {
        if (lane.id == other)
        {
            EXPECT_NEAR (lane.valueAt (2.0, 4.0), 0.75f, 1e-6);
        }
        else if (lane.id == target)
        {
            // The knob went up by 0.4 and the other lane already gives (0.75 - 0.5) * 2 = 0.5, so
            // this lane must supply -0.1, stored as 0.45.
            EXPECT_NEAR (lane.valueAt (2.0, 4.0), 0.45f, 1e-4);
        }
    }

    // Together the two lanes move the parameter by what the knob did.
    float sum = 0.0f;
    for (const auto& lane : lanes)
        sum += (lane.valueAt (2.0, 4.0) - 0.5f) * 2.0f;
    EXPECT_NEAR (sum, 0.4f, 2e-4);
}

TEST_F (AutomationRecordingTest, AJumpBackOrANewTimeSignatureCommitsWhatWasRecorded)
{
    struct Case { const char* what; double ppq; double beatsPerBar; };
    // After 5.0, 3.0 is behind, 10.0 is five quarters ahead in a bar of four, and 5.5 would be an
    // ordinary step but for the bar that is now three quarters long.
    for (const auto& c : { Case { "backwards", 3.0, 4.0 }, Case { "more than a bar", 10.0, 4.0 }, Case { "time signature", 5.5, 3.0 } })
    {
        processor.setAutomationLanes ({});
        processor.transportQuarterNotesPerBar = 4.0;
        processor.transportPlaying = true;
        editor->refresh();
        ASSERT_TRUE (begin()) << c.what;
        knob (4.5, 0.6f);
        knob (5.0, 0.7f);
        processor.transportQuarterNotesPerBar = c.beatsPerBar;
        knob (c.ppq, 0.8f);
        EXPECT_FALSE (editor->recording.has_value()) << c.what;
        EXPECT_EQ (published().size(), 1u) << c.what;
        EXPECT_EQ (processor.liveAutomationValue.load(), 0u) << c.what;
    }
}

TEST_F (AutomationRecordingTest, AHoldLaneKeepsEveryPointAndALinearLaneIsThinnedOut)
{
    const auto record = [this]
    {
        processor.transportPlaying = true;
        ASSERT_TRUE (begin());
        const auto base = parameter().getValue();
        for (int i = 1; i <= 10; ++i)
            knob (0.2 * i, base + 0.02f * (float) i);
        finish();
    };

    existingLane (DSP::AutomationLane::LoopMode::forward, DSP::AutomationLane::Interpolation::hold);
    record();
    const auto held = published().front().points.size();

    processor.setAutomationLanes ({});
    editor->refresh();
    existingLane (DSP::AutomationLane::LoopMode::forward, DSP::AutomationLane::Interpolation::linear);
    record();
    const auto thinned = published().front().points.size();

    // Both keep the lane's ends, the two guard points and the pre-roll step; the hold
    // lane keeps all ten knob samples, the linear lane only the ends of the straight ramp.
    EXPECT_EQ (held, 15u);
    // 2 ends + 2 guards + 1 step + 10 samples make 15; with only the 2 ends of the ramp left it is
    // 7.
    EXPECT_EQ (thinned, 7u);
}

TEST_F (AutomationRecordingTest, ClosingTheEditorCommitsTheRecording)
{
    ASSERT_TRUE (begin());
    knob (1.0, 0.7f);
    knob (2.0, 0.8f);
    // The transport is still playing, so it is the editor's destruction that must commit the take
    // and clear the live value.
    editor.reset();
    EXPECT_EQ (published().size(), 1u);
    EXPECT_EQ (processor.liveAutomationValue.load(), 0u);
}

TEST_F (AutomationRecordingTest, SwitchingRecordOffCommits)
{
    ASSERT_TRUE (begin());
    knob (1.0, 0.7f);
    knob (2.0, 0.8f);
    editor->recordButton.setToggleState (false, juce::dontSendNotification);
    editor->recordButton.onClick();
    EXPECT_FALSE (editor->recording.has_value());
    EXPECT_EQ (published().size(), 1u);
}

TEST_F (AutomationRecordingTest, AOneShotLaneTakesSongTimeClampedToItsCycle)
{
    existingLane (DSP::AutomationLane::LoopMode::oneShot, DSP::AutomationLane::Interpolation::linear);
    ASSERT_TRUE (begin());
    const auto base = parameter().getValue();
    // A one-shot lane is not wrapped: ppq 2 is simply 2 / 4 of the one-bar cycle, and 5 / 4 is
    // limited to 1.
    knob (1.0, base + 0.2f);
    knob (2.0, base + 0.2f);
    knob (3.0, base - 0.2f);
    knob (5.0, base - 0.4f);  // beyond the cycle: lands on its end
    finish();

    const auto lane = published().front();
    EXPECT_NEAR (lane.valueAt (2.0, 4.0), 0.6f, 1e-4);
    EXPECT_NEAR (lane.valueAt (3.0, 4.0), 0.4f, 1e-4);
    EXPECT_NEAR (lane.points.back().value, 0.3f, 1e-4);
    EXPECT_DOUBLE_EQ (lane.points.back().position, 1.0);
}
