/*
 * Checks how the panel ties its controls to the chosen sound. In normal mode setSoundIndex
 * attaches sliders, boxes and switches to that sound's host parameters. With the lock fields set,
 * the same call drops the attachments and builds lock bindings with badges, so that a move sets a
 * step lock and leaves the parameter alone. Texts and action keys follow the mode too. The
 * Recording fixture adds three hooks and drags controls with mouse events, to show when a drag
 * goes to the hooks instead of the parameter.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "tests/support/ProcessorSetUp.h"
#include "ui/sound/ParameterDisplay.h"

#include <vector>

namespace
{
using SoundPanelTest::Fixture;
using SoundPanelTest::mouseAt;
using Lock = SequencerState::SequencerLockParameter;

// Starts with a panel that has no sound chosen. Tests enter normal mode with setSoundIndex and
// lock mode with enterLockMode.
class SoundPanelBinding : public Fixture
{
protected:
    SoundPanelBinding() { makePanel(); }

    // What the main panel does when a step is chosen for lock editing.
    void enterLockMode (int sound, int pattern, int lane, int step)
    {
        // Has to come before the lock fields: choosing a different sound resets them to -1.
        panel->setSoundIndex (sound);
        panel->lockPattern = pattern;
        panel->lockLane = lane;
        panel->lockStep = step;
        // The same index again leaves the fields alone and binds the controls anew, this time to
        // the step.
        panel->setSoundIndex (sound);
    }

    // The id must belong to a control that has a slider, as the result is dereferenced without a
    // check.
    juce::Slider& slider (const char* id) { return *panel->sliderFor (id); }

    // A left-button drag on a knob, from its centre upwards by the given pixels per move.
    void dragKnob (juce::Slider& knob, std::initializer_list<float> upwards)
    {
        const juce::Point<float> centre (knob.getWidth() / 2.0f, knob.getHeight() / 2.0f);
        knob.mouseDown (mouseAt (knob, centre));
        for (auto distance : upwards)
        {
            const auto now = juce::Time::getCurrentTime();
            // y grows downwards, so an upward move is negative.
            const auto position = centre.translated (0.0f, -distance);
            // Built by hand because a drag event must also carry the position of the press and the
            // mark that the mouse has moved.
            knob.mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                                              juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                              juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                              &knob, &knob, now, centre, now, 1, true));
        }
        knob.mouseUp (mouseAt (knob, centre.translated (0.0f, -*std::prev (upwards.end())),
                               juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    }
};

TEST_F (SoundPanelBinding, NormalModeTiesSlidersToTheSoundsParameters)
{
    panel->setSoundIndex (2);
    EXPECT_EQ (panel->soundIndex, 2);

    setPlain (2, "filterCutoff", 1000.0f);
    EXPECT_NEAR (slider ("filterCutoff").getValue(), 1000.0, 0.5);
    EXPECT_EQ (slider ("filterCutoff").getMaximum(), 20000.0);

    // The synchronous notification lets the attachment write the parameter before the next line
    // reads it.
    slider ("sourceMix").setValue (0.37, juce::sendNotificationSync);
    EXPECT_NEAR (plain (2, "sourceMix"), 0.37f, 1e-4f);
    // Sound 0 must not follow, which shows that the slider is tied to sound 2 alone.
    EXPECT_NE (plain (0, "sourceMix"), 0.37f);

    // Alt-click returns to the default.
    auto& defaultCutoff = parameter (2, "filterCutoff");
    // The slider works in plain units, so the normalised default has to be converted before the
    // comparison.
    EXPECT_EQ (slider ("filterCutoff").getDoubleClickReturnValue(),
               (double) defaultCutoff.convertFrom0to1 (defaultCutoff.getDefaultValue()));
}

TEST_F (SoundPanelBinding, NormalModeTexts)
{
    panel->setSoundIndex (0);
    auto& cutoff = slider ("filterCutoff");
    // The property marks a slider whose text comes from ParameterDisplay. sourceMix lacks it and
    // shows the parameter's own text.
    EXPECT_TRUE ((bool) cutoff.getProperties()["displayFormatter"]);
    EXPECT_EQ (cutoff.getTextFromValue (1500.0), ParameterDisplay::absolute ("filterCutoff", 1500.0));
    EXPECT_NEAR (cutoff.getValueFromText ("2 kHz"), 2000.0, 1e-9);

    auto& mix = slider ("sourceMix");
    EXPECT_FALSE (mix.getProperties().contains ("displayFormatter"));
    auto& mixParameter = parameter (0, "sourceMix");
    EXPECT_EQ (mix.getTextFromValue (0.5), mixParameter.getText (mixParameter.convertTo0to1 (0.5f), 0));

    // Middle C, note 60, is named C3 here, so 61 reads as C#3 and D3 parses to 62.
    EXPECT_EQ (slider ("oscPitch").getTextFromValue (61.0), "C#3");
    EXPECT_EQ (slider ("oscPitch").getValueFromText ("D3"), 62.0);

    // The bank-level slider keeps its own decibel text.
    EXPECT_EQ (panel->bankLevelSliders[0]->getTextFromValue (-72.0), "Off");
    EXPECT_EQ (panel->bankShiftSliders[0]->getTextFromValue (1500.0), ParameterDisplay::absolute ("metalBankShift1", 1500.0));
}

TEST_F (SoundPanelBinding, ControlParameterIdsHoldTargetsBankLevelsAndDiscreteControls)
{
    panel->setSoundIndex (0);
    const auto& ids = panel->controlParameterIds;
    EXPECT_EQ (ids.at (&slider ("filterCutoff")), "filterCutoff");
    // Slider arrays count from 0 and parameter ids from 1, so index 2 belongs to bank level 3.
    EXPECT_EQ (ids.at (panel->bankLevelSliders[2].get()), "metalBankLevel3");
    EXPECT_EQ (ids.at (panel->waveformBox.get()), "oscWaveform");
    EXPECT_EQ (ids.at (&panel->combBypassSwitch), "metalCombBypass");
    EXPECT_EQ (ids.at (panel->outputSelector.get()), "outputBus");
    EXPECT_EQ (ids.at (panel->chokeSelector.get()), "chokeGroup");
    // The comb level knob is missing from the map, and for that reason a drag on it does not
    // record.
    EXPECT_EQ (ids.count (panel->combLevelSliders[0].get()), 0u);
    EXPECT_TRUE (panel->lockControlBindings.empty());
    EXPECT_TRUE (panel->discreteLockBindings.empty());
    EXPECT_EQ (panel->tooltipRevision, ~std::uint64_t { 0 });

    // Every automation target that has a control on the panel is listed.
    int targets = 0;
    // findAutomationTarget gives a negative result for an id that is no target, so controls such
    // as those are not counted.
    for (const auto& [control, id] : ids)
        if (DSP::findAutomationTarget (id.toStdString()) >= 0)
            ++targets;
    EXPECT_GE (targets, 80);
}

TEST_F (SoundPanelBinding, ASoundOutsideTheRangeChangesNothing)
{
    panel->setSoundIndex (4);
    const auto ids = panel->controlParameterIds.size();
    // Valid sounds run from 0 to 11. Even -1 is refused and does not clear the choice, so the
    // sound and its bindings stay as they were.
    panel->setSoundIndex (12);
    panel->setSoundIndex (-1);
    EXPECT_EQ (panel->soundIndex, 4);
    EXPECT_EQ (panel->controlParameterIds.size(), ids);
}

TEST_F (SoundPanelBinding, AnotherSoundLeavesLockModeBeforeBinding)
{
    enterLockMode (1, 0, 1, 3);
    EXPECT_FALSE (panel->lockControlBindings.empty());

    panel->setSoundIndex (5);
    EXPECT_EQ (panel->lockPattern, -1);
    EXPECT_EQ (panel->lockLane, -1);
    EXPECT_EQ (panel->lockStep, -1);
    EXPECT_TRUE (panel->lockControlBindings.empty());
    // The value arrives in the parameter of sound 5, so the slider has been bound in normal mode
    // and no longer to the step.
    slider ("filterRes").setValue (slider ("filterRes").getMinimum(), juce::sendNotificationSync);
    EXPECT_EQ (plain (5, "filterRes"), (float) slider ("filterRes").getMinimum());
}

TEST_F (SoundPanelBinding, LockModeDetachesEveryLockableControl)
{
    enterLockMode (3, 1, 3, 7);
    EXPECT_EQ (panel->soundIndex, 3);
    EXPECT_EQ (panel->lockPattern, 1);
    EXPECT_TRUE (panel->sliderAttachments.empty());
    EXPECT_TRUE (panel->comboBoxAttachments.empty());
    EXPECT_EQ (panel->dispersionBypassAttachment, nullptr);
    for (auto& attachment : panel->bankLevelAttachments)
        EXPECT_EQ (attachment, nullptr);

    // Every lockable parameter but the noise filter envelope has one control.
    EXPECT_EQ (panel->lockControlBindings.size() + panel->discreteLockBindings.size(), 103u);
    EXPECT_EQ (panel->discreteLockBindings.size(), 5u);

    auto& cutoff = slider ("filterCutoff");
    EXPECT_TRUE ((bool) cutoff.getProperties()["lockText"]);
    EXPECT_EQ (cutoff.getMaximum(), 20000.0);
    const auto before = plain (3, "filterCutoff");
    // In lock mode the move goes to the step's lock, so the sound's own cutoff keeps its value.
    cutoff.setValue (1234.0, juce::sendNotificationSync);
    EXPECT_EQ (plain (3, "filterCutoff"), before);

    for (const auto& record : panel->lockControlBindings)
    {
        ASSERT_NE (record->badge, nullptr);
        // The badge is a child of its own slider, so it moves and hides together with it.
        EXPECT_EQ (record->badge->getParentComponent(), record->slider);
        // Only the cutoff, just moved, carries a lock and shows its badge.
        const bool moved = record->slider == &cutoff;
        EXPECT_EQ (record->badge->isVisible(), moved);
        EXPECT_FALSE (record->badge->getWantsKeyboardFocus());
        EXPECT_EQ (record->badge->getTooltip(), "Toggle absolute / relative lock");
        EXPECT_EQ (record->locked, moved);
    }
    for (const auto& record : panel->discreteLockBindings)
        EXPECT_EQ (record->badge->getParentComponent(), record->control);

    // Leaving lock mode gives every control back to its parameter.
    panel->lockPattern = panel->lockLane = panel->lockStep = -1;
    panel->setSoundIndex (3);
    EXPECT_FALSE ((bool) cutoff.getProperties()["lockText"]);
    EXPECT_TRUE (panel->lockControlBindings.empty());
    // Badges are children of the sliders, which live on, so one that was not removed would stay
    // visible in normal mode.
    for (auto* child : cutoff.getChildren())
        EXPECT_EQ (dynamic_cast<SoundControlsComponent::LockBadge*> (child), nullptr);
    EXPECT_NE (panel->dispersionBypassAttachment, nullptr);
}

TEST_F (SoundPanelBinding, ActionKeysFollowTheMode)
{
    // A single entry is enough for the clipboard to count as filled. It is put there before the
    // binding pass that enables the keys.
    processor.presetManager.copiedSoundParameters["oscPitch"] = 0.5f;
    panel->setSoundIndex (0);
    EXPECT_TRUE (panel->pasteButton.isEnabled());
    EXPECT_TRUE (panel->evolveButton.isEnabled());
    EXPECT_TRUE (panel->loadSampleButton->isEnabled());

    enterLockMode (0, 0, 0, 0);
    EXPECT_FALSE (panel->pasteButton.isEnabled());
    EXPECT_FALSE (panel->evolveButton.isEnabled());
    EXPECT_FALSE (panel->loadSampleButton->isEnabled());
    // Copying only reads the sound, so it remains available while a step is being edited.
    EXPECT_TRUE (panel->copyButton.isEnabled());
    EXPECT_TRUE (panel->initButton.isEnabled());
}

TEST_F (SoundPanelBinding, PitchTextShowsTheStepsLock)
{
    // The last argument tells whether the lock is relative: false stores note 63 itself, true
    // further down stores an offset of 3 semitones.
    TestSupport::lockStep (processor, 2, 5, Lock::oscPitch, 63.0f, false);
    enterLockMode (2, 0, 2, 5);
    auto& pitch = slider ("oscPitch");
    EXPECT_EQ (pitch.getTextFromValue (63.0), KlavorinV2AudioProcessor::midiNoteName (63.0f));
    EXPECT_EQ (pitch.getValueFromText ("C3"), 60.0);

    processor.clearSequencerLocks (0, 2, 5);
    // The lock is replaced without a new binding pass, so the text function has to look up the
    // step's lock when it is called.
    TestSupport::lockStep (processor, 2, 5, Lock::oscPitch, 3.0f, true);
    // With a relative lock the text shows the stored offset and ignores the value passed in: 10
    // and 99 both read as +3 st.
    EXPECT_EQ (pitch.getTextFromValue (10.0), ParameterDisplay::relative ("oscPitch", 3.0));
    EXPECT_EQ (pitch.getTextFromValue (99.0), "+3 st");

    // A typed amount resolves against the sound's own pitch.
    setPlain (2, "oscPitch", 60.0f);
    // 60 + 5 = 65: the slider's value is the resulting pitch, not the offset that was typed.
    EXPECT_NEAR (pitch.getValueFromText ("+5"), 65.0, 1e-4);
    // Text that reads as no amount leaves the knob where it is.
    const auto current = pitch.getValue();
    EXPECT_EQ (pitch.getValueFromText ("nan"), current);
}

TEST_F (SoundPanelBinding, LockModeTextsOfOtherKinds)
{
    enterLockMode (0, 0, 0, 0);
    EXPECT_EQ (slider ("filterCutoff").getTextFromValue (2000.0), ParameterDisplay::absolute ("filterCutoff", 2000.0));
    EXPECT_NEAR (slider ("filterCutoff").getValueFromText ("3 kHz"), 3000.0, 1e-9);

    auto& res = slider ("filterRes");
    auto& resParameter = parameter (0, "filterRes");
    // The second argument of getText limits the length: 12 characters in lock mode, where normal
    // mode passes 0.
    EXPECT_EQ (res.getTextFromValue (2.0), resParameter.getText (resParameter.convertTo0to1 (2.0f), 12));
}

TEST_F (SoundPanelBinding, BankLevelInLockModeReadsDecibels)
{
    enterLockMode (0, 0, 0, 0);
    auto& level = *panel->bankLevelSliders[0];
    EXPECT_EQ (level.getMinimum(), -72.0);
    EXPECT_EQ (level.getMaximum(), 0.0);
    // The bottom of the range, -72 dB, reads as Off. Typing the word, in lower case too, leads
    // back to that value.
    EXPECT_EQ (level.getTextFromValue (-72.0), "Off");
    EXPECT_EQ (level.getTextFromValue (-6.0), "-6.0 dB");
    EXPECT_EQ (level.getValueFromText ("off"), -72.0);
    EXPECT_EQ (level.getValueFromText ("-12.5 dB"), -12.5);
}

TEST_F (SoundPanelBinding, BankLevelInNormalModeFollowsTheGain)
{
    setPlain (6, "metalBankLevel2", 0.5f);
    panel->setSoundIndex (6);
    // The parameter stores a gain and the slider shows decibels: 20 * log10 (0.5) = -6.02.
    EXPECT_NEAR (panel->bankLevelSliders[1]->getValue(), -6.0, 0.05);
    panel->bankLevelSliders[1]->setValue (-72.0, juce::sendNotificationSync);
    // The lowest position means exact silence; the plain formula would leave a gain of about
    // 0.00025.
    EXPECT_EQ (plain (6, "metalBankLevel2"), 0.0f);
}

TEST_F (SoundPanelBinding, SelectorsShowTheSoundsValues)
{
    setPlain (1, "outputBus", 7.0f);
    setPlain (1, "chokeGroup", 2.0f);
    setPlain (1, "oscWaveform", 2.6f);
    panel->setSoundIndex (1);
    EXPECT_EQ (panel->outputSelector->selectedBus, 7);
    EXPECT_TRUE (panel->chokeSelector->buttons[2]->getToggleState());
    EXPECT_FALSE (panel->chokeSelector->buttons[0]->getToggleState());
    // 2.6 is taken as the whole waveform 3, and combo box ids start at 1 because 0 stands for no
    // selection, which gives 4.
    EXPECT_EQ (panel->waveformBox->getSelectedId(), 4);

    // Their handlers write the parameters in normal mode.
    panel->outputSelector->onChange (11);
    EXPECT_EQ (plain (1, "outputBus"), 11.0f);
    panel->chokeSelector->onChange (0);
    EXPECT_EQ (plain (1, "chokeGroup"), 0.0f);
}

TEST_F (SoundPanelBinding, BypassSwitchesFollowTheirParameters)
{
    setPlain (4, "metalCombBypass", 1.0f);
    setPlain (4, "metalDispBypass", 0.0f);
    panel->setSoundIndex (4);
    // A switch that is on means bypassed, so its state equals the parameter without inversion.
    EXPECT_TRUE (panel->combBypassSwitch.getToggleState());
    EXPECT_FALSE (panel->dispersionBypassSwitch.getToggleState());

    panel->dispersionBypassSwitch.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (plain (4, "metalDispBypass"), 1.0f);
}

// Puts the three recording hooks on the panel and notes what they receive. The start hook's return
// value decides where the drag goes: true sends the values to onRecordingValue, false lets the
// drag change the parameter as usual.
class Recording : public SoundPanelBinding
{
protected:
    Recording()
    {
        panel->onRecordingStart = [this] (int sound, const juce::String& id, juce::RangedAudioParameter& p)
        {
            starts.push_back (id);
            startSound = sound;
            startParameter = &p;
            // Read at the start of a drag, so a test can still refuse after the constructor has
            // run.
            return acceptRecording;
        };
        panel->onRecordingValue = [this] (float value) { values.push_back (value); };
        panel->onRecordingEnd = [this] { ++ends; };
        // Lays out the controls, as dragKnob takes its positions from a knob's size.
        panel->resized();
    }

    bool acceptRecording = true;
    std::vector<juce::String> starts;
    int startSound = -1;
    juce::RangedAudioParameter* startParameter = nullptr;
    std::vector<float> values;
    // A counter and not a flag, so that a recording ended twice is noticed.
    int ends = 0;
};

TEST_F (Recording, ADragRecordsWithoutTouchingParameterOrLocks)
{
    setPlain (0, "filterCutoff", 1000.0f);
    panel->setSoundIndex (0);
    // Called after the parameter and the sound are set, so the changes counted below can come from
    // the drag alone.
    listen();
    auto& cutoff = slider ("filterCutoff");
    const int changesBefore = notices.parameterChanges;

    dragKnob (cutoff, { 10.0f, 20.0f, 20.0f, 30.0f });

    EXPECT_EQ (starts, (std::vector<juce::String> { "filterCutoff" }));
    EXPECT_EQ (startSound, 0);
    EXPECT_EQ (startParameter, &parameter (0, "filterCutoff"));
    EXPECT_EQ (ends, 1);
    // Three distinct positions, three values: the repeated position reports nothing.
    ASSERT_EQ (values.size(), 3u);
    EXPECT_LT (values[0], values[1]);
    EXPECT_LT (values[1], values[2]);

    // Whole hertz only, as the parameter's interval is 1.
    auto& p = parameter (0, "filterCutoff");
    for (auto value : values)
    {
        const auto hertz = p.convertFrom0to1 (value);
        // Recorded values are normalised floats, and converting them back to hertz adds a small
        // rounding error, hence the tolerance.
        EXPECT_NEAR (hertz, std::round (hertz), 0.05f);
    }

    EXPECT_EQ (notices.parameterChanges, changesBefore);
    EXPECT_NEAR (plain (0, "filterCutoff"), 1000.0f, 0.5f);
    // After the release the knob returns to the parameter's value, since the drag has changed
    // nothing but the recording.
    EXPECT_NEAR (cutoff.getValue(), 1000.0, 0.5);
    EXPECT_FALSE (anyLock());
}

TEST_F (Recording, ARefusedRecordingDragMovesTheParameter)
{
    acceptRecording = false;
    setPlain (0, "filterCutoff", 1000.0f);
    panel->setSoundIndex (0);
    dragKnob (slider ("filterCutoff"), { 30.0f });
    // The hook is asked once. After its refusal neither values nor an end are reported, and the
    // drag works like any other.
    EXPECT_EQ (starts.size(), 1u);
    EXPECT_TRUE (values.empty());
    EXPECT_EQ (ends, 0);
    EXPECT_GT (plain (0, "filterCutoff"), 1000.0f);
}

TEST_F (Recording, KnobsThatAreNoTargetNeverRecord)
{
    panel->setSoundIndex (0);
    dragKnob (*panel->combLevelSliders[0], { 30.0f });
    EXPECT_TRUE (starts.empty());
    EXPECT_TRUE (values.empty());
}

TEST_F (Recording, LockModeNeverRecords)
{
    enterLockMode (0, 0, 0, 0);
    dragKnob (slider ("filterCutoff"), { 30.0f });
    // The start hook is not even asked, so a lock edit cannot turn into a recording.
    EXPECT_TRUE (starts.empty());
}

TEST_F (Recording, BankLevelsRecordTheirGain)
{
    panel->setSoundIndex (0);
    setPlain (0, "metalBankLevel1", 0.5f);
    auto& level = *panel->bankLevelSliders[0];
    // A fixed width makes the 40 pixel drag a clear change of value, whatever the layout gave the
    // slider.
    level.setSize (200, 20);
    const juce::Point<float> start (100.0f, 10.0f);
    level.mouseDown (mouseAt (level, start));
    const auto now = juce::Time::getCurrentTime();
    level.mouseDrag (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), start.translated (-40.0f, 0.0f),
                                       juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &level, &level, now, start, now, 1, true));
    // The press on the track already moves the value, and the drag moves it again.
    ASSERT_FALSE (values.empty());
    auto& p = parameter (0, "metalBankLevel1");
    const auto recordedGain = p.convertFrom0to1 (values.back());
    // What is recorded is the gain and not the decibel value: -20 dB would give 0.1, snapped to
    // the parameter's interval. The level is read before the release, because the slider then goes
    // back to the parameter.
    EXPECT_FLOAT_EQ (recordedGain, p.getNormalisableRange().snapToLegalValue (std::pow (10.0f, (float) level.getValue() / 20.0f)));

    level.mouseUp (mouseAt (level, start.translated (-40.0f, 0.0f)));
    EXPECT_EQ (ends, 1);
    // Back at the stored gain of 0.5, which is -6.02 dB.
    EXPECT_NEAR (level.getValue(), -6.0, 0.05);
}

TEST_F (Recording, ABindingPassEndsARecordingOnce)
{
    panel->setSoundIndex (0);
    auto& cutoff = slider ("filterCutoff");
    const juce::Point<float> centre (cutoff.getWidth() / 2.0f, cutoff.getHeight() / 2.0f);
    cutoff.mouseDown (mouseAt (cutoff, centre));
    ASSERT_EQ (starts.size(), 1u);

    // The button is still down, and the index is the same. The binding pass must end the recording
    // all the same, since it rebuilds what the drag depends on.
    panel->setSoundIndex (0);
    EXPECT_EQ (ends, 1);
    panel->setSoundIndex (0);
    EXPECT_EQ (ends, 1);

    // The late release finds no recording in progress and must not report a second end.
    cutoff.mouseUp (mouseAt (cutoff, centre));
    EXPECT_EQ (ends, 1);
}
} // namespace
