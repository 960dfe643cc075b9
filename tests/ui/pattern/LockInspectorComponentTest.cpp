/*
 * Exercises the panel that lists and edits the parameter locks of one sequencer step, by default
 * pattern 1, lane 3, step 5. showStep() picks the step and builds one row per locked parameter;
 * typed values, mode switches and removals go from a row to the processor's lock arrays, and
 * refresh() brings the rows in line with what is stored there. Menus and questions end in
 * callbacks that may come after the step has changed, so those and the rows act only while their
 * own step is still shown.
 */
#include "ui/pattern/LockInspectorComponent.h"

#include "processor/HostParameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Lock = KlavorinV2AudioProcessor::SequencerLockParameter;

// The number doubles as the position in the processor's lock value arrays, which is why the tests
// can write 18 for filterCutoff.
int index (Lock parameter) { return static_cast<int> (parameter); }

class LockInspectorTest : public ::testing::Test
{
protected:
    LockInspectorTest()
    {
        for (int pad = 0; pad < 12; ++pad)
        {
            processor.midiMapping[(size_t) pad] = pad;
            // The locks of four patterns with 48 steps each are cleared, so that none present
            // after construction can show up as a row.
            for (int p = 0; p < 4; ++p)
                for (int s = 0; s < 48; ++s)
                    processor.clearSequencerLocks (p, pad, s);
        }
        processor.sounds[3].name = "Clap";
        inspector = std::make_unique<LockInspectorComponent> (processor);
        inspector->setSize (320, 300);
        inspector->onLocksChanged = [this] { ++locksChanged; };
        processor.presetManager.sequenceDirty = false;
    }

    // A lock written as the sound panel writes it.
    void lock (Lock parameter, float value, bool relative = false, int pattern = 1, int lane = 3, int step = 5)
    {
        // Writes past the inspector, which shows the lock only after showStep() or refresh(), and
        // leaves sequenceDirty as it is.
        processor.setSequencerLock (pattern, lane, step, index (parameter), value, relative);
    }

    juce::RangedAudioParameter& host (const char* id, int sound = 3)
    {
        return *processor.apvts.getParameter (HostParameters::idPrefix (sound) + id);
    }

    SequencerState::SequencerLockSnapshot locks() const { return processor.getSequencerLockSnapshot (1, 3, 5); }

    // The inspector owns the row, so the pointer is good only until the rows are rebuilt. Null
    // means the parameter has no row; type() does not check for that, so its lock must be shown
    // first.
    LockInspectorComponent::Row* row (Lock parameter)
    {
        for (auto& r : inspector->rows)
            if (r->parameter == parameter)
                return r.get();
        return nullptr;
    }

    void type (Lock parameter, const juce::String& text)
    {
        row (parameter)->valueLabel.setText (text, juce::sendNotificationSync);
    }

    void add (Lock parameter)
    {
        // Menu ids are the lock index plus one, as 0 is what a dismissed menu returns.
        LockInspectorComponent::addLockChosen (inspector.get(), 1, 3, 5, index (parameter) + 1);
    }

    KlavorinV2AudioProcessor processor;
    std::unique_ptr<LockInspectorComponent> inspector;
    int locksChanged = 0;
};
} // namespace

TEST_F (LockInspectorTest, WithoutAStepOnlyTheFrameAndTheHintShow)
{
    EXPECT_TRUE (inspector->rows.empty());
    for (auto* c : std::initializer_list<juce::Component*> { &inspector->defaultAbsoluteButton, &inspector->defaultRelativeButton,
                                                           &inspector->addLockButton, &inspector->optionsButton, &inspector->statusLabel })
        EXPECT_FALSE (c->isVisible()) << c->getComponentID();
    EXPECT_EQ (inspector->rowViewport.getY(), 55);

    juce::Image image (juce::Image::ARGB, 320, 300, true);
    {
        juce::Graphics g (image);
        inspector->paint (g);
    }
    EXPECT_GT (image.getPixelAt (160, 150).getAlpha(), 0);
}

