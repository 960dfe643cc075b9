/*
 * Drives the sequencer's toolbar groups with synthetic mouse events and checks what each press
 * leaves in the processor. Every test gets a fresh fixture holding an emptied processor, a grid
 * built on that processor and a transport built on the grid, with the groups laid out side by side
 * in one parent. Presses are given in strip coordinates shared by all groups; the fixture picks
 * the group and converts the point to its local space. Results are read from the processor's
 * atomics, from its sequence dirty flag, from a count of host notices and from a log of lock
 * selections. The flag and the count are checked separately because several edits mark the
 * sequence dirty without telling the host.
 */
#include "ui/pattern/SequencerTransport.h"
#include "ui/look/KlavorinTheme.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace
{
// Counts the processor's reports that non-parameter state changed. Other change reports and
// parameter changes pass uncounted, so a test can require an exact number of notices after each
// press.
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

// Builds a left-button event whose press point equals its current point, with one click and no
// drag. The component is both target and originator, so the position is read in that component's
// own coordinates, not the strip's.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}

// The constructor writes every piece of sequencer state the tests rely on, so an expectation never
// depends on the processor's own defaults. Tests then change just the fields they care about
// before pressing.
class SequencerTransportTest : public ::testing::Test
{
protected:
    SequencerTransportTest()
    {
        processor.currentPattern = 0;
        processor.queuedPattern = -1;
        processor.sequencerPlaying = false;
        processor.songMode = false;
        processor.songPosition = 0;
        for (auto& slot : processor.songChain)
            slot = 0;
        for (int p = 0; p < SequencerState::numPatterns; ++p)
            for (int lane = 0; lane < 12; ++lane)
            {
                // Length 0, no hits, full velocity and no locks make a pattern count as empty.
                // ClearResetsThePatternThatWasCurrentWhenAsked depends on this: clearing such a
                // pattern must report no change.
                processor.sequencerLength[(size_t) p][(size_t) lane] = 0;
                for (int s = 0; s < 48; ++s)
                {
                    processor.sequencerSteps[(size_t) p][(size_t) lane][(size_t) s] = false;
                    processor.sequencerVelocities[(size_t) p][(size_t) lane][(size_t) s] = 1.0f;
                    processor.clearSequencerLocks (p, lane, s);
                }
            }
        for (int lane = 0; lane < 12; ++lane)
            processor.sequencerResolution[(size_t) lane] = 2;

        // The grid must exist before the transport, which takes a reference to it and moves some
        // of its controls into its own groups.
        grid = std::make_unique<SequencerComponent> (processor);
        grid->setSize (752, 400);
        // Each report is appended, so a test can check both how often the grid announced a lock
        // selection and which pattern, lane and step it sent.
        grid->onLockStepSelected = [this] (int p, int l, int s) { lockSelections.emplace_back (p, l, s); };
        transport = std::make_unique<SequencerTransport> (*grid);

        // As the main panel places them: the default workspace rectangles in one parent.
        parent.setSize (1600, 200);
        parent.addAndMakeVisible (transport->playbackGroup);
        parent.addAndMakeVisible (transport->modeGroup);
        parent.addAndMakeVisible (transport->patternsGroup);
        parent.addAndMakeVisible (transport->songGroup);
        parent.addAndMakeVisible (transport->bpmGroup);
        // The left edges 0, 290, 438, 780 and 1180 are the same numbers groupFor tests against.
        // Moving a group here means changing the matching threshold there, or presses reach the
        // wrong group.
        transport->playbackGroup.setBounds (0, 0, 214, 50);
        transport->modeGroup.setBounds (290, 0, 144, 50);
        transport->patternsGroup.setBounds (438, 0, 332, 50);
        transport->songGroup.setBounds (780, 0, 384, 50);
        transport->bpmGroup.setBounds (1180, 0, 200, 50);

        // Listening starts after the setup, and the dirty flag is lowered last, so building the
        // grid and the transport can't add to what a test counts.
        processor.addListener (&notices);
        processor.presetManager.sequenceDirty = false;
    }

    // notices is a member and dies before processor, so it has to be unregistered here while both
    // are still alive.
    ~SequencerTransportTest() override { processor.removeListener (&notices); }

    // Maps a strip x to the group on show there. Each threshold is the left edge of the next
    // group, so the gaps between groups belong to the group on their left: x 220 still gives the
    // playback group, which ends at 214.
    SequencerTransport::Group& groupFor (int stripX)
    {
        if (stripX < 290) return transport->playbackGroup;
        if (stripX < 438) return transport->modeGroup;
        if (stripX < 780) return transport->patternsGroup;
        if (stripX < 1180) return transport->songGroup;
        return transport->bpmGroup;
    }

    // A press at a strip point, delivered to the group that shows it.
    void pressStrip (int x, int y)
    {
        auto& group = groupFor (x);
        // A group draws and hit-tests relative to its stripOrigin. For the mode group that origin
        // has y 18, so a press at strip y 30 arrives at local y 12.
        const auto local = juce::Point<int> (x, y) - group.stripOrigin;
        // The handlers are called directly, without JUCE's own hit testing or a window. A point
        // outside the group's bounds is therefore still delivered, and the group itself has to
        // reject it.
        group.mouseDown (mouseAt (group, local.toFloat()));
        group.mouseUp (mouseAt (group, local.toFloat()));
    }

    bool dirty() const { return processor.presetManager.sequenceDirty; }

    KlavorinV2AudioProcessor processor;
    // Declaration order matters: members are destroyed in reverse, so the transport goes first and
    // can still clear its hook in the grid, and the grid goes before the processor it was built
    // on.
    std::unique_ptr<SequencerComponent> grid;
    std::unique_ptr<SequencerTransport> transport;
    juce::Component parent;
    HostNotices notices;
    std::vector<std::tuple<int, int, int>> lockSelections;
};
} // namespace

