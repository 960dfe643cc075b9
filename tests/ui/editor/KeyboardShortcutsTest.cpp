/*
 * Feeds synthetic key presses to the editor's main panel and checks the result in the processor's
 * state and the panel's child components. The first tests call the panel's keyPressed directly;
 * the KeyRouting suite starts at a focused child and climbs the parents, in the full and the
 * compact view. A key-up is played by keyStateChanged (false), which works because no real key is
 * down while the tests run. The tests pass no audio, so what they read is what the key handlers
 * wrote.
 */
#include "tests/ui/editor/MainPanelTestSupport.h"

using namespace MainPanelTest;

namespace
{
using KeyboardShortcuts = PanelFixture;

// The character defaults to 0, so a bare code such as the left arrow carries no text.
juce::KeyPress key (int code, int modifiers = 0, juce::juce_wchar character = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), character);
}

// A key press as JUCE's X11 peer delivers it: the typed character is the key code too, so a
// plain "q" arrives as 113 and Shift+Q or Caps Lock+q as 81. With Ctrl held the text is a
// control character, and the key code falls back to the key's symbol.
juce::KeyPress letter (juce::juce_wchar typed, int modifiers = 0)
{
    // Digits and punctuation are exempt: with Ctrl they keep their own character as text.
    const bool control = (modifiers & juce::ModifierKeys::ctrlModifier) != 0 && juce::CharacterFunctions::isLetter (typed);
    // Masking with 0x1f gives the control character: 'q' is 0x71, so Ctrl+q carries the text 0x11,
    // which is 17.
    const auto text = control ? (juce::juce_wchar) (typed & 0x1f) : typed;
    // Text below 0x20 cannot serve as the key code, so Ctrl+q is sent with code 113 and text 17,
    // while Shift+Q has 81 for both.
    return key ((int) text < 0x20 ? (int) typed : (int) text, modifiers, text);
}
} // namespace

TEST_F (KeyboardShortcuts, SpaceStartsAndStopsOnlyWithoutModifiers)
{
    auto& p = panel();
    // The sequencer is stopped at this point, so a start caused by any of the three modifiers
    // would show in the flag.
    for (int modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        p.keyPressed (key (juce::KeyPress::spaceKey, modifier, ' '));
        EXPECT_FALSE (processor->sequencerPlaying.load()) << modifier;
    }

    // Stale values everywhere: a start in song mode must rewind position 7 and sixteenth 9 to 0
    // and take the pattern from the first chain slot, here 2.
    processor->songMode = true;
    processor->songChain[0] = 2;
    processor->songPosition = 7;
    processor->currentSixteenth = 9;
    EXPECT_TRUE (p.keyPressed (key (juce::KeyPress::spaceKey, 0, ' ')));
    EXPECT_TRUE (processor->sequencerPlaying.load());
    EXPECT_TRUE (processor->sequencerRestartRequested.load());
    EXPECT_EQ (processor->songPosition.load(), 0);
    EXPECT_EQ (processor->currentPattern.load(), 2);
    EXPECT_EQ (processor->currentSixteenth.load(), 0);

    // Stopping changes neither the position nor the pattern.
    processor->songPosition = 5;
    // The start raised this flag; it is lowered by hand so that the check below can tell whether
    // stopping raises it again.
    processor->sequencerRestartRequested = false;
    p.keyPressed (key (juce::KeyPress::spaceKey, 0, ' '));
    EXPECT_FALSE (processor->sequencerPlaying.load());
    EXPECT_EQ (processor->songPosition.load(), 5);
    EXPECT_FALSE (processor->sequencerRestartRequested.load());
    // Starting, rewinding and stopping are no edits, so they must not mark the sequence as
    // unsaved.
    EXPECT_FALSE (manager().sequenceDirty.load());
}

