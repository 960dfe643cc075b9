/*
 * Drives the step grid without a window or a running timer loop: a test presets the processor,
 * calls the grid's mouse, menu or timer methods directly, then reads back the processor, the
 * recorded callbacks or painted pixels. The fixture starts from empty patterns at 1/16 with
 * full-length loops, so a single press or one changed value explains what a test sees. Processor
 * and grid share state in both directions. Presses write into the processor at once, while
 * selectors, button texts and lastGridState follow outside changes only after timerCallback.
 * Painting needs no tick to show changed steps, mutes, solos or play steps.
 */
#include "ui/pattern/SequencerComponent.h"
#include "ui/look/KlavorinTheme.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{
// 480 pixels of steps: 30 per step at 1/16; 30-pixel lanes with 24-pixel content.
constexpr int gridWidth = 272 + 480;
// 400 pixels: 40 are taken off for the parts above and below the lanes, and the remaining 360 give
// twelve lanes of 30. The pixel positions in the tests rest on this height and on gridWidth.
constexpr int gridHeight = 40 + 12 * 30;

// Counts only the notices that report a change outside the parameters, which is how a sequence
// edit reaches the host. Other kinds of change leave the count alone, so a test can expect an
// exact number.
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

class SequencerComponentTest : public ::testing::Test
{
protected:
    // The order matters: the processor is emptied before the grid is built on it, one tick then
    // brings the controls up to date, and only after that is the listener added and the dirty flag
    // cleared. Notices and dirty marks caused by the setup would otherwise be taken for the effect
    // of a test's first action.
    SequencerComponentTest()
    {
        processor.currentPattern = 0;
        processor.sequencerPlaying = false;
        processor.currentSixteenth = 0;
        for (int p = 0; p < SequencerState::numPatterns; ++p)
            for (int lane = 0; lane < 12; ++lane)
            {
                // A stored length of 0 stands for the full length of the lane's division, so at
                // 1/16 the selector shows 16. Presses toggle, so a step left on from the
                // processor's initial state would be switched off by a press that should switch it
                // on.
                processor.sequencerLength[(size_t) p][(size_t) lane] = 0;
                for (int s = 0; s < 48; ++s)
                {
                    processor.sequencerSteps[(size_t) p][(size_t) lane][(size_t) s] = false;
                    processor.sequencerVelocities[(size_t) p][(size_t) lane][(size_t) s] = 1.0f;
                    processor.clearSequencerLocks (p, lane, s);
                }
            }
        for (int lane = 0; lane < 12; ++lane)
        {
            // Resolution 2 is 1/16, which gives the 30-pixel steps that stepCentre assumes by
            // default.
            processor.sequencerResolution[(size_t) lane] = 2;
            processor.sequencerMutes[(size_t) lane] = false;
            processor.sequencerSolos[(size_t) lane] = false;
        }

        grid = std::make_unique<SequencerComponent> (processor);
        grid->setSize (gridWidth, gridHeight);
        // Each report is kept in the order pattern, lane, step; a cleared selection arrives as
        // three times -1.
        grid->onLockStepSelected = [this] (int p, int l, int s) { lockSelections.emplace_back (p, l, s); };
        grid->onLaneSelected = [this] (int lane) { lanesSelected.push_back (lane); };
        grid->timerCallback();

        processor.addListener (&notices);
        processor.presetManager.sequenceDirty = false;
    }

    // The processor holds a pointer to notices, which is destroyed before it because members go in
    // reverse order of declaration. Unregistering here keeps the processor from calling a dead
    // listener while it is torn down.
    ~SequencerComponentTest() override { processor.removeListener (&notices); }

    // Lanes count from the bottom, so the index is turned round: lane 11 starts at 32 and lane 0
    // at 32 + 11 * 30 = 362.
    static int rowTop (int lane) { return 32 + (11 - lane) * 30; }
    // A lane's content is 6 pixels lower than its row, 3 above and 3 below: lane 0's content
    // starts at 365 and ends at 389.
    static int yTop (int lane) { return rowTop (lane) + 3; }
    // Steps start at x 248. Step 5 at 1/16 is centred on 248 + 150 + 15 = 413; other divisions
    // pass their own cell width, such as 10 for 1/32T.
    static int stepCentre (int step, int cell = 30) { return 248 + step * cell + cell / 2; }