TEST_F (LockInspectorTest, AStepWithoutLocksHasACountOfZeroAndNothingToClear)
{
    inspector->showStep (1, 3, 5);
    // Steps count from 0 inside and from 1 in the title, so step 5 reads 6.
    EXPECT_EQ (inspector->statusLabel.getText(), "Clap  /  6  /  0 locks");
    EXPECT_EQ (inspector->statusLabel.getTooltip(), inspector->statusLabel.getText());
    EXPECT_TRUE (inspector->statusLabel.isVisible());
    EXPECT_TRUE (inspector->addLockButton.isEnabled());

    bool asked = false;
    inspector->confirmClearLocks = [&asked] (std::function<void (bool)>) { asked = true; };
    inspector->requestClearAll();
    EXPECT_FALSE (asked);
}

TEST_F (LockInspectorTest, TheTitleSaysPadForALaneWithoutASound)
{
    // 40 is beyond the twelve sounds, so the lane has no name to show and no parameters to offer.
    processor.midiMapping[3] = 40;
    inspector->showStep (1, 3, 5);
    EXPECT_TRUE (inspector->statusLabel.getText().startsWith ("Pad  /  "));
    EXPECT_EQ (inspector->buildAddLockMenu().getNumItems(), 0);
}

TEST_F (LockInspectorTest, RowsFollowTheLockedParametersInOrder)
{
    lock (Lock::metalCombLevel2, 0.3f);
    lock (Lock::filterCutoff, 500.0f);
    lock (Lock::sourceMix, 0.2f);
    inspector->showStep (1, 3, 5);

    ASSERT_EQ (inspector->rows.size(), 3u);
    EXPECT_EQ (inspector->rows[0]->parameter, Lock::sourceMix);
    EXPECT_EQ (inspector->rows[1]->parameter, Lock::filterCutoff);
    EXPECT_EQ (inspector->rows[2]->parameter, Lock::metalCombLevel2);
    EXPECT_EQ (inspector->rows[2]->getComponentID(), "lock-row-" + juce::String (index (Lock::metalCombLevel2)));
    EXPECT_EQ (inspector->rows[1]->valueLabel.getComponentID(), "lock-value-18");
    EXPECT_EQ (inspector->rows[1]->modeButton.getComponentID(), "lock-mode-18");
    EXPECT_EQ (inspector->rows[1]->removeButton.getComponentID(), "lock-remove-18");
    EXPECT_EQ (inspector->statusLabel.getText(), "Clap  /  6  /  3 locks");
    // Rows are 25 high and 26 apart: the third starts at 2 * 26 = 52 and three of them fill 78.
    EXPECT_EQ (inspector->rows[2]->getBounds().getY(), 52);
    EXPECT_EQ (inspector->rows[2]->getHeight(), 25);
    EXPECT_EQ (inspector->rowContainer.getHeight(), 78);

    // A lock written elsewhere shows at the next timer pass, which rebuilds.
    lock (Lock::pan, 0.5f);
    inspector->refresh();
    EXPECT_EQ (inspector->rows.size(), 4u);
}

TEST_F (LockInspectorTest, LayoutPutsTheTitleOnTheButtonLineWhenThereIsRoom)
{
    inspector->showStep (1, 3, 5);
    // Placed from the right edge at 320 - 10 = 310 with gaps of 2, but the two mode buttons touch:
    // 202 + 26 = 228. The title ends at 198, 4 short of them.
    EXPECT_EQ (inspector->optionsButton.getBounds(), juce::Rectangle<int> (284, 3, 26, 24));
    EXPECT_EQ (inspector->addLockButton.getBounds(), juce::Rectangle<int> (256, 3, 26, 24));
    EXPECT_EQ (inspector->defaultRelativeButton.getBounds(), juce::Rectangle<int> (228, 3, 26, 24));
    EXPECT_EQ (inspector->defaultAbsoluteButton.getBounds(), juce::Rectangle<int> (202, 3, 26, 24));
    EXPECT_EQ (inspector->statusLabel.getBounds(), juce::Rectangle<int> (80, 3, 118, 24));
    EXPECT_EQ (inspector->rowViewport.getBounds(), juce::Rectangle<int> (10, 29, 300, 263));

    // At 200 pixels the title no longer fits beside the buttons and gets its own line at 29, which
    // pushes the rows down from 29 to 55.
    inspector->setSize (200, 80);
    EXPECT_EQ (inspector->statusLabel.getBounds(), juce::Rectangle<int> (10, 29, 180, 24));
    EXPECT_EQ (inspector->rowViewport.getBounds(), juce::Rectangle<int> (10, 55, 180, 17));
}

