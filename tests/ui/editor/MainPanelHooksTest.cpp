/*
 * Calls the callbacks that the main panel has installed on its children, just as the child itself
 * would, and checks that the other children follow. The panel is the hub: a lane, lock step, knob
 * or palette change reported by one child is passed on to the pads, the sound panel, the
 * inspector, the automation editor and the grid as needed. No mouse events are involved, so the
 * tests cover the wiring and not the gestures.
 */
#include "tests/ui/editor/MainPanelTestSupport.h"

#include "dsp/AutomationTargets.h"

using namespace MainPanelTest;

namespace
{
using PanelHooks = PanelFixture;
}

TEST_F (PanelHooks, ALaneSelectsItsSoundUnlessItsMappingIsOutOfRange)
{
    auto& p = panel();
    // Lane 4 plays sound 9, so the two numbers can be told apart: the pads select the sound, while
    // the automation editor keeps the lane as its slot.
    processor->midiMapping[4] = 9;
    p.sequencer.onLaneSelected (4);
    EXPECT_EQ (p.drumPads.selectedSound, 9);
    EXPECT_EQ (p.automationEditor.padSlot, 4);

    // There is no sound 40, so selecting lane 5 must leave sound 9 selected.
    processor->midiMapping[5] = 40;
    p.sequencer.onLaneSelected (5);
    EXPECT_EQ (p.drumPads.selectedSound, 9);
}

TEST_F (PanelHooks, ALockStepPointsTheSoundPanelAndTheInspectorAtIt)
{
    auto& p = panel();
    p.selectSound (1, 1);
    // The lock has to exist before the step is selected, because the inspector builds one row for
    // each lock it finds there.
    TestSupport::lockStep (*processor, 1, 6, KlavorinV2AudioProcessor::SequencerLockParameter::oscPitch, 60.0f, false);

    p.sequencer.onLockStepSelected (0, 1, 6);
    EXPECT_EQ (p.soundControls.lockPattern, 0);
    EXPECT_EQ (p.soundControls.lockLane, 1);
    EXPECT_EQ (p.soundControls.lockStep, 6);
    EXPECT_EQ (p.lockInspector.step, 6);
    ASSERT_EQ (p.lockInspector.rows.size(), 1u);

    // The same step again rebuilds nothing.
    auto* row = p.lockInspector.rows[0].get();
    p.sequencer.onLockStepSelected (0, 1, 6);
    EXPECT_EQ (p.lockInspector.rows[0].get(), row);

    // A lock written from the sound panel reaches the inspector.
    TestSupport::lockStep (*processor, 1, 6, KlavorinV2AudioProcessor::SequencerLockParameter::filterCutoff, 900.0f, false);
    p.soundControls.onLocksEdited();
    EXPECT_EQ (p.lockInspector.rows.size(), 2u);

    // Three times -1 means that no step is selected, and both the sound panel and the inspector
    // must let go of theirs.
    p.sequencer.onLockStepSelected (-1, -1, -1);
    EXPECT_EQ (p.soundControls.lockStep, -1);
    EXPECT_EQ (p.lockInspector.step, -1);
}

TEST_F (PanelHooks, TheInspectorsDefaultModeReachesTheSoundPanel)
{
    auto& p = panel();
    p.lockInspector.onDefaultModeChanged (true);
    EXPECT_TRUE (p.soundControls.newLocksRelative);
    p.lockInspector.onDefaultModeChanged (false);
    EXPECT_FALSE (p.soundControls.newLocksRelative);
}