    bool hit (int lane, int step, int pattern = 0) const { return processor.sequencerSteps[(size_t) pattern][(size_t) lane][(size_t) step]; }
    float velocity (int lane, int step) const { return processor.sequencerVelocities[0][(size_t) lane][(size_t) step]; }
    bool dirty() const { return processor.presetManager.sequenceDirty; }

    // Paints the whole grid over solid black, so that anything drawn with less opacity comes out
    // darker. The fading tests rely on this when they compare brightness.
    juce::Image painted()
    {
        juce::Image image (juce::Image::ARGB, gridWidth, gridHeight, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        grid->paint (g);
        return image;
    }

    // Declared before the grid, which refers to it, so that it is built first and destroyed last.
    KlavorinV2AudioProcessor processor;
    std::unique_ptr<SequencerComponent> grid;
    HostNotices notices;
    std::vector<std::tuple<int, int, int>> lockSelections;
    std::vector<int> lanesSelected;
};

// Builds a left-button event in the component's own coordinates. The press position is set to the
// current position even for a drag, so the dragged flag, not the distance moved, tells the two
// apart.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = position.toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, p, now, 1, dragged);
}
} // namespace

TEST_F (SequencerComponentTest, LaneGeometryFollowsTheHeight)
{
    // The lane height is (height - 40) / 12 and the content is 6 less: 124 pixels give 7 and 1,
    // 136 give 8 and 2. At a height of 10 the division would go negative, and the lane height
    // stays at 1 instead.
    grid->setSize (gridWidth, 40 + 12 * 7);
    EXPECT_EQ (grid->laneHeight(), 7);
    EXPECT_EQ (grid->innerHeight(), 1);
    grid->setSize (gridWidth, 40 + 12 * 8);
    EXPECT_EQ (grid->laneHeight(), 8);
    EXPECT_EQ (grid->innerHeight(), 2);
    grid->setSize (gridWidth, 10);
    EXPECT_EQ (grid->laneHeight(), 1);

    grid->setSize (gridWidth, gridHeight);
    EXPECT_EQ (grid->divisionButtons[0].getBounds(), juce::Rectangle<int> (10, yTop (0), 50, 24));
    EXPECT_EQ (grid->laneLengthSelectors[11].getBounds(), juce::Rectangle<int> (143, yTop (11), 32, 24));
}

TEST_F (SequencerComponentTest, ClickTogglesAHitWithFullVelocityAndTellsTheHost)
{
    // A soft velocity left from earlier; the click has to replace it, or the new hit would keep
    // 0.3.
    processor.sequencerVelocities[0][3][5] = 0.3f;

    // This press goes through mouseDown to cover the path from a real event; the later ones call
    // pressAt with the bare position.
    grid->mouseDown (mouseAt (*grid, { stepCentre (5), yTop (3) + 20 }, false));
    EXPECT_TRUE (hit (3, 5));
    EXPECT_FLOAT_EQ (velocity (3, 5), 1.0f);
    EXPECT_TRUE (dirty());
    EXPECT_EQ (notices.count, 1);

    // Lane 0 is the bottom row, lane 11 the top one.
    grid->pressAt ({ stepCentre (0), yTop (0) + 2 });
    grid->pressAt ({ stepCentre (0), yTop (11) + 2 });
    EXPECT_TRUE (hit (0, 0));
    EXPECT_TRUE (hit (11, 0));

    // A second click without movement turns it off again.
    grid->pressAt ({ stepCentre (5), yTop (3) + 20 });
    EXPECT_FALSE (hit (3, 5));
    EXPECT_FLOAT_EQ (velocity (3, 5), 1.0f);
    // Four presses so far, one notice each: switching a hit off tells the host just as switching
    // it on does.
    EXPECT_EQ (notices.count, 4);

    // Another pattern is edited only once it is current; a pattern outside 0..3 writes nothing.
    processor.currentPattern = 2;
    grid->pressAt ({ stepCentre (1), yTop (3) });
    EXPECT_TRUE (hit (3, 1, 2));
    EXPECT_FALSE (hit (3, 1, 0));
    processor.currentPattern = 7;
    // Cleared so that the flag checked below can only come from the press with pattern 7. That
    // press still marks the sequence, although no step in the four patterns changes.
    processor.presetManager.sequenceDirty = false;
    grid->pressAt ({ stepCentre (2), yTop (3) });
    EXPECT_TRUE (dirty());
    for (int p = 0; p < 4; ++p)
        EXPECT_FALSE (hit (3, 2, p));
}