TEST_F (LockInspectorTest, TheAddMenuOffersLockableHostParametersAndGreysLockedOnes)
{
    lock (Lock::oscDecay, 0.2f);
    inspector->showStep (1, 3, 5);
    const auto menu = inspector->buildAddLockMenu();

    std::vector<int> ids;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        ids.push_back (item.itemID);
        EXPECT_EQ (item.isEnabled, item.itemID != index (Lock::oscDecay) + 1) << item.text;
        EXPECT_FALSE (item.isTicked);
        EXPECT_EQ (item.text, juce::String (KlavorinV2AudioProcessor::sequencerLockParameterName (static_cast<Lock> (item.itemID - 1))));
    }
    EXPECT_TRUE (std::is_sorted (ids.begin(), ids.end()));
    EXPECT_EQ (std::count (ids.begin(), ids.end(), index (Lock::noiseFilterEnv) + 1), 0);
    EXPECT_EQ (ids.size(), 103u);
}

TEST_F (LockInspectorTest, NewLocksDoNotChangeTheSound)
{
    inspector->showStep (1, 3, 5);
    host ("filterCutoff").setValueNotifyingHost (host ("filterCutoff").convertTo0to1 (1234.0f));
    add (Lock::filterCutoff);
    EXPECT_TRUE (locks().isLocked (index (Lock::filterCutoff)));
    EXPECT_FALSE (locks().isRelative (index (Lock::filterCutoff)));
    // A new absolute lock takes the sound's present value, so the step sounds as before. The
    // processor is asked for it because 1234 may shift a little on its way through the normalised
    // range.
    EXPECT_NEAR (locks().values[18], processor.getAutomationUnderlyingValue (3, "filterCutoff"), 1e-3);
    EXPECT_TRUE (processor.presetManager.sequenceDirty.load());
    EXPECT_EQ (inspector->rows.size(), 1u);
    EXPECT_EQ (locksChanged, 1);

    inspector->setDefaultRelative (true);
    EXPECT_TRUE (inspector->defaultRelativeButton.getToggleState());
    EXPECT_FALSE (inspector->defaultAbsoluteButton.getToggleState());
    add (Lock::noiseDecay);
    add (Lock::eqFreq);
    EXPECT_TRUE (locks().isRelative (index (Lock::noiseDecay)));
    // A new relative lock starts at the amount that changes nothing, which depends on the
    // parameter: 1 for noiseDecay, 0 for eqFreq.
    EXPECT_FLOAT_EQ (locks().values[(size_t) index (Lock::noiseDecay)], 1.0f);
    EXPECT_FLOAT_EQ (locks().values[(size_t) index (Lock::eqFreq)], 0.0f);

    // Already locked, or asked for another step: nothing happens.
    processor.sequencerLockValues[1][3][5][18] = 99.0f;
    // 99 was planted in the array; it survives, so adding a lock twice does not reset its value.
    add (Lock::filterCutoff);
    EXPECT_FLOAT_EQ (locks().values[18], 99.0f);
    // Refused in turn: a result for a step that is not shown, a panel that no longer exists, and a
    // dismissed menu.
    LockInspectorComponent::addLockChosen (inspector.get(), 1, 3, 6, index (Lock::pan) + 1);
    LockInspectorComponent::addLockChosen (nullptr, 1, 3, 5, index (Lock::pan) + 1);
    LockInspectorComponent::addLockChosen (inspector.get(), 1, 3, 5, 0);
    EXPECT_FALSE (locks().isLocked (index (Lock::pan)));
}

