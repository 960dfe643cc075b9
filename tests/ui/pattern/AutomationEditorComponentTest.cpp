/*
 * Drives the automation lane editor against a processor and checks both sides: what the controls
 * show and what reaches the processor's lane store. Edits made through the editor are published to
 * that store; changes made straight on the processor show in the editor once a test calls
 * timerCallback() by hand. Each test starts with no lanes, a stopped 4/4 transport and pad n
 * playing sound n. The tests reach into the editor's members and call its handlers themselves, so
 * the order of calls within a test matters.
 */
#include "ui/pattern/AutomationEditorComponent.h"
#include "ui/look/KlavorinTheme.h"

#include <gtest/gtest.h>

namespace
{
// Counts the notices that report changed non-parameter state, which is how an added lane or a new
// humanize amount reaches the host. Parameter changes leave the count alone.
struct HostNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }
    int count = 0;
};

class AutomationEditorTest : public ::testing::Test
{
protected:
    AutomationEditorTest()
    {
        processor.setAutomationLanes ({});
        processor.transportQuarterNotesPerBar = 4.0;
        processor.transportPpq = 0.0;
        processor.transportPlaying = false;
        for (int pad = 0; pad < 12; ++pad)
        {
            processor.midiMapping[(size_t) pad] = pad;
            processor.humanizeVelocity[(size_t) pad] = 0;
            processor.humanizeTiming[(size_t) pad] = 0;
        }
        processor.sounds[2].name = "Snare";

        editor = std::make_unique<AutomationEditorComponent> (processor);
        editor->setSize (400, 300);
        // Listening and clearing the dirty flag come after the editor is built, so nothing done
        // during setup counts towards what a test observes.
        processor.addListener (&notices);
        processor.presetManager.sequenceDirty = false;
    }

    // The listener is detached while the processor still exists. Members die in reverse order, so
    // without this notices would be gone before the processor that points to it.
    ~AutomationEditorTest() override { processor.removeListener (&notices); }

    std::vector<DSP::AutomationLane> published() const { return processor.automationStore.copyCurrentLanes(); }

    // Synchronous notification runs the field's handler before setText returns, so the published
    // length can be checked on the next line.
    void typeLength (const juce::String& text) { editor->lengthField.setText (text, juce::sendNotificationSync); }

    KlavorinV2AudioProcessor processor;
    std::unique_ptr<AutomationEditorComponent> editor;
    HostNotices notices;
};
} // namespace

TEST_F (AutomationEditorTest, CompactNumbers)
{
    EXPECT_EQ (AutomationEditorComponent::formatCompactNumber (1.0), "1");
    EXPECT_EQ (AutomationEditorComponent::formatCompactNumber (0.25), "0.25");
    // 1/1024 needs ten decimals and must come out in full, while whole numbers such as 1024 lose
    // the decimal point.
    EXPECT_EQ (AutomationEditorComponent::formatCompactNumber (0.0009765625), "0.0009765625");
    EXPECT_EQ (AutomationEditorComponent::formatCompactNumber (1024.0), "1024");
    EXPECT_EQ (AutomationEditorComponent::formatCompactNumber (-2.5), "-2.5");
}

TEST_F (AutomationEditorTest, WithoutLanesTheListAndTheLaneControlsAreHidden)
{
    EXPECT_FALSE (editor->laneList.isVisible());
    EXPECT_EQ (editor->selectedLaneId, 0u);
    for (auto* c : std::initializer_list<juce::Component*> { &editor->removeButton, &editor->enabledButton, &editor->targetBox,
                                                           &editor->loopBox, &editor->lengthField, editor->curve.get() })
        EXPECT_FALSE (c->isVisible()) << c->getComponentID();
    EXPECT_TRUE (editor->addLaneButton.isVisible());
    EXPECT_TRUE (editor->recordButton.isVisible());
    EXPECT_EQ (editor->lastRevision, processor.automationStore.revision.load());

    EXPECT_EQ (editor->laneList.getComponentID(), "automation-list");
    EXPECT_EQ (editor->recordButton.getComponentID(), "automation-record");
    EXPECT_EQ (editor->curve->getComponentID(), "automation-curve");
    EXPECT_EQ (editor->targetBox.getNumItems(), 85);
    EXPECT_EQ (editor->targetBox.getItemText (0), "Osc / Noise Mix");
    EXPECT_EQ (editor->targetBox.getTextWhenNothingSelected(), "Select parameter...");
    EXPECT_EQ (editor->loopBox.getItemText (2), "Ping-pong");
    EXPECT_EQ (editor->lengthUnitBox.getSelectedId(), 1);

    // Painted with record off and then on. No pixels are compared; the calls only have to
    // complete.
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    juce::Graphics g (image);
    editor->paint (g);
    editor->recordButton.setToggleState (true, juce::dontSendNotification);
    editor->paint (g);
}

