#include "tests/ui/editor/MainPanelTestSupport.h"

using namespace MainPanelTest;

namespace
{
using KeyboardShortcuts = PanelFixture;

juce::KeyPress key (int code, int modifiers = 0, juce::juce_wchar character = 0)
{
    return juce::KeyPress (code, juce::ModifierKeys (modifiers), character);
}

juce::KeyPress letter (char c, int modifiers = 0)
{
    const auto upper = (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) c);
    return key (upper, modifiers, (juce::juce_wchar) c);
}
} // namespace

TEST_F (KeyboardShortcuts, SpaceStartsAndStopsOnlyWithoutModifiers)
{
    auto& p = panel();
    for (int modifier : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
    {
        p.keyPressed (key (juce::KeyPress::spaceKey, modifier, ' '));
        EXPECT_FALSE (processor->sequencerPlaying.load()) << modifier;
    }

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
    processor->sequencerRestartRequested = false;
    p.keyPressed (key (juce::KeyPress::spaceKey, 0, ' '));
    EXPECT_FALSE (processor->sequencerPlaying.load());
    EXPECT_EQ (processor->songPosition.load(), 5);
    EXPECT_FALSE (processor->sequencerRestartRequested.load());
    EXPECT_FALSE (manager().sequenceDirty.load());
}

TEST_F (KeyboardShortcuts, ArmingThenAPadKeyTogglesTheRowsMuteOrSolo)
{
    auto& p = panel();
    EXPECT_TRUE (p.keyPressed (letter ('m')));
    EXPECT_EQ (p.armedMode, 1);
    EXPECT_EQ (p.sequencer.armedMode, 1);

    // A key that is no pad key keeps the arming and is not consumed.
    EXPECT_FALSE (p.keyPressed (letter ('x')));
    EXPECT_EQ (p.armedMode, 1);

    EXPECT_TRUE (p.keyPressed (letter ('q')));
    EXPECT_TRUE (processor->sequencerMutes[0].load());
    EXPECT_TRUE (manager().sequenceDirty.load());
    EXPECT_EQ (p.armedMode, 0);
    EXPECT_EQ (p.sequencer.armedMode, 0);
    EXPECT_FALSE (processor->keyboardState.isNoteOn (1, 36));

    // Modifiers do not matter to arming: Shift+S arms solo.
    p.keyPressed (letter ('S', juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (p.armedMode, 2);
    p.keyPressed (letter ('7'));
    EXPECT_TRUE (processor->sequencerSolos[10].load());
    EXPECT_EQ (p.armedMode, 0);
}

TEST_F (KeyboardShortcuts, AltAndADigitChoosesAPatternByMode)
{
    auto& p = panel();
    const auto alt = [] (char digit) { return key (digit, juce::ModifierKeys::altModifier, (juce::juce_wchar) digit); };

    p.keyPressed (alt ('3'));
    EXPECT_EQ (processor->currentPattern.load(), 2);

    processor->sequencerPlaying = true;
    p.keyPressed (alt ('2'));
    EXPECT_EQ (processor->queuedPattern.load(), 1);
    EXPECT_EQ (processor->currentPattern.load(), 2);
    EXPECT_FALSE (manager().sequenceDirty.load());

    processor->songMode = true;
    processor->songPosition = 15;
    p.keyPressed (alt ('1'));
    EXPECT_EQ (processor->songChain[0].load(), 0);
    EXPECT_EQ (processor->queuedPattern.load(), -1);

    processor->songChain[0] = 0;
    processor->sequencerPlaying = false;
    manager().sequenceDirty = false;
    p.keyPressed (alt ('4'));
    EXPECT_EQ (processor->songChain[0].load(), 3);
    EXPECT_EQ (processor->songPosition.load(), 0);
    EXPECT_EQ (processor->currentPattern.load(), 3);
    EXPECT_TRUE (manager().sequenceDirty.load());
}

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
    processor->midiMapping[0] = 5;
    EXPECT_TRUE (p.keyPressed (letter ('Q', juce::ModifierKeys::shiftModifier)));
    EXPECT_TRUE (processor->keyboardState.isNoteOn (1, 36));
    EXPECT_TRUE (p.drumPads.pads[0].pressed);
    EXPECT_EQ (p.drumPads.pads[0].flash, 1.0f);
    EXPECT_EQ (p.drumPads.selectedSound, 5);
    EXPECT_EQ (p.soundControls.soundIndex, 5);

    EXPECT_TRUE (p.keyPressed (letter ('U', juce::ModifierKeys::altModifier)));
    EXPECT_TRUE (processor->keyboardState.isNoteOn (1, 47));

    // No key is held down here, so every pressed pad is released.
    EXPECT_FALSE (p.keyStateChanged (false));
    EXPECT_FALSE (processor->keyboardState.isNoteOn (1, 36));
    EXPECT_FALSE (processor->keyboardState.isNoteOn (1, 47));
    EXPECT_FALSE (p.drumPads.pads[0].pressed);

    for (int code : { juce::KeyPress::leftKey, juce::KeyPress::returnKey, (int) 'Z' })
        EXPECT_FALSE (p.keyPressed (key (code))) << code;
}