// Each refusal lifts one obstacle: first Record is off and playback stopped, then only playback is
// stopped, and last the parameter is not an automation target. No refusal may leave a recording
// behind.
TEST_F (PanelHooks, KnobRecordingStartsOnlyWhileArmedAndPlayingOnAnAutomationTarget)
{
    auto& p = panel();
    const juce::String target = DSP::automationTargets[10].id;
    auto& parameter = *processor->apvts.getParameter (HostParameters::idPrefix (2) + target);

    EXPECT_FALSE (p.soundControls.onRecordingStart (2, target, parameter)); // stopped, Record off
    p.automationEditor.recordButton.setToggleState (true, juce::dontSendNotification);
    EXPECT_FALSE (p.soundControls.onRecordingStart (2, target, parameter)); // stopped
    processor->transportPlaying = true;
    auto& combLevel = *processor->apvts.getParameter (HostParameters::idPrefix (2) + "metalCombLevel1");
    EXPECT_FALSE (p.soundControls.onRecordingStart (2, "metalCombLevel1", combLevel));
    EXPECT_FALSE (p.automationEditor.recording.has_value());

    ASSERT_TRUE (p.soundControls.onRecordingStart (2, target, parameter));
    const float grabbed = p.automationEditor.recording->lastValue;
    p.soundControls.onRecordingValue (grabbed);
    EXPECT_TRUE (p.automationEditor.recording->samples.empty()); // grabbed, not moved

    // Picks a value clearly away from the grabbed one, whatever that was: 0.2 moves to 0.5 and 0.7
    // moves to 0.1.
    const float moved = grabbed < 0.25f ? 0.5f : 0.1f;
    p.soundControls.onRecordingValue (moved);
    ASSERT_TRUE (p.automationEditor.recording.has_value());
    ASSERT_GE (p.automationEditor.recording->samples.size(), 1u);

    // One atomic carries both parts, so a reader never pairs a target with another target's value.
    // The upper 32 bits hold the target number, the lower 32 the value scaled by 16777215; a move
    // to 0.5 is stored as 8388607.
    const auto live = processor->liveAutomationValue.load();
    EXPECT_EQ (live >> 32, 181u); // 2 * 85 + 10 + 1
    EXPECT_EQ (live & 0xffffffffu, (std::uint64_t) (moved * 16777215.0f));

    p.soundControls.onRecordingEnd();
    EXPECT_FALSE (p.automationEditor.recording.has_value());
}

TEST_F (PanelHooks, LocatingSelectsTheSoundButKeepsALockStepOfAnotherLane)
{
    auto& p = panel();
    // The lock step lies on lane 0, while the locate below goes to sound 7, so the step must
    // survive the change of sound.
    p.sequencer.selectedLockPattern = 0;
    p.sequencer.selectedLockLane = 0;
    p.sequencer.selectedLockStep = 2;

    p.automationEditor.onLocate (7, "oscPitch");
    EXPECT_EQ (p.drumPads.selectedSound, 7);
    EXPECT_EQ (p.sequencer.selectedSound, 7);
    EXPECT_EQ (p.soundControls.soundIndex, 7);
    EXPECT_EQ (p.automationEditor.currentSound, 7);
    EXPECT_EQ (p.sequencer.selectedLockStep, 2);

    // Sound 12 is past the last one, 11, so the request is ignored.
    p.automationEditor.onLocate (12, "oscPitch");
    EXPECT_EQ (p.drumPads.selectedSound, 7);
}

TEST_F (PanelHooks, APaletteEditRecoloursTheGridAndTellsTheEditor)
{
    auto& p = panel();
    int themeCalls = 0;
    // Captures a local by reference, so the callback is removed at the end of the test: the editor
    // is destroyed only afterwards, in TearDown.
    p.onThemeChanged = [&] { ++themeCalls; };
    KlavorinTheme::studioLight = true;
    // The theme colours are shared globals. Changing one has no effect on existing buttons until
    // onPaletteChanged makes the panel apply it again.
    KlavorinTheme::surfaceRaised = juce::Colour (0xff445566);
    p.soundControls.onPaletteChanged();
    EXPECT_EQ (themeCalls, 1);
    EXPECT_EQ (p.sequencer.lockButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff445566));
    EXPECT_EQ (p.sequencer.stepColour, p.soundControls.sequencerStepColour());
    EXPECT_EQ (p.sequencer.lockColour, p.soundControls.sectionColour ("resonators"));
    EXPECT_EQ (p.sequencer.lockButton.findColour (juce::TextButton::buttonOnColourId), p.sequencer.lockColour);
    p.onThemeChanged = nullptr;
}