TEST_F (AutomationEditorTest, AddLaneAppendsADefaultLaneAndSelectsIt)
{
    editor->addLane (2, "notATarget");
    EXPECT_TRUE (published().empty());
    EXPECT_FALSE (processor.presetManager.sequenceDirty.load());

    // Sound 14 is past the last of the twelve sounds and is brought down to 11.
    editor->addLane (14, "filterCutoff");
    const auto lanes = published();
    ASSERT_EQ (lanes.size(), 1u);
    const auto& lane = lanes.front();
    EXPECT_EQ (lane.sound, 11);
    EXPECT_EQ (lane.parameter, "filterCutoff");
    EXPECT_EQ (lane.targetIndex, DSP::findAutomationTarget ("filterCutoff"));
    EXPECT_TRUE (lane.enabled);
    EXPECT_DOUBLE_EQ (lane.bars, 1.0);
    ASSERT_EQ (lane.points.size(), 2u);
    // The second default point sits at the end of the cycle, at 0.5, the value that leaves the
    // parameter where it is.
    EXPECT_DOUBLE_EQ (lane.points[1].position, 1.0);
    EXPECT_FLOAT_EQ (lane.points[1].value, 0.5f);

    EXPECT_EQ (editor->selectedLaneId, lane.id);
    EXPECT_TRUE (editor->laneList.isVisible());
    EXPECT_TRUE (editor->curve->isVisible());
    EXPECT_EQ (editor->targetBox.getText(), "Filter Cutoff");
    EXPECT_EQ (editor->lengthField.getText(), "1");
    EXPECT_TRUE (processor.presetManager.sequenceDirty.load());
    EXPECT_EQ (notices.count, 1);

    // Result 0 is a menu dismissed without a choice, and a null editor is one deleted while its
    // menu was open. Neither may add a lane.
    AutomationEditorComponent::addLaneChosen (editor.get(), 3, 0);
    AutomationEditorComponent::addLaneChosen (nullptr, 3, 5);
    EXPECT_EQ (published().size(), 1u);
    AutomationEditorComponent::addLaneChosen (editor.get(), 3, 2);
    EXPECT_EQ (published().back().parameter, "oscPitch");
}

TEST_F (AutomationEditorTest, RemovingTheSelectedLaneSelectsTheFirstRemaining)
{
    editor->addLane (0, "oscPitch");
    const auto first = editor->selectedLaneId;
    editor->addLane (0, "pan");
    editor->addLane (0, "eqGain");
    ASSERT_EQ (editor->lanes.size(), 3u);

    // The lane added last is selected. Once it is gone the selection goes to row 0, not to the
    // neighbouring row 1.
    editor->removeSelectedLane();
    EXPECT_EQ (published().size(), 2u);
    EXPECT_EQ (editor->selectedLaneId, first);
    EXPECT_EQ (editor->laneList.getSelectedRow(), 0);

    editor->removeSelectedLane();
    editor->removeSelectedLane();
    EXPECT_TRUE (published().empty());
    EXPECT_EQ (editor->selectedLaneId, 0u);
    EXPECT_FALSE (editor->laneList.isVisible());

    // "Remove" republishes even with nothing to remove.
    const auto revision = processor.automationStore.revision.load();
    editor->removeSelectedLane();
    EXPECT_EQ (processor.automationStore.revision.load(), revision + 1);
}

