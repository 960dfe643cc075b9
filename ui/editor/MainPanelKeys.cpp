#include "ui/editor/MainPanel.h"

#include "dsp/PadNotes.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"

namespace
{
using DSP::firstPadNote;
constexpr int lastPadNote = firstPadNote + 11;

bool isPadNote (int note) noexcept { return note >= firstPadNote && note <= lastPadNote; }

// A toggle is a load followed by an exchange; true when the stored value changed.
bool toggle (std::atomic<bool>& flag)
{
    const bool next = ! flag.load();
    return flag.exchange (next) != next;
}

bool setSlot (std::atomic<int>& slot, int value)
{
    return slot.exchange (value) != value;
}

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

void MainPanel::setArmedMode (int mode)
{
    armedMode = mode;
    sequencer.armedMode = mode;
}

bool MainPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    auto& manager = processor.presetManager;

    if (code == juce::KeyPress::spaceKey && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown() && ! mods.isCommandDown())
    {
        if (! processor.sequencerPlaying.load())
        {
            processor.currentSixteenth.store (0);
            if (processor.songMode.load())
            {
                processor.songPosition.store (0);
                processor.currentPattern.store (processor.songChain[0].load());
            }
            processor.sequencerRestartRequested.store (true);
        }
        processor.sequencerPlaying.store (! processor.sequencerPlaying.load());
        processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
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

    if (armedMode != 0)
    {
        const auto mapped = drumPads.keyToNote.find ((int) character);
        if (mapped != drumPads.keyToNote.end() && isPadNote (mapped->second))
        {
            const auto row = (size_t) (mapped->second - firstPadNote);
            auto& flag = armedMode == 1 ? processor.sequencerMutes[row] : processor.sequencerSolos[row];
            if (toggle (flag))
                manager.sequenceDirty.store (true);
            setArmedMode (0);
            sequencer.repaint();
            return true;
        }
    }

    if (code >= '1' && code <= '4' && mods.isAltDown())
    {
        const int pattern = code - '1';
        const bool playing = processor.sequencerPlaying.load();

        if (processor.songMode.load())
        {
            if (playing)
            {
                const int slot = (processor.songPosition.load() + 1) % SequencerState::numSongSlots;
                if (setSlot (processor.songChain[(size_t) slot], pattern))
                    manager.sequenceDirty.store (true);
                processor.queuedPattern.store (-1);
            }
            else
            {
                if (setSlot (processor.songChain[0], pattern))
                    manager.sequenceDirty.store (true);
                processor.songPosition.store (0);
                processor.currentPattern.store (pattern);
            }
        }
        else if (playing)
        {
            // The engine switches at the end of the bar.
            processor.queuedPattern.store (pattern);
        }
        else
        {
            processor.currentPattern.store (pattern);
        }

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
    return true;
}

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
    if (drumPads.isShowing())
        drumPads.grabKeyboardFocus();
}