TEST_F (SequencerComponentTest, DragPaintsVelocitiesOnThePressedLaneOnly)
{
    grid->pressAt ({ stepCentre (2), yTop (6) + 12 });
    ASSERT_TRUE (hit (6, 2));

    // The velocity is 1 - (y - content top) / 24, held between 0.01 and 1. So 6 pixels down gives
    // 0.75 and 12 gives 0.5; the bottom edge would give 0 but is raised to 0.01, which keeps the
    // hit audible as a value above zero.
    const int inner = 24;
    const struct { int step; int y; float expected; } drags[] = {
        { 2, yTop (6) + 12, 0.5f },               // a press that moves stays on
        { 3, yTop (6), 1.0f },                     // top of the lane
        { 4, yTop (6) + inner, 0.01f },            // bottom of the lane
        { 5, yTop (6) - 100, 1.0f },               // above it
        { 6, yTop (6) + 200, 0.01f },              // below it, in another lane's row
        { 7, yTop (6) + 6, 0.75f },
    };

    for (const auto& d : drags)
    {
        // The lane comes from the press, not from y: 200 pixels below the top of lane 6 is y 385,
        // in lane 0's row, yet the hit lands on lane 6.
        grid->mouseDrag (mouseAt (*grid, { stepCentre (d.step), d.y }, true));
        EXPECT_TRUE (hit (6, d.step)) << d.step;
        EXPECT_NEAR (velocity (6, d.step), d.expected, 1e-6f) << d.step;
        EXPECT_EQ (grid->dragStep, d.step);
    }

    // The drag never moved to the lanes whose rows it crossed.
    for (int lane = 0; lane < 12; ++lane)
    {
        if (lane == 6)
            continue;
        for (int s = 0; s < 16; ++s)
            EXPECT_FALSE (hit (lane, s)) << lane << " " << s;
    }

    // Steps beyond the loop, left of the steps and far right are ignored.
    processor.sequencerLength[0][6] = 10;
    // Taken after the valid drags, so that the comparison covers the ignored positions alone.
    const auto before = notices.count;
    grid->dragTo ({ stepCentre (12), yTop (6) });
    grid->dragTo ({ 100, yTop (6) });
    // This x works out to a column of about 66 million, far beyond the 48 steps a lane stores, so
    // the range has to be checked before anything is written.
    grid->dragTo ({ 2000000000, yTop (6) });
    EXPECT_FALSE (hit (6, 12));
    EXPECT_EQ (notices.count, before);

    // A press outside the steps ends the drag.
    grid->pressAt ({ 200, yTop (6) });
    // Step 9 is the last one inside the loop of 10, so the position itself is valid; it stays
    // empty only because the press at x 200 let go of the lane.
    grid->dragTo ({ stepCentre (9), yTop (6) });
    EXPECT_FALSE (hit (6, 9));
}

TEST_F (SequencerComponentTest, PressZones)
{
    // Header, the gap between mute and solo, and below the last lane do nothing.
    for (auto position : { juce::Point<int> (stepCentre (0), 31), juce::Point<int> (212, yTop (4)), juce::Point<int> (217, yTop (4)),
                           juce::Point<int> (stepCentre (0), 32 + 12 * 30), juce::Point<int> (gridWidth - 24, yTop (4)) })
        grid->pressAt (position);
    EXPECT_FALSE (dirty());
    EXPECT_EQ (notices.count, 0);
    EXPECT_TRUE (lanesSelected.empty());

    // 190 and 211 both hit the mute button, and 212 above did not, so 211 is its last pixel. The
    // second press switches the mute off again, which shows that both ends work on the same flag.
    grid->pressAt ({ 190, yTop (4) });
    EXPECT_TRUE (processor.sequencerMutes[4].load());
    EXPECT_TRUE (dirty());
    grid->pressAt ({ 211, yTop (4) });
    EXPECT_FALSE (processor.sequencerMutes[4].load());

    grid->pressAt ({ 239, yTop (9) });
    EXPECT_TRUE (processor.sequencerSolos[9].load());
    EXPECT_EQ (notices.count, 0); // mute and solo do not tell the host

    // Both positions lie between the division button, which ends at 60, and the length selector,
    // which starts at 143. The list compared below also shows that the mute and solo presses
    // selected no lane.
    grid->pressAt ({ 72, yTop (2) });
    grid->pressAt ({ 142, yTop (8) });
    EXPECT_EQ (lanesSelected, (std::vector<int> { 2, 8 }));
}

