/*
 * Turns computer keys into play control, armed mute and solo, pattern choice and pad hits.
 * keyPressed tries these in that order and stops at the first match, so a command wins over a pad
 * on the same key. A pad hit starts in keyPressed and ends in keyStateChanged, which looks for
 * released keys. The focus handlers keep the keyboard on the pads.
 */
#include "ui/editor/MainPanel.h"

#include "dsp/PadNotes.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

namespace
{
using DSP::firstPadNote;
// The twelve pads use consecutive notes, so subtracting firstPadNote gives a pad index from 0 to
// 11.
constexpr int lastPadNote = firstPadNote + 11;

bool isPadNote (int note) noexcept { return note >= firstPadNote && note <= lastPadNote; }

juce::juce_wchar upperAscii (juce::juce_wchar c) noexcept
{
    return c >= 'a' && c <= 'z' ? (juce::juce_wchar) (c - 'a' + 'A') : c;
}

// The key map holds upper-case codes, but the X11 peer delivers the typed character as the
// key code: a plain "q" arrives as 113, Shift+Q or Caps Lock+q as 81.
int padKeyCode (const juce::KeyPress& key) noexcept
{
    const int code = key.getKeyCode();
    return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
}
} // namespace

// 0 is off, 1 waits for a pad to mute and 2 for one to solo. The sequencer has its own copy, so
// set the mode here to keep both equal.
void MainPanel::setArmedMode (int mode)
{
    armedMode = mode;
    sequencer.armedMode = mode;
}

bool MainPanel::keyPressed (const juce::KeyPress& key)
{
    heartbeat.wake();
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::spaceKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isCommandDown())
    {
        processor.toggleSequencerPlay();
        processor.notifyHostOfStateChange();
        sequencer.repaint();
        return true;
    }

    const auto character = upperAscii (key.getTextCharacter());

    if (character == 'S' || character == 'M')
    {
        setArmedMode (character == 'S' ? 2 : 1);
        sequencer.repaint();
        return true;
    }

    // One pad key uses up the armed mode. A key without a pad leaves it armed and goes on to the
    // tests below.
    if (armedMode != 0)
    {
        const auto mapped = drumPads.keyToNote.find ((int) character);
        if (mapped != drumPads.keyToNote.end() && isPadNote (mapped->second))
        {
            const auto row = mapped->second - firstPadNote;
            if (armedMode == 1)
                processor.toggleSequencerMute (row);
            else
                processor.toggleSequencerSolo (row);
            setArmedMode (0);
            sequencer.repaint();
            return true;
        }
    }

    // Compares the key code because Alt can change the typed character. Alt+3 gives '3' - '1' = 2,
    // the third pattern.
    if (code >= '1' && code <= '4' && mods.isAltDown())
    {
        processor.selectSequencerPattern (code - '1');

        // A lock step belongs to one pattern, so it is dropped when another becomes current and
        // kept when the same one is chosen again.
        if (sequencer.selectedLockPattern >= 0 && sequencer.selectedLockLane >= 0 && sequencer.selectedLockStep >= 0
            && sequencer.selectedLockPattern != processor.currentPattern.load())
        {
            sequencer.selectedLockPattern = sequencer.selectedLockLane = sequencer.selectedLockStep = -1;
            if (sequencer.onLockStepSelected)
                sequencer.onLockStepSelected (-1, -1, -1);
            sequencer.repaint();
        }

        setArmedMode (0);
        sequencer.repaint();
        return true;
    }

    const auto mapped = drumPads.keyToNote.find (padKeyCode (key));
    if (mapped == drumPads.keyToNote.end())
        return false;

    // Each auto-repeat arrives as a press and plays the pad again.
    if (isPadNote (mapped->second))
        drumPads.triggerPadOn (mapped->second - firstPadNote);
    // A mapped key counts as handled even if its note lies outside the pads.
    return true;
}

// JUCE reports only that some key changed, so the mapped keys are polled. The pressed flag limits
// note-offs to pads that are sounding as held.
bool MainPanel::keyStateChanged (bool)
{
    for (const auto& [keyCode, note] : drumPads.keyToNote)
    {
        if (! isPadNote (note))
            continue;

        auto& pad = drumPads.pads[(size_t) (note - firstPadNote)];
        if (pad.pressed && ! juce::KeyPress::isKeyCurrentlyDown (keyCode))
        {
            processor.keyboardState.noteOff (1, note, 0.0f);
            pad.pressed = false;
        }
    }

    drumPads.repaint();
    return false;
}

// The pads take no keys themselves; holding the focus on them brings their key events here.
void MainPanel::mouseDown (const juce::MouseEvent&)
{
    drumPads.grabKeyboardFocus();
}

void MainPanel::focusGained (FocusChangeType)
{
    // JUCE can give focus only to a component that is showing.
    if (drumPads.isShowing())
        drumPads.grabKeyboardFocus();
}