TEST_F (SequencerTransportTest, BuildsItsGroupsAndAdoptsTheGridsControls)
{
    EXPECT_EQ (transport->playbackGroup.getComponentID(), "sequencer-playback");
    EXPECT_EQ (transport->modeGroup.getComponentID(), "sequencer-mode");
    EXPECT_EQ (transport->patternsGroup.getComponentID(), "sequencer-patterns");
    EXPECT_EQ (transport->songGroup.getComponentID(), "sequencer-song");
    EXPECT_EQ (transport->bpmGroup.getComponentID(), "sequencer-bpm");
    EXPECT_EQ (transport->helpButton.getComponentID(), "sequencer-help");
    EXPECT_EQ (transport->helpButton.getButtonText(), "?");

    // The grid owns this button and the tempo slider, yet their parent is now a transport group.
    // Their bounds are therefore relative to that group, not to the grid.
    EXPECT_EQ (grid->lockButton.getParentComponent(), &transport->playbackGroup);
    EXPECT_EQ (grid->lockButton.getBounds(), juce::Rectangle<int> (144, 2, 62, 24));
    EXPECT_EQ (grid->bpmSlider.getParentComponent(), &transport->bpmGroup);
    EXPECT_EQ (grid->bpmSlider.getComponentID(), "sequencer-bpm-slider");
    EXPECT_EQ (grid->bpmSlider.getBounds(), juce::Rectangle<int> (36, 2, 140, 24));

    EXPECT_EQ (transport->clearButton.getComponentID(), "sequencer-clear");
    EXPECT_EQ (transport->randomButton.getComponentID(), "sequencer-random");
    EXPECT_EQ (transport->automateButton.getComponentID(), "sequencer-auto");
    EXPECT_EQ (transport->humanizeButton.getComponentID(), "sequencer-human");
    // These properties are plain strings on the component, so a misspelt name would compile and
    // simply read as false. The test pins one name for the momentary buttons and one for the
    // toggles.
    EXPECT_TRUE ((bool) transport->clearButton.getProperties()["momentaryHardwareButton"]);
    EXPECT_TRUE ((bool) transport->automateButton.getProperties()["tactileToggle"]);
    EXPECT_EQ (transport->clearButton.getParentComponent(), &transport->patternActions);
    EXPECT_EQ (transport->humanizeButton.getParentComponent(), &transport->bypassActions);
}