TEST_F (SequencerComponentTest, LockModeSelectsStepsInsteadOfToggling)
{
    // triggerClick only posts a message, so it has no effect yet. The synchronous toggle below is
    // what switches lock mode on before the next check.
    grid->lockButton.triggerClick();
    grid->lockButton.setToggleState (true, juce::sendNotificationSync);
    ASSERT_TRUE (grid->lockMode);

    grid->pressAt ({ stepCentre (6), yTop (4) });
    EXPECT_FALSE (hit (4, 6));
    EXPECT_EQ (grid->selectedLockLane, 4);
    EXPECT_EQ (grid->selectedLockStep, 6);
    EXPECT_EQ (lanesSelected, (std::vector<int> { 4 }));
    ASSERT_EQ (lockSelections.size(), 1u);
    EXPECT_EQ (lockSelections.back(), std::make_tuple (0, 4, 6));

    // In lock mode a press starts no painting, so moving on to the next step leaves it empty.
    grid->dragTo ({ stepCentre (7), yTop (4) });
    EXPECT_FALSE (hit (4, 7));

    // A shorter loop that cuts the selected step clears the selection.
    grid->laneLengthSelectors[4].setSelectedId (4, juce::sendNotificationSync);
    // With a loop of 4 only steps 0 to 3 remain, so the selected step 6 is no longer part of it
    // and the listener is told with -1 values.
    EXPECT_EQ (processor.sequencerLength[0][4].load(), 4);
    EXPECT_EQ (grid->selectedLockStep, -1);
    EXPECT_EQ (lockSelections.back(), std::make_tuple (-1, -1, -1));

    // Switching the pattern clears it within one tick.
    grid->pressAt ({ stepCentre (2), yTop (4) });
    EXPECT_EQ (grid->selectedLockStep, 2);
    // Nothing tells the grid about the new pattern; the tick notices that it differs from the
    // selection's pattern.
    processor.currentPattern = 1;
    grid->timerCallback();
    EXPECT_EQ (grid->selectedLockPattern, -1);
    EXPECT_EQ (lockSelections.back(), std::make_tuple (-1, -1, -1));

    // Leaving lock mode clears it too.
    grid->pressAt ({ stepCentre (1), yTop (5) });
    // Counting the reports shows that leaving the mode sends exactly one more, not one for each
    // field it resets.
    const auto count = lockSelections.size();
    grid->lockButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (grid->lockMode);
    EXPECT_EQ (grid->selectedLockLane, -1);
    EXPECT_EQ (lockSelections.size(), count + 1);
}

TEST_F (SequencerComponentTest, LaneLengthLimitsStepsAndIsStored)
{
    auto& selector = grid->laneLengthSelectors[5];
    EXPECT_EQ (selector.getComponentID(), juce::String ("sequencer-lane-length-5"));
    EXPECT_TRUE (static_cast<bool> (selector.getProperties()["hideArrow"]));
    EXPECT_EQ (selector.getNumItems(), 16);
    // The item ids are the lengths themselves, and the stored 0 is shown as the division's full
    // 16.
    EXPECT_EQ (selector.getSelectedId(), 16);

    selector.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (processor.sequencerLength[0][5].load(), 3);
    EXPECT_TRUE (dirty());
    EXPECT_EQ (notices.count, 1);

    // A length of 3 leaves steps 0, 1 and 2. Step 3 tests the first one past the loop and step 2
    // the last one within it.
    grid->pressAt ({ stepCentre (3), yTop (5) });
    grid->pressAt ({ stepCentre (15), yTop (5) });
    EXPECT_FALSE (hit (5, 3));
    EXPECT_FALSE (hit (5, 15));
    grid->pressAt ({ stepCentre (2), yTop (5) });
    EXPECT_TRUE (hit (5, 2));

    // The length belongs to the pattern: another pattern shows its own in the next tick.
    processor.currentPattern = 1;
    grid->timerCallback();
    EXPECT_EQ (selector.getSelectedId(), 16);
    processor.currentPattern = 0;
    grid->timerCallback();
    EXPECT_EQ (selector.getSelectedId(), 3);
}