TEST_F (AutomationEditorTest, ControlsEditTheSelectedLane)
{
    editor->addLane (1, "oscPitch");

    editor->enabledButton.setToggleState (false, juce::dontSendNotification);
    editor->enabledButton.onClick();
    EXPECT_FALSE (published().front().enabled);

    // Combo box ids start at 1 because JUCE keeps 0 for nothing selected. For the same reason the
    // target box below uses the target's index plus one.
    editor->loopBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (published().front().loop, DSP::AutomationLane::LoopMode::pingPong);
    editor->interpolationBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (published().front().interpolation, DSP::AutomationLane::Interpolation::hold);
    editor->targetBox.setSelectedId (DSP::findAutomationTarget ("pan") + 1, juce::sendNotificationSync);
    EXPECT_EQ (published().front().parameter, "pan");
    EXPECT_EQ (editor->targetBox.getText(), "Pan");

    // A lane whose parameter is no target shows the placeholder text.
    auto lanes = published();
    lanes.front().parameter = "gone";
    processor.setAutomationLanes (lanes);
    editor->timerCallback();
    EXPECT_EQ (editor->targetBox.getSelectedId(), 0);
}

TEST_F (AutomationEditorTest, LengthEntriesInBarsAndBeats)
{
    editor->addLane (1, "oscPitch");

    editor->lengthUnitBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (editor->lengthInBeats);
    // One bar of four quarters reads as 4 beats. Typing 2 then stores 2 / 4 = 0.5 bars, since the
    // lane keeps its length in bars whichever unit is shown.
    EXPECT_EQ (editor->lengthField.getText(), "4");
    typeLength ("2");
    EXPECT_DOUBLE_EQ (published().front().bars, 0.5);

    editor->lengthUnitBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (editor->lengthField.getText(), "0.5");
    // Zero, a length that is too long, text that is no plain number, an overflowing exponent and a
    // NaN are all refused: the lane keeps 0.5 bars and the field goes back to showing it.
    for (const auto* text : { "0", "2000", "abc", "3x", "", "1e999", "nan" })
    {
        typeLength (text);
        EXPECT_DOUBLE_EQ (published().front().bars, 0.5) << text;
        EXPECT_EQ (editor->lengthField.getText(), "0.5") << text;
    }
    typeLength (" 0.0009765625 ");
    EXPECT_DOUBLE_EQ (published().front().bars, 1.0 / 1024.0);
}

TEST_F (AutomationEditorTest, ATimeSignatureChangeUpdatesTheBeatCount)
{
    editor->addLane (1, "oscPitch");
    editor->lengthUnitBox.setSelectedId (2, juce::sendNotificationSync);
    // This pass sees four quarters to the bar, the next one three. The lane stays one bar long, so
    // the shown count goes from 4 to 3.
    editor->timerCallback();
    processor.transportQuarterNotesPerBar = 3.0;
    editor->timerCallback();
    EXPECT_EQ (editor->lengthField.getText(), "3");
}

TEST_F (AutomationEditorTest, TheTimerFollowsPublishesMadeElsewhere)
{
    DSP::AutomationLane lane;
    lane.sound = 2;
    lane.parameter = "pan";
    // Publishing straight through the processor does not touch the editor, whose list stays empty
    // until the timer pass. That pass also selects the new lane, as nothing was selected before.
    processor.setAutomationLanes ({ lane });
    EXPECT_TRUE (editor->lanes.empty());
    editor->timerCallback();
    ASSERT_EQ (editor->lanes.size(), 1u);
    EXPECT_EQ (editor->selectedLaneId, editor->lanes.front().id);
    EXPECT_EQ (editor->getNumRows(), 1);
}