TEST_F (SequencerTransportTest, DestroyingTheTransportUnhooksTheGrid)
{
    EXPECT_TRUE ((bool) grid->onTransportStateChanged);
    transport.reset();
    EXPECT_FALSE ((bool) grid->onTransportStateChanged);
    // The timer callback reports through the hook that was just emptied. Running it once more
    // shows that the grid copes with having no transport attached.
    grid->timerCallback();
}

TEST_F (SequencerTransportTest, PressesOutsideTheBandOrBetweenButtonsDoNothing)
{
    // The button band covers strip y 20 to 43, so 19 and 44 lie one pixel outside it. PLAY ends at
    // x 71, which leaves 72 and 77 in the gap before STOP. The last point is inside the band but
    // in the tempo group, where a press on the background has no action.
    for (auto [x, y] : { std::pair { 40, 19 }, { 40, 44 }, { 72, 30 }, { 77, 30 }, { 500, 19 }, { 1200, 30 } })
    {
        pressStrip (x, y);
        EXPECT_FALSE (processor.sequencerPlaying.load()) << x << "," << y;
        EXPECT_EQ (processor.currentPattern.load(), 0);
    }
    EXPECT_EQ (notices.count, 0);
    EXPECT_FALSE (dirty());
}

TEST_F (SequencerTransportTest, PlayRestartsAndTellsTheHostOnlyWhenItStarts)
{
    // A non-zero step shows that PLAY really rewinds, since 0 would pass even if nothing were
    // written.
    processor.currentSixteenth = 9;
    pressStrip (40, 30);
    EXPECT_TRUE (processor.sequencerPlaying.load());
    EXPECT_TRUE (processor.sequencerRestartRequested.load());
    EXPECT_EQ (processor.currentSixteenth.load(), 0);
    EXPECT_EQ (notices.count, 1);

    // The flag is lowered by hand because nothing here runs the audio side. The second press, on
    // PLAY's last pixel, must raise it again while the host hears nothing new: the sequencer was
    // already running.
    processor.sequencerRestartRequested = false;
    pressStrip (71, 43);
    EXPECT_TRUE (processor.sequencerRestartRequested.load());
    EXPECT_EQ (notices.count, 1);

    pressStrip (100, 30);
    EXPECT_FALSE (processor.sequencerPlaying.load());
    EXPECT_EQ (notices.count, 2);
    // STOP while already stopped is no transition, so the count stays at 2. Starting and stopping
    // never mark the sequence dirty, as they don't alter what would be saved.
    pressStrip (133, 30);
    EXPECT_EQ (notices.count, 2);
    EXPECT_FALSE (dirty());
}

TEST_F (SequencerTransportTest, PlayInSongModeStartsAtTheFirstSlot)
{
    processor.songMode = true;
    processor.songPosition = 7;
    // Slot 0 holds pattern 2, so the expected current pattern can only come from the chain, not
    // from the 0 set by the fixture.
    processor.songChain[0] = 2;
    pressStrip (40, 30);
    EXPECT_EQ (processor.songPosition.load(), 0);
    EXPECT_EQ (processor.currentPattern.load(), 2);
}