// armedMode is 0 for nothing, 1 for mute and 2 for solo, and the panel and its sequencer must hold
// the same value. The next pad key is then spent on the row with its index instead of playing a
// note.
TEST_F (KeyboardShortcuts, ArmingThenAPadKeyTogglesTheRowsMuteOrSolo)
{
    auto& p = panel();
    EXPECT_TRUE (p.keyPressed (letter ('m')));
    EXPECT_EQ (p.armedMode, 1);
    EXPECT_EQ (p.sequencer.armedMode, 1);

    // A key that is no pad key keeps the arming and is not consumed.
    EXPECT_FALSE (p.keyPressed (letter ('x')));
    EXPECT_EQ (p.armedMode, 1);

    // 'q' is the first pad key, so it mutes row 0, marks the sequence edited and disarms both
    // components. Note 36, which it would otherwise play, has to stay off.
    EXPECT_TRUE (p.keyPressed (letter ('q')));
    EXPECT_TRUE (processor->sequencerMutes[0].load());
    EXPECT_TRUE (manager().sequenceDirty.load());
    EXPECT_EQ (p.armedMode, 0);
    EXPECT_EQ (p.sequencer.armedMode, 0);
    EXPECT_FALSE (processor->keyboardState.isNoteOn (1, 36));

    // Modifiers do not matter to arming: Shift+S arms solo.
    p.keyPressed (letter ('S', juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (p.armedMode, 2);
    // '7' belongs to note 46, and 46 - 36 gives row 10.
    p.keyPressed (letter ('7'));
    EXPECT_TRUE (processor->sequencerSolos[10].load());
    EXPECT_EQ (p.armedMode, 0);
}

// The digit is one more than the pattern index. Where that index goes depends on the mode:
// straight to the current pattern when stopped, to the queue while playing, and into the song
// chain in song mode.
TEST_F (KeyboardShortcuts, AltAndADigitChoosesAPatternByMode)
{
    auto& p = panel();
    const auto alt = [] (char digit) { return key (digit, juce::ModifierKeys::altModifier, (juce::juce_wchar) digit); };

    p.keyPressed (alt ('3'));
    EXPECT_EQ (processor->currentPattern.load(), 2);

    // While playing, Alt+2 only queues index 1. The current pattern stays at 2, and choosing a
    // pattern is not an edit of the sequence.
    processor->sequencerPlaying = true;
    p.keyPressed (alt ('2'));
    EXPECT_EQ (processor->queuedPattern.load(), 1);
    EXPECT_EQ (processor->currentPattern.load(), 2);
    EXPECT_FALSE (manager().sequenceDirty.load());

    // Still playing, but now in song mode: the chain takes the choice, and the index 1 queued
    // above must be gone, which -1 stands for.
    processor->songMode = true;
    processor->songPosition = 15;
    p.keyPressed (alt ('1'));
    EXPECT_EQ (processor->songChain[0].load(), 0);
    EXPECT_EQ (processor->queuedPattern.load(), -1);

    processor->songChain[0] = 0;
    processor->sequencerPlaying = false;
    // Lowered so that the last check sees only what Alt+4 does: a write into the chain is an edit,
    // unlike the plain pattern choice earlier.
    manager().sequenceDirty = false;
    p.keyPressed (alt ('4'));
    EXPECT_EQ (processor->songChain[0].load(), 3);
    EXPECT_EQ (processor->songPosition.load(), 0);
    EXPECT_EQ (processor->currentPattern.load(), 3);
    EXPECT_TRUE (manager().sequenceDirty.load());
}

// A selected lock step belongs to one pattern, so moving from pattern 0 to 3 has to clear it in
// the grid and in the inspector. The same key press also ends the solo arming.
TEST_F (KeyboardShortcuts, APatternChangeDropsALockStepOfAnotherPattern)
{
    auto& p = panel();
    p.sequencer.selectedLockPattern = 0;
    p.sequencer.selectedLockLane = 0;
    p.sequencer.selectedLockStep = 3;
    p.keyPressed (letter ('s'));
    // "4" is no pad key, so the arming does not take it; "2" would toggle pad 1's solo.
    p.keyPressed (key ('4', juce::ModifierKeys::altModifier, '4'));
    EXPECT_EQ (processor->currentPattern.load(), 3);
    EXPECT_EQ (p.sequencer.selectedLockStep, -1);
    EXPECT_EQ (p.lockInspector.step, -1);
    EXPECT_EQ (p.armedMode, 0);
}

TEST_F (KeyboardShortcuts, PadKeysPlayByKeyCodeAndReleaseWhenTheKeyIsUp)
{
    auto& p = panel();
    // Pad 0 is mapped to sound 5 to keep the two indices apart: the note, the pressed state and
    // the flash go by pad, the selected sound goes by the mapping.
    processor->midiMapping[0] = 5;
    EXPECT_TRUE (p.keyPressed (letter ('Q', juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (processor->keyboardState.isNoteOn (1, 36));
    EXPECT_TRUE (p.drumPads.pads[0].pressed);
    EXPECT_EQ (p.drumPads.pads[0].flash, 1.0f);
    EXPECT_EQ (p.drumPads.selectedSound, 5);
    EXPECT_EQ (p.soundControls.soundIndex, 5);

    // A second pad goes down while the first is still held, so the release below has two notes to
    // end.
    EXPECT_TRUE (p.keyPressed (letter ('u', juce::ModifierKeys::altModifier)));
    EXPECT_TRUE (processor->keyboardState.isNoteOn (1, 47));

    // No key is held down here, so every pressed pad is released.
    EXPECT_FALSE (p.keyStateChanged (false));
    EXPECT_FALSE (processor->keyboardState.isNoteOn (1, 36));
    EXPECT_FALSE (processor->keyboardState.isNoteOn (1, 47));
    EXPECT_FALSE (p.drumPads.pads[0].pressed);

    for (int code : { juce::KeyPress::leftKey, juce::KeyPress::returnKey, (int) 'Z' })
        EXPECT_FALSE (p.keyPressed (key (code))) << code;
}

// Together the cases reach each note from 36 to 47. The letters q to u lie on the white keys of a
// piano octave and the digits 2, 3, 5, 6 and 7 on the black ones.
TEST_F (KeyboardShortcuts, EveryPadKeyPlaysAsX11DeliversIt)
{
    constexpr auto shift = juce::ModifierKeys::shiftModifier;
    constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
    constexpr auto alt = juce::ModifierKeys::altModifier;

    // Plain, Shift, Caps Lock (upper case with no modifier), Ctrl and Alt, and the digit row.
    const struct
    {
        juce::juce_wchar typed;
        int modifiers;
        int note;
    } cases[] = { { 'q', 0, 36 },     { 'Q', shift, 36 }, { 'Q', 0, 36 },     { 'q', ctrl, 36 }, { 'q', alt, 36 },
                  { '2', 0, 37 },     { 'w', 0, 38 },     { '3', 0, 39 },     { 'e', 0, 40 },    { 'R', 0, 41 },
                  { '5', alt, 42 },   { 't', 0, 43 },     { '6', 0, 44 },     { 'y', 0, 45 },    { '7', 0, 46 },
                  { 'u', 0, 47 },     { 'U', shift, 47 } };

    auto& p = panel();
    for (const auto& c : cases)
    {
        const auto press = letter (c.typed, c.modifiers);
        EXPECT_TRUE (p.keyPressed (press)) << press.getTextDescription();
        EXPECT_TRUE (processor->keyboardState.isNoteOn (1, c.note)) << press.getTextDescription();
        // The release must come within the loop: several cases share note 36, and one left
        // sounding would let the next case pass without playing.
        p.keyStateChanged (false);
        EXPECT_FALSE (processor->keyboardState.isNoteOn (1, c.note)) << press.getTextDescription();
    }

    // Neither the letters beside the map nor Shift+2 ("@" on X11) play a pad.
    for (auto typed : { 'i', 'a', 'z', '@', '1', '8' })
        EXPECT_FALSE (p.keyPressed (letter (typed))) << (char) typed;
    // Sweeps the whole pad range after the refused presses, so a note started by a press that
    // still returned false is caught too.
    for (int note = 36; note <= 47; ++note)
        EXPECT_FALSE (processor->keyboardState.isNoteOn (1, note)) << note;
}

TEST_F (KeyboardShortcuts, ArmingWorksWithLowerAndUpperCaseLetters)
{
    auto& p = panel();
    // 'M' without a modifier is what Caps Lock gives. The 'e' after it belongs to note 40, hence
    // row 4.
    p.keyPressed (letter ('M'));
    p.keyPressed (letter ('e'));
    EXPECT_TRUE (processor->sequencerMutes[4].load());

    p.keyPressed (letter ('s'));
    // 'Y' belongs to note 45, hence row 9; the arming takes the key, so note 45 stays off.
    p.keyPressed (letter ('Y', juce::ModifierKeys::shiftModifier));
    EXPECT_TRUE (processor->sequencerSolos[9].load());
    EXPECT_EQ (p.armedMode, 0);
    EXPECT_FALSE (processor->keyboardState.isNoteOn (1, 45));
}

//==============================================================================
namespace
{
// Key events climb from the focused component through its parents until one takes them,
// as JUCE's component peer sends them.
bool pressFrom (juce::Component& focused, const juce::KeyPress& press)
{
    // The focused component is asked first. False means that even the topmost parent passed the
    // key on, which is how a key reaches the host.
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyPressed (press))
            return true;
    return false;
}

// The same climb for a key-up. The panel returns false after releasing its pads, so the event may
// travel on to the parents above it.
void releaseFrom (juce::Component& focused)
{
    for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
        if (c->keyStateChanged (false))
            return;
}

// The parameter pairs the compact flag with the index that focusedComponent turns into a starting
// component.
struct KeyRouting : MainPanelTest::PanelFixture, ::testing::WithParamInterface<std::tuple<bool, int>>
{
    // Where the focus rests after a click: on a pad, a step, a knob or the header.
    juce::Component& focusedComponent (int which)
    {
        auto& p = panel();
        switch (which)
        {
            case 0: return p.drumPads;
            case 1: return p.sequencer;
            case 2: return *p.soundControls.oscPitchSlider;
            default: return p.presetTitleButton;
        }
    }
};
} // namespace

// The compact view moves the pads to another parent, which changes the chain a key press climbs.
// The same shortcuts must therefore work from each starting place in both views.
TEST_P (KeyRouting, BothViewsAnswerEveryShortcutFromWhereTheFocusRests)
{
    const auto [compact, which] = GetParam();
    editor->setBounds (0, 0, 1600, 1000);
    editor->setCompactView (compact);
    ASSERT_EQ (editor->compactView, compact);
    // Makes sure the pads really changed parent; otherwise the compact cases would repeat the full
    // ones.
    ASSERT_EQ (panel().drumPads.getParentComponent() == &editor->stickyPads, compact);

    auto* start = &focusedComponent (which);
    ASSERT_NE (start, nullptr);

    EXPECT_TRUE (pressFrom (*start, letter ('q')));
    EXPECT_TRUE (processor->keyboardState.isNoteOn (1, 36));
    releaseFrom (*start);
    EXPECT_FALSE (processor->keyboardState.isNoteOn (1, 36));

    EXPECT_TRUE (pressFrom (*start, letter ('m')));
    // 'w' belongs to note 38, hence row 2. It also uses up the arming, which would otherwise catch
    // the '2' pressed further down.
    EXPECT_TRUE (pressFrom (*start, letter ('w')));
    EXPECT_TRUE (processor->sequencerMutes[2].load());

    EXPECT_TRUE (pressFrom (*start, letter (' ')));
    EXPECT_TRUE (processor->sequencerPlaying.load());
    // Stopped by hand, because Alt+2 while playing would only queue the pattern and leave
    // currentPattern as it was.
    processor->sequencerPlaying = false;

    EXPECT_TRUE (pressFrom (*start, letter ('2', juce::ModifierKeys::altModifier)));
    EXPECT_EQ (processor->currentPattern.load(), 1);

    // Keys that are no shortcut go on to the host.
    EXPECT_FALSE (pressFrom (panel().drumPads, key (juce::KeyPress::returnKey)));
}

namespace
{
std::string routingCaseName (const ::testing::TestParamInfo<std::tuple<bool, int>>& info)
{
    // The order must match the switch in focusedComponent, since the same index picks both: (true,
    // 1) is named "CompactStep".
    static const char* places[] = { "Pad", "Step", "Knob", "Header" };
    return std::string (std::get<0> (info.param) ? "Compact" : "Full") + places[std::get<1> (info.param)];
}
} // namespace

// Two views times four places make eight cases; the end of the range, 4, is excluded, so the name
// table is not overrun.
INSTANTIATE_TEST_SUITE_P (FullAndCompact, KeyRouting, ::testing::Combine (::testing::Bool(), ::testing::Range (0, 4)),
                          routingCaseName);