TEST_F (SequencerComponentTest, DivisionKeepsASavedLengthTheDivisionCannotHold)
{
    auto& selector = grid->laneLengthSelectors[7];
    processor.sequencerLength[0][7] = 12;
    grid->timerCallback();
    EXPECT_EQ (selector.getSelectedId(), 12);

    // The menu answer is the resolution plus one, because a popup menu returns 0 when it is
    // dismissed: answer 1 is resolution 0, and answer 7 is resolution 6.
    grid->applyDivisionChoice (7, 1); // 1/8
    EXPECT_EQ (processor.sequencerResolution[7].load(), 0);
    EXPECT_EQ (grid->divisionButtons[7].getButtonText(), juce::String ("1/8"));
    EXPECT_EQ (selector.getNumItems(), 8);
    EXPECT_EQ (selector.getSelectedId(), 8);
    EXPECT_EQ (selector.getTooltip(), juce::String ("Loop length in steps. Saved length 12 exceeds four beats at this division; "
                                                    "choose a finer division to restore it."));
    // The selector shows 8, the smaller of the saved 12 and the 8 steps of 1/8, but that is
    // display only. If updating the selector wrote its value back, the saved 12 would be lost and
    // going back to 1/16 could not restore it.
    EXPECT_EQ (processor.sequencerLength[0][7].load(), 12);

    grid->applyDivisionChoice (7, 3); // 1/16
    EXPECT_EQ (selector.getSelectedId(), 12);
    EXPECT_EQ (selector.getTooltip(), juce::String ("Loop length in steps (up to four beats)"));

    grid->applyDivisionChoice (7, 7);
    EXPECT_EQ (grid->divisionButtons[7].getButtonText(), juce::String ("1/4"));
    EXPECT_EQ (selector.getNumItems(), 4);
    grid->applyDivisionChoice (7, 6);
    EXPECT_EQ (grid->divisionButtons[7].getButtonText(), juce::String ("1/32T"));
    EXPECT_EQ (selector.getNumItems(), 48);

    // Dismissed or unknown answers change nothing; divisions never mark the sequence.
    grid->applyDivisionChoice (7, 0);
    grid->applyDivisionChoice (7, 8);
    // Still 5, which is 1/32T, from answer 6 above; 0 and 8 lie just outside the valid answers 1
    // to 7.
    EXPECT_EQ (processor.sequencerResolution[7].load(), 5);
    EXPECT_FALSE (dirty());
    EXPECT_EQ (notices.count, 0);

    // Divisions changed elsewhere show up at the next tick.
    processor.sequencerResolution[2] = 6;
    grid->timerCallback();
    EXPECT_EQ (grid->divisionButtons[2].getButtonText(), juce::String ("1/4"));
    EXPECT_EQ (grid->laneLengthSelectors[2].getNumItems(), 4);

    // At 1/32T the steps are 10 pixels wide; the saved 12 now holds again, and
    // without it the 48th step is reachable.
    grid->pressAt ({ stepCentre (11, 10), yTop (7) });
    grid->pressAt ({ stepCentre (12, 10), yTop (7) });
    EXPECT_TRUE (hit (7, 11));
    EXPECT_FALSE (hit (7, 12));
    processor.sequencerLength[0][7] = 0;
    grid->pressAt ({ stepCentre (47, 10), yTop (7) });
    EXPECT_TRUE (hit (7, 47));
}