TEST_F (SequencerTransportTest, ModeSwitchMarksAndNotifiesOnlyOnAChange)
{
    // Entering song mode must drop a queued pattern, rewind the song and load the pattern in slot
    // 0. Each starts at a value that differs from its expected result: 3 becomes -1, 5 becomes 0
    // and the current pattern goes from 0 to 1.
    processor.queuedPattern = 3;
    processor.songChain[0] = 1;
    processor.songPosition = 5;
    pressStrip (370, 30);
    EXPECT_TRUE (processor.songMode.load());
    EXPECT_EQ (processor.queuedPattern.load(), -1);
    EXPECT_EQ (processor.songPosition.load(), 0);
    EXPECT_EQ (processor.currentPattern.load(), 1);
    EXPECT_TRUE (dirty());
    EXPECT_EQ (notices.count, 1);

    processor.presetManager.sequenceDirty = false;
    // The last pixel of the SONG half, pressed with song mode already on. Repeating the active
    // mode must neither dirty the sequence nor notify the host.
    pressStrip (433, 30);
    EXPECT_FALSE (dirty());
    EXPECT_EQ (notices.count, 1);

    pressStrip (361, 30);
    EXPECT_FALSE (processor.songMode.load());
    EXPECT_TRUE (dirty());
    EXPECT_EQ (notices.count, 2);
}

TEST_F (SequencerTransportTest, PatternButtonsInPatternMode)
{
    // A lock selection belongs to one pattern, so switching patterns has to drop it. Setting all
    // three fields gives the press something to clear and to announce as -1, -1, -1.
    grid->selectedLockPattern = 0;
    grid->selectedLockLane = 1;
    grid->selectedLockStep = 2;

    // Buttons repeat every 46 pixels from 448. The offset here is 137, and 137 / 46 gives index 2
    // with remainder 45, the last pixel before the next button.
    pressStrip (448 + 46 * 2 + 45, 30);  // the gap after pattern 3 still belongs to it
    EXPECT_EQ (processor.currentPattern.load(), 2);
    EXPECT_EQ (grid->selectedLockPattern, -1);
    ASSERT_EQ (lockSelections.size(), 1u);
    EXPECT_EQ (lockSelections.back(), std::make_tuple (-1, -1, -1));

    // While playing, a press queues the pattern and leaves the current one alone. Choosing or
    // queuing a pattern edits no content, hence no dirty mark and no notice.
    processor.sequencerPlaying = true;
    pressStrip (448 + 46 * 3, 30);
    EXPECT_EQ (processor.currentPattern.load(), 2);
    EXPECT_EQ (processor.queuedPattern.load(), 3);
    EXPECT_FALSE (dirty());
    EXPECT_EQ (notices.count, 0);
}

TEST_F (SequencerTransportTest, PatternButtonsInSongModeWriteTheChain)
{
    processor.songMode = true;
    processor.sequencerPlaying = true;
    // The position is the last of the sixteen slots, and the write lands in slot 0. The queued
    // pattern is dropped as well, so it can't compete with the chain.
    processor.songPosition = 15;
    processor.queuedPattern = 2;
    pressStrip (448 + 46, 30);
    EXPECT_EQ (processor.songChain[0].load(), 1);
    EXPECT_EQ (processor.queuedPattern.load(), -1);
    EXPECT_TRUE (dirty());

    processor.presetManager.sequenceDirty = false;
    processor.sequencerPlaying = false;
    // Stopped, the press also moves the song back to slot 0 and makes the chosen pattern current.
    // While playing, the test asks only for the chain write and the emptied queue.
    processor.songPosition = 4;
    pressStrip (448 + 46 * 3, 30);
    EXPECT_EQ (processor.songChain[0].load(), 3);
    EXPECT_EQ (processor.songPosition.load(), 0);
    EXPECT_EQ (processor.currentPattern.load(), 3);
    EXPECT_TRUE (dirty());
    EXPECT_EQ (notices.count, 0);
}

TEST_F (SequencerTransportTest, SongSlotsStepThroughTheFourPatterns)
{
    processor.songChain[5] = 3;
    // Slots are 24 pixels wide with no dead gap: offset 143 / 24 is still slot 5 at its last
    // pixel. The value wraps from 3 to 0, and the next press, on the slot's first pixel, steps it
    // to 1.
    pressStrip (780 + 24 * 5 + 23, 30);
    EXPECT_EQ (processor.songChain[5].load(), 0);
    EXPECT_TRUE (dirty());
    pressStrip (780 + 24 * 5, 30);
    EXPECT_EQ (processor.songChain[5].load(), 1);
    EXPECT_EQ (processor.songChain[4].load(), 0);
    EXPECT_EQ (notices.count, 0);
}