TEST_F (AutomationEditorTest, HumanizeSlidersFollowThePadSlot)
{
    processor.humanizeVelocity[4] = 45;
    processor.humanizeTiming[4] = 15;
    editor->setCurrentSound (4, 4);
    EXPECT_TRUE (editor->velocitySlider.isEnabled());
    EXPECT_EQ (editor->velocitySlider.valueButton.getButtonText(), "Vel 45%");
    EXPECT_EQ (editor->timingSlider.valueButton.getButtonText(), "Time 50%");

    editor->velocitySlider.setValue (60.0, juce::sendNotificationSync);
    EXPECT_EQ (processor.humanizeVelocity[4].load(), 60);
    EXPECT_TRUE (processor.presetManager.sequenceDirty.load());
    EXPECT_EQ (notices.count, 1);
    EXPECT_EQ (editor->velocitySlider.valueButton.getButtonText(), "Vel 60%");

    // A pad slot outside 0..11 is looked up; no pad plays sound 7 here.
    processor.midiMapping[7] = 3;
    // Pad 7 now plays sound 3, so the search fails and the slot becomes -1; the sliders then have
    // no pad to write to.
    editor->setCurrentSound (7, -1);
    EXPECT_EQ (editor->padSlot, -1);
    EXPECT_FALSE (editor->velocitySlider.isEnabled());
    EXPECT_EQ (editor->timingSlider.getValue(), 0.0);
    // A move made while there is no slot must be dropped. No pad is set to 20, so finding it
    // anywhere would mean a stray write.
    editor->timingSlider.setValue (20.0, juce::sendNotificationSync);
    for (const auto& amount : processor.humanizeTiming)
        EXPECT_NE (amount.load(), 20);

    processor.midiMapping[9] = 7;
    editor->setCurrentSound (7, 40);
    EXPECT_EQ (editor->padSlot, 9);
    EXPECT_EQ (editor->currentSound, 7);
}

TEST_F (AutomationEditorTest, BypassedFeaturesAreDimmedButUsable)
{
    processor.humanizeEnabled = false;
    editor->timerCallback();
    // JUCE stores a component's alpha in eight bits, so 0.45 comes back only approximately.
    EXPECT_NEAR (editor->velocitySlider.getAlpha(), 0.45f, 0.01f);
    EXPECT_FLOAT_EQ (editor->recordButton.getAlpha(), 1.0f);
    processor.automationEnabled = false;
    editor->timerCallback();
    EXPECT_NEAR (editor->recordButton.getAlpha(), 0.45f, 0.01f);
    EXPECT_NEAR (editor->curve->getAlpha(), 0.45f, 0.01f);
    EXPECT_TRUE (editor->addLaneButton.isEnabled());
    processor.humanizeEnabled = true;
    processor.automationEnabled = true;
}

TEST_F (AutomationEditorTest, LocateButtonsFollowTheirRows)
{
    editor->addLane (5, "pan");
    editor->addLane (2, "eqGain");

    std::vector<std::pair<int, juce::String>> located;
    editor->onLocate = [&located] (int sound, const juce::String& id) { located.emplace_back (sound, id); };

    // A null existing component asks for a new one, which the caller owns, hence the unique_ptr.
    // Passing that one back in below must return the same object moved to the other row, or its
    // ownership would become unclear.
    std::unique_ptr<juce::Component> row (editor->refreshComponentForRow (1, false, nullptr));
    auto* actions = dynamic_cast<AutomationEditorComponent::LaneActions*> (row.get());
    ASSERT_NE (actions, nullptr);
    EXPECT_EQ (actions->locateButton.getComponentID(), "automation-locate-1");
    EXPECT_EQ (editor->refreshComponentForRow (0, false, row.get()), row.get());
    EXPECT_EQ (actions->locateButton.getComponentID(), "automation-locate-0");

    actions->locate();
    actions->setRow (1);
    actions->locate();
    // There is no row 5, so this locate() reports nothing and the count stays at two.
    actions->setRow (5);
    actions->locate();
    ASSERT_EQ (located.size(), 2u);
    EXPECT_EQ (located[0], std::make_pair (5, juce::String ("pan")));
    EXPECT_EQ (located[1], std::make_pair (2, juce::String ("eqGain")));

    actions->setSize (200, 25);
    // 200 - 24 - 2 = 174 puts the button 2 pixels from the right edge, and 25 - 2 - 2 = 21 is its
    // height.
    EXPECT_EQ (actions->locateButton.getBounds(), juce::Rectangle<int> (174, 2, 24, 21));

    juce::Image image (juce::Image::ARGB, 300, 25, true);
    juce::Graphics g (image);
    editor->paintListBoxItem (0, g, 300, 25, true);
    EXPECT_GT (image.getPixelAt (1, 12).getAlpha(), 0);
    editor->paintListBoxItem (7, g, 300, 25, true);
}