TEST_F (SequencerComponentTest, DivisionMenuListsQuartersFirstAndTicksTheCurrentOne)
{
    // Resolution 4 is 1/32 and must tick the item with id 5. The 1/4 item comes first in the list
    // but keeps id 7, so a position in the menu can't be used as an answer.
    processor.sequencerResolution[3] = 4;
    std::vector<std::tuple<int, juce::String, bool>> items;
    const auto menu = grid->buildDivisionMenu (3);
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        items.emplace_back (it.getItem().itemID, it.getItem().text, it.getItem().isTicked);

    const std::vector<std::tuple<int, juce::String, bool>> expected {
        { 7, "1/4", false }, { 1, "1/8", false }, { 2, "1/8T", false }, { 3, "1/16", false },
        { 4, "1/16T", false }, { 5, "1/32", true }, { 6, "1/32T", false },
    };
    EXPECT_EQ (items, expected);
}

TEST_F (SequencerComponentTest, TimerFollowsPlayStepAndTempo)
{
    int transportChanges = 0;
    grid->onTransportStateChanged = [&] { ++transportChanges; };

    grid->timerCallback();
    EXPECT_EQ (transportChanges, 0);
    // While stopped the row carries -1 instead of a step, so no cell can match it.
    EXPECT_EQ (grid->lastGridState.rows[3].playStep, -1);

    processor.sequencerPlayStep[3] = 9;
    processor.sequencerPlaying = true;
    processor.currentSixteenth = 9;
    grid->timerCallback();
    // The callback follows the change between two ticks: the flag was false at the last one and is
    // true now, so it runs once.
    EXPECT_EQ (transportChanges, 1);
    EXPECT_EQ (grid->lastGridState.rows[3].playStep, 9);
    EXPECT_EQ (grid->lastGridState.playingSixteenth, 9);

    processor.bpm = 97.0f;
    grid->timerCallback();
    EXPECT_DOUBLE_EQ (grid->bpmSlider.getValue(), 97.0);
    EXPECT_FALSE (dirty()); // following the tempo is no edit

    // A value set through the slider is an edit: it is held to 240, reaches the processor and
    // marks the sequence, unlike the tempo the slider merely followed above.
    grid->bpmSlider.setValue (300.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.bpm.load(), 240.0f);
    EXPECT_TRUE (dirty());
}

// The grid keeps the names it read: a rename, from the editor or a state the host restores,
// still shows on the next beat.
TEST_F (SequencerComponentTest, ALaneShowsItsSoundsNewNameOnTheNextBeat)
{
    // This tick makes the grid read and keep the old names; without it the later one could pass by
    // reading the names for the first time.
    grid->timerCallback();
    processor.setSoundName (0, "Boom");
    // Lane 5 now plays sound 0 too, so both a renamed sound and a changed mapping have to show
    // after the same tick.
    processor.midiMapping[5] = 0;
    grid->timerCallback();
    EXPECT_EQ (grid->lastGridState.rows[0].name, juce::String ("Boom"));
    EXPECT_EQ (grid->lastGridState.rows[5].name, juce::String ("Boom"));
    EXPECT_EQ (grid->lastGridState.rows[1].name, processor.getSoundName (1));
}

TEST_F (SequencerComponentTest, VisualStateCountsLocksAndLabelsLanes)
{
    processor.sounds[4].name = "Snare 2";
    processor.midiMapping[2] = 4;
    // Sound 40 yields no name here, so lane 3 falls back to its own number counted from one, "Pad
    // 4".
    processor.midiMapping[3] = 40;
    processor.sequencerSteps[0][2][1] = true;
    processor.sequencerVelocities[0][2][1] = 0.4f;
    processor.sequencerLockMaskLow[0][2][1] = 0b1011;
    processor.sequencerLockMaskHigh[0][2][1] = 1;
    grid->selectedSound = 4;

    const auto state = grid->makeGridVisualState();
    EXPECT_EQ (state.rows[2].name, juce::String ("Snare 2"));
    EXPECT_EQ (state.rows[3].name, juce::String ("Pad 4"));
    EXPECT_TRUE (state.rows[2].selected);
    EXPECT_TRUE (state.rows[4].selected); // plays sound 4 as well
    EXPECT_FALSE (state.rows[5].selected);
    // A cell packs the lock count above the hit bit. 0b1011 has three bits and the high mask one,
    // so four locks give 4 * 2, plus 1 for the hit, which makes 9.
    EXPECT_EQ (state.rows[2].cells[1], 4 * 2 + 1);
    EXPECT_FLOAT_EQ (state.rows[2].velocities[1], 0.4f);
    // The stored velocity of step 0 is 1 from the fixture, but a step without a hit reports 0.
    EXPECT_FLOAT_EQ (state.rows[2].velocities[0], 0.0f);
}