TEST_F (SequencerTransportTest, CopyThenPasteCarriesHitsVelocitiesLengthsAndLocks)
{
    processor.sequencerSteps[0][2][3] = true;
    // Two values are deliberately out of range to show that they are limited on the way: velocity
    // 0.001 arrives as 0.01 and length 60 as 48. The velocity 0.5 sits on a step without a hit and
    // must travel too.
    processor.sequencerVelocities[0][2][3] = 0.001f;
    processor.sequencerVelocities[0][2][4] = 0.5f;
    processor.sequencerLength[0][2] = 60;
    processor.sequencerLength[0][5] = 7;
    const auto cutoff = static_cast<int> (SequencerState::SequencerLockParameter::filterCutoff);
    const auto comb = static_cast<int> (SequencerState::SequencerLockParameter::metalCombFrequency3);
    processor.sequencerLockValues[0][2][3][(size_t) cutoff] = 0.75f;
    // Lock flags are split over two 64-bit words. Parameters below 64 use the low word at their
    // own index, and later ones use the high word at index - 64. One parameter from each side is
    // locked, and only the first is marked relative, so mixing up the words or the masks shows.
    processor.sequencerLockMaskLow[0][2][3] = std::uint64_t { 1 } << cutoff;
    processor.sequencerRelativeMaskLow[0][2][3] = std::uint64_t { 1 } << cutoff;
    processor.sequencerLockValues[0][2][3][(size_t) comb] = 880.0f;
    processor.sequencerLockMaskHigh[0][2][3] = std::uint64_t { 1 } << (comb - 64);

    pressStrip (640, 30);
    EXPECT_TRUE (grid->hasCopiedPattern);
    EXPECT_FALSE (dirty());
    EXPECT_EQ (notices.count, 0);

    processor.currentPattern = 1;
    // Resolution is stored per lane and shared by all patterns, so a paste must leave it alone.
    // The stray hit and lock in pattern 1 check that a paste replaces the target instead of
    // merging into it.
    processor.sequencerResolution[2] = 0;
    processor.sequencerSteps[1][0][0] = true;
    processor.sequencerLockMaskLow[1][0][0] = 1;
    pressStrip (759, 30);

    EXPECT_TRUE (dirty());
    EXPECT_EQ (notices.count, 1);
    EXPECT_TRUE (processor.sequencerSteps[1][2][3].load());
    EXPECT_FLOAT_EQ (processor.sequencerVelocities[1][2][3].load(), 0.01f);
    EXPECT_FLOAT_EQ (processor.sequencerVelocities[1][2][4].load(), 0.5f);
    EXPECT_EQ (processor.sequencerLength[1][2].load(), 48);
    EXPECT_EQ (processor.sequencerLength[1][5].load(), 7);
    EXPECT_FALSE (processor.sequencerSteps[1][0][0].load());
    EXPECT_EQ (processor.sequencerLockMaskLow[1][0][0].load(), 0u);
    EXPECT_EQ (processor.sequencerResolution[2].load(), 0);

    // Reading through the snapshot checks the values and both mask words together, in the form the
    // processor hands out.
    const auto locks = processor.getSequencerLockSnapshot (1, 2, 3);
    EXPECT_TRUE (locks.isLocked (cutoff));
    EXPECT_TRUE (locks.isRelative (cutoff));
    EXPECT_FLOAT_EQ (locks.values[(size_t) cutoff], 0.75f);
    EXPECT_TRUE (locks.isLocked (comb));
    EXPECT_FALSE (locks.isRelative (comb));
    EXPECT_FLOAT_EQ (locks.values[(size_t) comb], 880.0f);
}