TEST_F (LockInspectorTest, DefaultModeButtonsReportTheChoice)
{
    std::vector<bool> reported;
    inspector->onDefaultModeChanged = [&reported] (bool relative) { reported.push_back (relative); };
    inspector->showStep (0, 0, 0);
    inspector->defaultRelativeButton.onClick();
    inspector->defaultRelativeButton.onClick();
    inspector->defaultAbsoluteButton.onClick();
    EXPECT_EQ (reported, (std::vector<bool> { true, true, false }));
    EXPECT_FALSE (inspector->defaultRelative);
    EXPECT_TRUE (inspector->defaultAbsoluteButton.getToggleState());
}

TEST_F (LockInspectorTest, TypedBankLevelsAreDecibels)
{
    lock (Lock::metalBankLevel2, 0.8f);
    inspector->showStep (1, 3, 5);

    for (const auto* text : { "-80", "off", "OFF" })
    {
        // Put back each time, so that each text has to bring the level to 0 by itself.
        processor.sequencerLockValues[1][3][5][44] = 0.8f;
        type (Lock::metalBankLevel2, text);
        EXPECT_FLOAT_EQ (locks().values[44], 0.0f) << text;
    }
    EXPECT_EQ (row (Lock::metalBankLevel2)->valueText(), "Off");

    type (Lock::metalBankLevel2, "-6");
    // -6 dB is 10 ^ (-6 / 20) = 0.501 as a linear level, which is what the lock stores.
    EXPECT_NEAR (locks().values[44], 0.501f, 1e-4);
    EXPECT_TRUE (processor.presetManager.sequenceDirty.load());
}

TEST_F (LockInspectorTest, TypedPitchesTakeNoteNames)
{
    lock (Lock::oscPitch, 60.0f);
    inspector->showStep (1, 3, 5);
    EXPECT_EQ (row (Lock::oscPitch)->valueText(), "C3");
    // C3 is 60 here, so C2 is 48 and D#2 is 48 + 3 = 51.
    type (Lock::oscPitch, "D#2");
    EXPECT_FLOAT_EQ (locks().values[1], 51.0f);
    EXPECT_EQ (row (Lock::oscPitch)->valueText(), "D#2");
}

TEST_F (LockInspectorTest, AbsoluteValuesClampToTheRangeAndRelativeOnesDoNot)
{
    lock (Lock::filterCutoff, 500.0f);
    lock (Lock::eqFreq, 0.0f, true);
    lock (Lock::masterVol, 0.1f, true);
    inspector->showStep (1, 3, 5);

    // 99 kHz is read as 99000 and limited to 20000; NaN is no value at all and leaves the lock
    // alone.
    type (Lock::filterCutoff, "99 kHz");
    EXPECT_FLOAT_EQ (locks().values[18], 20000.0f);
    type (Lock::filterCutoff, "nan");
    EXPECT_FLOAT_EQ (locks().values[18], 20000.0f);

    // A relative amount is not a frequency, so the parameter's range does not apply and 40 is
    // kept.
    type (Lock::eqFreq, "+40");
    EXPECT_FLOAT_EQ (locks().values[22], 40.0f);

    // The count is taken first, because a refused text must neither write the lock nor call
    // onLocksChanged.
    const auto changes = locksChanged;
    type (Lock::masterVol, "3 dB");  // a decibel text is no linear amount
    EXPECT_FLOAT_EQ (locks().values[25], 0.1f);
    EXPECT_EQ (locksChanged, changes);
}