TEST_F (SequencerComponentTest, PaintShowsHitsVelocityLoopAndPlayhead)
{
    grid->stepColour = juce::Colour (0xff20c0ff);
    processor.sequencerSteps[0][5][2] = true;
    processor.sequencerVelocities[0][5][2] = 1.0f;
    processor.sequencerSteps[0][5][4] = true;
    processor.sequencerVelocities[0][5][4] = 0.01f;
    processor.sequencerLength[0][5] = 8;

    const int midY = yTop (5) + 12;
    auto image = painted();

    // A full-velocity hit is the step colour; a soft one is darker; an empty step is neither.
    const auto full = image.getPixelAt (stepCentre (2), midY);
    EXPECT_NEAR (full.getRed(), 0x20, 2);
    EXPECT_NEAR (full.getGreen(), 0xc0, 2);
    EXPECT_NEAR (full.getBlue(), 0xff, 2);
    EXPECT_LT (image.getPixelAt (stepCentre (4), midY).getBrightness(), full.getBrightness() - 0.2f);
    const auto empty = image.getPixelAt (stepCentre (3), midY);
    EXPECT_LT (empty.getBlue(), 0xc0);

    // Empty steps beyond the loop fade toward the black behind the grid.
    EXPECT_LT (image.getPixelAt (stepCentre (10), midY).getBrightness(), empty.getBrightness());
    // Lane 6 has no shortened loop, so its empty step 3 serves as the reference: a step inside
    // lane 5's loop of 8 must look the same, and only steps from 8 on fade.
    EXPECT_NEAR (image.getPixelAt (stepCentre (3), yTop (6) + 12).getBrightness(), empty.getBrightness(), 0.01f);

    // The playhead outlines the lane's play step, not its neighbour.
    processor.sequencerPlaying = true;
    // currentSixteenth is still 0, so a mark on step 2 can only come from the lane's own play
    // step.
    processor.sequencerPlayStep[5] = 2;
    // Two pixels inside the cell's left edge, at x 310, where the outline runs. The full hit there
    // is bright, so the darker line shows clearly as a drop in brightness.
    const auto edgeX = 248 + 2 * 30 + 2;
    const auto neighbourEdgeX = 248 + 4 * 30 + 2;
    const auto stopped = image.getPixelAt (edgeX, midY);
    image = painted();
    EXPECT_LT (image.getPixelAt (edgeX, midY).getBrightness(), stopped.getBrightness() - 0.1f);
    const auto playedNeighbour = image.getPixelAt (neighbourEdgeX, midY);
    processor.sequencerPlaying = false;
    // Compares the same pixel playing and stopped, so that the soft hit's own colour plays no
    // part.
    EXPECT_EQ (playedNeighbour, painted().getPixelAt (neighbourEdgeX, midY));
}

TEST_F (SequencerComponentTest, PaintFadesLanesBesideASolo)
{
    const int x = stepCentre (3);
    const auto before = painted();
    processor.sequencerSolos[1] = true;
    const auto after = painted();

    // Mute and solo are read while painting, so no tick is needed; the soloed lane has to match
    // exactly, not just roughly.
    EXPECT_EQ (after.getPixelAt (x, yTop (1) + 12), before.getPixelAt (x, yTop (1) + 12));
    EXPECT_LT (after.getPixelAt (x, yTop (0) + 12).getBrightness(), before.getPixelAt (x, yTop (0) + 12).getBrightness());

    // A muted lane is faded even when it is soloed.
    processor.sequencerMutes[1] = true;
    EXPECT_LT (painted().getPixelAt (x, yTop (1) + 12).getBrightness(), after.getPixelAt (x, yTop (1) + 12).getBrightness());
}