TEST_F (SequencerTransportTest, PasteWithoutACopyChangesNothing)
{
    // The hit would vanish if a paste wrote out an empty clipboard.
    processor.sequencerSteps[0][1][1] = true;
    pressStrip (720, 30);
    EXPECT_TRUE (processor.sequencerSteps[0][1][1].load());
    EXPECT_FALSE (dirty());
    EXPECT_EQ (notices.count, 0);
}

TEST_F (SequencerTransportTest, PointerTrackingFollowsEachGroupsZones)
{
    auto& patterns = transport->patternsGroup;
    patterns.mouseMove (mouseAt (patterns, { 12.0f, 25.0f }));
    // Hover indices are shared between groups: the pattern buttons start at 2 and the song slots
    // at 6, so slot 15 is 21.
    EXPECT_EQ (patterns.buttonHover, 2);
    // Local x 52 lies 42 pixels into the first button's 46-pixel pitch, in the visual gap. Hover
    // excludes that gap although a press there still counts for the button.
    patterns.mouseMove (mouseAt (patterns, { 52.0f, 25.0f }));
    EXPECT_EQ (patterns.buttonHover, -1);
    patterns.mouseMove (mouseAt (patterns, { 270.0f, 25.0f }));
    EXPECT_EQ (patterns.clipboardHover, 1);
    patterns.mouseMove (mouseAt (patterns, { 270.0f, 19.0f }));
    EXPECT_EQ (patterns.clipboardHover, -1);

    auto& mode = transport->modeGroup;  // strip origin y 18: group y 2 is the band's top
    mode.mouseMove (mouseAt (mode, { 80.0f, 2.0f }));
    EXPECT_EQ (mode.modeHover, 1);
    mode.mouseMove (mouseAt (mode, { 80.0f, 1.0f }));
    EXPECT_EQ (mode.modeHover, -1);

    auto& song = transport->songGroup;
    song.mouseMove (mouseAt (song, { 24.0f * 15 + 1, 30.0f }));
    EXPECT_EQ (song.buttonHover, 21);
    song.mouseDown (mouseAt (song, { 24.0f * 15 + 1, 30.0f }));
    EXPECT_EQ (song.buttonPressed, 21);
    // Leaving clears the hover but not the press, which lasts until the button is released. The
    // release point at x 500 is outside the 384-pixel group and must still end it.
    song.mouseExit (mouseAt (song, { 0.0f, 0.0f }));
    EXPECT_EQ (song.buttonHover, -1);
    song.mouseUp (mouseAt (song, { 500.0f, 0.0f }));
    EXPECT_EQ (song.buttonPressed, -1);

    auto& bpm = transport->bpmGroup;
    bpm.mouseMove (mouseAt (bpm, { 10.0f, 10.0f }));
    EXPECT_EQ (bpm.buttonHover, -1);
}