TEST_F (AutomationEditorTest, TheUsersListSelectionPicksTheLane)
{
    editor->addLane (0, "pan");
    editor->addLane (0, "eqGain");
    const auto firstId = editor->lanes.front().id;

    editor->laneList.selectRow (0);
    EXPECT_EQ (editor->selectedLaneId, firstId);
    EXPECT_EQ (editor->scrolledLaneId, firstId);
    EXPECT_EQ (editor->targetBox.getText(), "Pan");

    // Row -1 is an empty selection: the lane id falls back to 0 and the curve is hidden though
    // both lanes still exist.
    editor->selectedRowsChanged (-1);
    EXPECT_EQ (editor->selectedLaneId, 0u);
    EXPECT_FALSE (editor->curve->isVisible());
}

TEST_F (AutomationEditorTest, LayoutRows)
{
    editor->addLane (0, "pan");
    // The top line is laid out from the right edge at 400 - 10 = 390 with gaps of 4: add 318 to
    // 390, remove 242 to 314, record 174 to 238. The two sliders take 10 to 170.
    EXPECT_EQ (editor->addLaneButton.getBounds(), juce::Rectangle<int> (318, 3, 72, 26));
    EXPECT_EQ (editor->removeButton.getBounds(), juce::Rectangle<int> (242, 3, 72, 26));
    EXPECT_EQ (editor->recordButton.getBounds(), juce::Rectangle<int> (174, 3, 64, 26));
    EXPECT_EQ (editor->velocitySlider.getBounds(), juce::Rectangle<int> (10, 3, 78, 26));
    EXPECT_EQ (editor->timingSlider.getBounds(), juce::Rectangle<int> (92, 3, 78, 26));
    EXPECT_EQ (editor->laneList.getBounds(), juce::Rectangle<int> (10, 32, 380, 65));
    EXPECT_EQ (editor->enabledButton.getBounds(), juce::Rectangle<int> (314, 101, 76, 26));
    EXPECT_EQ (editor->targetBox.getBounds(), juce::Rectangle<int> (10, 101, 300, 26));
    EXPECT_EQ (editor->loopBox.getBounds(), juce::Rectangle<int> (10, 127, 84, 26));
    EXPECT_EQ (editor->interpolationBox.getBounds(), juce::Rectangle<int> (98, 127, 82, 26));
    EXPECT_EQ (editor->lengthLabel.getBounds(), juce::Rectangle<int> (184, 127, 40, 26));
    EXPECT_EQ (editor->lengthUnitBox.getBounds(), juce::Rectangle<int> (316, 127, 74, 26));
    EXPECT_EQ (editor->lengthField.getBounds(), juce::Rectangle<int> (226, 128, 88, 24));
    EXPECT_EQ (editor->curve->getBounds(), juce::Rectangle<int> (10, 157, 380, 135));

    // A short panel keeps the list at 48 pixels.
    editor->setSize (400, 150);
    EXPECT_EQ (editor->laneList.getHeight(), 48);

    editor->setSize (10, 5);  // nothing goes negative
    EXPECT_GE (editor->curve->getHeight(), 0);
    EXPECT_GE (editor->lengthField.getWidth(), 0);
}

TEST_F (AutomationEditorTest, DisplayFillFollowsTheLightTheme)
{
    // These statics are shared by all tests in the program, so they are saved here and put back at
    // the end. EXPECT does not leave the test on a failure, so the restoring lines are reached.
    const auto savedDisplay = KlavorinTheme::display;
    const auto savedLight = KlavorinTheme::studioLight;
    KlavorinTheme::display = juce::Colour (0xff101010);
    KlavorinTheme::studioLight = true;
    // A dark display under the light theme gives way to surfaceRaised. The next two cases keep the
    // display colour: a light one under the light theme, and a dark one once that theme is off.
    EXPECT_EQ (AutomationEditorComponent::displayFillColour(), KlavorinTheme::surfaceRaised);
    KlavorinTheme::display = juce::Colour (0xffe0e0e0);
    EXPECT_EQ (AutomationEditorComponent::displayFillColour(), KlavorinTheme::display);
    KlavorinTheme::studioLight = false;
    KlavorinTheme::display = juce::Colour (0xff101010);
    EXPECT_EQ (AutomationEditorComponent::displayFillColour(), KlavorinTheme::display);
    KlavorinTheme::display = savedDisplay;
    KlavorinTheme::studioLight = savedLight;
}