TEST_F (SequencerComponentTest, PaintMarksLockedStepsAndTheSelectedLockStep)
{
    // Only the high mask is set, so the badge shows that a step counts as locked by either mask.
    processor.sequencerLockMaskHigh[0][8][3] = 1u << 5;
    const auto image = painted();

    // The badge sits in the cell's bottom-right corner, in the lock colour lifted toward white.
    const int cellX = 248 + 3 * 30;
    const auto badge = image.getPixelAt (cellX + 19, yTop (8) + 18);
    EXPECT_NEAR (badge.getRed(), 141, 3);
    EXPECT_NEAR (badge.getGreen(), 230, 3);
    EXPECT_NEAR (badge.getBlue(), 173, 3);
    EXPECT_NE (image.getPixelAt (cellX + 30 + 19, yTop (8) + 18), badge); // no locks next door

    // The selected lock step gets a yellow outline; the same step of another lane does not.
    grid->lockButton.setToggleState (true, juce::sendNotificationSync);
    // With lock mode on, this press selects step 3 and leaves its hit off; the badge's cell
    // otherwise stays as it was painted before.
    grid->pressAt ({ stepCentre (3), yTop (8) });
    const auto selected = painted();
    // High red and green with low blue mean yellow. The pixel sits on the cell's left edge, and
    // the same edge in lane 9 must equal the image taken before anything was selected.
    const auto outline = selected.getPixelAt (cellX, yTop (8) + 12);
    EXPECT_GT (outline.getRed(), 0xc0);
    EXPECT_GT (outline.getGreen(), 0xa0);
    EXPECT_LT (outline.getBlue(), 0xa0);
    EXPECT_EQ (selected.getPixelAt (cellX, yTop (9) + 12), image.getPixelAt (cellX, yTop (9) + 12));
}

// A repaint of part of the grid skips what lies outside it: inside, it must draw what a full
// paint draws there.
TEST_F (SequencerComponentTest, APartialRepaintDrawsWhatTheFullPaintDrawsThere)
{
    processor.sounds[2].name = "Clap";
    processor.midiMapping[2] = 2;
    for (const auto [lane, step] : { std::pair { 2, 1 }, std::pair { 2, 5 }, std::pair { 7, 6 }, std::pair { 11, 15 } })
        processor.sequencerSteps[0][(size_t) lane][(size_t) step] = true;
    processor.sequencerLockMaskLow[0][7][6] = 0b11;
    processor.sequencerLength[0][7] = 10;
    processor.sequencerPlaying = true;
    processor.currentSixteenth = 5;
    // All lanes run at 1/16, so their play steps line up with sixteenth 5 in a single column from
    // x 398 to 427.
    for (int lane = 0; lane < 12; ++lane)
        processor.sequencerPlayStep[(size_t) lane] = 5;
    grid->selectedSound = 2;
    grid->selectedLockPattern = 0;
    // The selected step 6 lies right beside the playhead's column, so its outline, locks and hit
    // meet the edges of the first two areas below, where skipping too much would show.
    grid->selectedLockLane = 7;
    grid->selectedLockStep = 6;
    const auto full = painted();

    for (const auto area : { juce::Rectangle<int> (248 + 5 * 30 - 1, 28, 32, 12 * 30 + 9),   // the playhead's column
                             juce::Rectangle<int> (248 + 6 * 30 - 2, rowTop (7), 34, 30),      // one lane's cell
                             juce::Rectangle<int> (0, rowTop (2), 300, 30),                    // a lane's head
                             juce::Rectangle<int> (400, 0, 120, 40) })                         // the ruler
    {
        juce::Image image (juce::Image::ARGB, gridWidth, gridHeight, true);
        {
            // The inner scope ends the Graphics before the pixels are read, so that all drawing
            // has reached the image. The black fill comes before the clip, as in painted(), to
            // give both images the same ground.
            juce::Graphics g (image);
            g.fillAll (juce::Colours::black);
            g.reduceClipRegion (area);
            grid->paint (g);
        }
        // JUCE's anti-aliasing rounds differently in the last pixels before a clip's edge.
        const auto inner = area.reduced (1);
        // Differing pixels are counted rather than checked one by one, so a failure gives one
        // number and the area instead of thousands of messages.
        int differing = 0;
        for (int y = inner.getY(); y < inner.getBottom(); ++y)
            for (int x = inner.getX(); x < inner.getRight(); ++x)
                differing += image.getPixelAt (x, y) != full.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << area.toString();
    }
}