TEST_F (SequencerTransportTest, ToolbarPlacementAndTheSongGroupsShift)
{
    transport->updateToolbarBounds();  // no parent yet: nothing placed
    EXPECT_TRUE (transport->helpButton.getBounds().isEmpty());

    parent.addAndMakeVisible (transport->helpButton);
    parent.addAndMakeVisible (transport->patternActions);
    parent.addAndMakeVisible (transport->bypassActions);
    transport->updateToolbarBounds();

    // The button starts at 434, the right edge of the mode group (290 + 144), and the bypass
    // buttons follow it 8 pixels further on, at 462.
    EXPECT_EQ (transport->helpButton.getBounds(), juce::Rectangle<int> (434, 4, 20, 20));
    EXPECT_EQ (transport->patternActions.getBounds(), juce::Rectangle<int> (766, 20, 122, 24));
    EXPECT_EQ (transport->randomButton.getBounds(), juce::Rectangle<int> (58, 0, 64, 24));
    EXPECT_EQ (transport->bypassActions.getBounds(), juce::Rectangle<int> (462, 2, 154, 24));
    EXPECT_EQ (transport->humanizeButton.getBounds(), juce::Rectangle<int> (78, 0, 76, 24));
    // The pattern actions end at 766 + 122 = 888, and 12 pixels of space put the song group at
    // 900, a shift of 120. It is applied as a transform, so the bounds keep the position the
    // layout gave the group.
    EXPECT_EQ (transport->songGroup.getTransform(), juce::AffineTransform::translation (888 + 12 - 780, 0));
    EXPECT_EQ (transport->songGroup.getBounds(), juce::Rectangle<int> (780, 0, 384, 50));

    // Moving the song group away re-runs the placement through its own hook.
    transport->songGroup.setTopLeftPosition (1000, 100);
    EXPECT_TRUE (transport->songGroup.getTransform().isIdentity());

    transport->songGroup.setTopLeftPosition (780, 0);
    EXPECT_FALSE (transport->songGroup.getTransform().isIdentity());
    // With the pattern actions hidden nothing needs room, so the shift must go back to identity.
    transport->patternActions.setVisible (false);
    transport->updateToolbarBounds();
    EXPECT_TRUE (transport->songGroup.getTransform().isIdentity());
}

TEST_F (SequencerTransportTest, BypassButtonsMirrorAndWriteTheFlags)
{
    EXPECT_TRUE (transport->automateButton.getToggleState());
    EXPECT_EQ (transport->automateButton.getTooltip(), "Bypass all automation lanes");

    // Setting the state silently keeps the button's own click handler out of it. bypassClicked is
    // then called by hand and copies the toggle state into the flag it is given.
    transport->automateButton.setToggleState (false, juce::dontSendNotification);
    transport->bypassClicked (transport->automateButton, processor.automationEnabled);
    EXPECT_FALSE (processor.automationEnabled.load());
    EXPECT_TRUE (dirty());
    EXPECT_EQ (notices.count, 1);
    EXPECT_EQ (transport->automateButton.getTooltip(), "Enable playback of active automation lanes");

    // A flag changed elsewhere shows at the grid's next transport report.
    processor.humanizeEnabled = false;
    grid->timerCallback();
    EXPECT_FALSE (transport->humanizeButton.getToggleState());
    EXPECT_EQ (transport->humanizeButton.getTooltip(), "Enable velocity and timing humanization using each drum lane's settings");

    processor.presetManager.sequenceDirty = false;
    transport->bypassClicked (transport->humanizeButton, processor.humanizeEnabled);  // state unchanged
    EXPECT_FALSE (dirty());
    EXPECT_EQ (notices.count, 1);
    processor.humanizeEnabled = true;
}