TEST_F (LockInspectorTest, ToggleTheModeTwiceReturnsTheValue)
{
    host ("filterCutoff").setValueNotifyingHost (host ("filterCutoff").convertTo0to1 (1000.0f));
    const auto base = processor.getAutomationUnderlyingValue (3, "filterCutoff");
    lock (Lock::filterCutoff, 2000.0f);
    inspector->showStep (1, 3, 5);

    row (Lock::filterCutoff)->toggleMode();
    EXPECT_TRUE (locks().isRelative (18));
    // The relative form of the cutoff is in octaves above the knob: with the knob near 1000, 2000
    // becomes log2(2) = 1. Switching back multiplies the knob's value by 2 to that power and gives
    // 2000 again.
    EXPECT_NEAR (locks().values[18], std::log2 (2000.0f / base), 1e-4);
    EXPECT_TRUE (locks().isLocked (18));

    juce::Image image (juce::Image::ARGB, 300, 25, true);
    juce::Graphics g (image);
    row (Lock::filterCutoff)->paint (g);
    EXPECT_EQ (row (Lock::filterCutoff)->modeButton.getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")));

    row (Lock::filterCutoff)->toggleMode();
    EXPECT_FALSE (locks().isRelative (18));
    EXPECT_NEAR (locks().values[18], 2000.0f, 1.0f);
}

TEST_F (LockInspectorTest, RemovingKeepsTheValueAndTheRowGoesAtTheNextRefresh)
{
    lock (Lock::pan, -0.25f, true);
    inspector->showStep (1, 3, 5);
    row (Lock::pan)->removeLock();
    EXPECT_FALSE (locks().isLocked (index (Lock::pan)));
    EXPECT_FALSE (processor.getSequencerLockSnapshot (1, 3, 5).isRelative (index (Lock::pan)));
    EXPECT_FLOAT_EQ (processor.sequencerLockValues[1][3][5][26].load(), -0.25f);
    // Only the flags are cleared and the stored value stays. The row is still there too: it is not
    // destroyed inside its own removeLock() call but at the next refresh.
    EXPECT_EQ (inspector->rows.size(), 1u);
    inspector->refresh();
    EXPECT_TRUE (inspector->rows.empty());
}

TEST_F (LockInspectorTest, RowsOfAStepNoLongerShownDoNothing)
{
    lock (Lock::pan, 0.5f);
    inspector->showStep (1, 3, 5);
    auto* stale = row (Lock::pan);
    // Keep the row alive while another step is shown: the inspector's own rebuild would
    // destroy it, so take it out of the list first.
    std::unique_ptr<LockInspectorComponent::Row> held;
    for (auto& r : inspector->rows)
        if (r.get() == stale)
            held = std::move (r);
    // The move left a null entry in the list, so the list is emptied before the inspector goes on
    // to use it.
    inspector->rows.clear();
    inspector->showStep (1, 3, 6);

    EXPECT_EQ (held->audioParameter(), nullptr);
    // The inspector now shows step 6 while the row belongs to step 5, so none of these calls may
    // write the lock or mark the sequence dirty.
    held->removeLock();
    held->toggleMode();
    held->valueLabel.setText ("0.1", juce::sendNotificationSync);
    EXPECT_TRUE (locks().isLocked (index (Lock::pan)));
    EXPECT_FLOAT_EQ (locks().values[26], 0.5f);
    EXPECT_FALSE (processor.presetManager.sequenceDirty.load());
}

TEST_F (LockInspectorTest, ClearAllAsksAndClearsOnlyTheSameStep)
{
    lock (Lock::pan, 0.5f);
    lock (Lock::metalCombFrequency4, 400.0f);
    inspector->showStep (1, 3, 5);

    // The callbacks are kept instead of answered at once, so the step can change between a
    // question and its answer.
    std::function<void (bool)> pendingMenu, pendingConfirm;
    inspector->showOptionsMenu = [&pendingMenu] (std::function<void (bool)> answer) { pendingMenu = std::move (answer); };
    inspector->confirmClearLocks = [&pendingConfirm] (std::function<void (bool)> answer) { pendingConfirm = std::move (answer); };

    inspector->optionsClicked();
    ASSERT_TRUE ((bool) pendingMenu);
    pendingMenu (true);
    ASSERT_TRUE ((bool) pendingConfirm);

    pendingConfirm (false);
    EXPECT_TRUE (locks().hasLocks());

    // A step change while the question is open drops the answer.
    inspector->requestClearAll();
    inspector->showStep (1, 3, 6);
    pendingConfirm (true);
    EXPECT_TRUE (locks().hasLocks());

    inspector->showStep (1, 3, 5);
    inspector->requestClearAll();
    pendingConfirm (true);
    EXPECT_FALSE (locks().hasLocks());
    // Clearing keeps the stored values, as removing a single lock does.
    EXPECT_FLOAT_EQ (processor.sequencerLockValues[1][3][5][26].load(), 0.5f);
    EXPECT_TRUE (inspector->rows.empty());
    EXPECT_TRUE (processor.presetManager.sequenceDirty.load());
}