TEST_F (SequencerTransportTest, ClearResetsThePatternThatWasCurrentWhenAsked)
{
    processor.sequencerSteps[1][4][6] = true;
    processor.sequencerVelocities[1][4][7] = 0.4f;
    // Bit 1 of the high word stands for parameter 64 + 1 = 65, which is why the value below is
    // stored at index 65.
    processor.sequencerLockMaskHigh[1][4][8] = 2;
    processor.sequencerLockValues[1][4][8][65] = 3.0f;
    processor.sequencerLength[1][4] = 5;
    processor.sequencerSteps[0][4][6] = true;
    grid->selectedLockPattern = 1;
    grid->selectedLockLane = 4;
    grid->selectedLockStep = 2;

    // The last argument is the dialog's answer: 0 leaves everything as it was and 1 clears. The
    // pattern is passed in, so the current pattern, 0 here, plays no part in which one is cleared.
    SequencerTransport::clearConfirmed (transport.get(), 1, 0);
    EXPECT_TRUE (processor.sequencerSteps[1][4][6].load());

    processor.clearDelayedTriggersRequested = false;
    SequencerTransport::clearConfirmed (transport.get(), 1, 1);
    EXPECT_FALSE (processor.sequencerSteps[1][4][6].load());
    EXPECT_FLOAT_EQ (processor.sequencerVelocities[1][4][7].load(), 1.0f);
    EXPECT_EQ (processor.sequencerLockMaskHigh[1][4][8].load(), 0u);
    // Clearing a lock resets its mask bits and leaves the stored value behind, so a value means
    // nothing unless its bit is set. The pattern's length survives too.
    EXPECT_FLOAT_EQ (processor.sequencerLockValues[1][4][8][65].load(), 3.0f);
    EXPECT_EQ (processor.sequencerLength[1][4].load(), 5);
    EXPECT_TRUE (processor.sequencerSteps[0][4][6].load());
    EXPECT_FALSE (processor.clearDelayedTriggersRequested.load());  // pattern 1 is not playing
    EXPECT_TRUE (dirty());
    EXPECT_EQ (notices.count, 1);
    EXPECT_EQ (grid->selectedLockPattern, -1);
    EXPECT_EQ (lockSelections.size(), 1u);

    // The current pattern drops the delayed triggers; an empty one changes nothing.
    SequencerTransport::clearConfirmed (transport.get(), 0, 1);
    EXPECT_TRUE (processor.clearDelayedTriggersRequested.load());
    processor.presetManager.sequenceDirty = false;
    SequencerTransport::clearConfirmed (transport.get(), 0, 1);
    EXPECT_FALSE (dirty());
    EXPECT_EQ (notices.count, 2);

    processor.sequencerSteps[0][0][0] = true;
    // The dialog can outlast the transport, so a null pointer must be accepted and must change
    // nothing.
    SequencerTransport::clearConfirmed (nullptr, 0, 1);
    EXPECT_TRUE (processor.sequencerSteps[0][0][0].load());
}

TEST_F (SequencerTransportTest, RandomFillsTheCurrentPattern)
{
    processor.sounds[0].name = "Kick";  // a primary kick always hits the first step
    // A pattern other than 0 shows that the fill follows the current pattern, and the check on
    // pattern 0 that it stays inside it.
    processor.currentPattern = 2;
    transport->randomClicked();
    EXPECT_TRUE (processor.sequencerSteps[2][0][0].load());
    EXPECT_FALSE (processor.sequencerSteps[0][0][0].load());
    EXPECT_TRUE (dirty());
    EXPECT_EQ (notices.count, 1);
}

TEST_F (SequencerTransportTest, GroupsPaintTheirOwnSection)
{
    processor.sequencerPlaying = true;
    // A pure red accent makes the lit face recognisable by comparing red with blue, without fixing
    // an exact shade.
    grid->accentColour = juce::Colour (0xffff0000);

    juce::Image image (juce::Image::ARGB, 214, 50, true);
    {
        juce::Graphics g (image);
        transport->playbackGroup.paint (g);
    }
    // The lit PLAY face carries the accent's red; STOP is unlit.
    const auto play = image.getPixelAt (24, 8);
    EXPECT_GT (play.getRed(), play.getBlue());
    EXPECT_GT (image.getPixelAt (100, 8).getAlpha(), 0);

    for (auto* group : { &transport->modeGroup, &transport->patternsGroup, &transport->songGroup, &transport->bpmGroup })
    {
        juce::Image other (juce::Image::ARGB, group->getWidth(), group->getHeight(), true);
        juce::Graphics g (other);
        group->paint (g);
        bool any = false;
        // The image starts fully transparent, so a single pixel with some alpha proves the group
        // drew something. Both loops stop at the first one.
        for (int y = 0; y < other.getHeight() && ! any; ++y)
            for (int x = 0; x < other.getWidth() && ! any; ++x)
                any = other.getPixelAt (x, y).getAlpha() > 0;
        EXPECT_TRUE (any) << group->getComponentID();
    }

    juce::Image help (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (help);
        transport->helpButton.setSize (20, 20);
        transport->helpButton.paintButton (g, true, false);
    }
    EXPECT_GT (help.getPixelAt (10, 2).getAlpha(), 0);
}
