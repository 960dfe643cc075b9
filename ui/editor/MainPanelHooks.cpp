/*
 * Carries a change in one part of the panel over to the others: palette, selected lane, lock step,
 * wanted parameter or layout mode. The handlers write the child components' fields directly and
 * then ask for a repaint. Where the sound changes, the sound controls get the new index before a
 * selected lock step is announced again.
 */
#include "ui/editor/MainPanel.h"

#include "processor/PluginProcessor.h"
#include "ui/look/KlavorinTheme.h"

// The grid's step and lock colours and its LOCK button follow the sound panel's palette;
// its accent follows the theme (set by the constructor and the theme switch).
void MainPanel::colourStepGrid()
{
    sequencer.stepColour = soundControls.sequencerStepColour();
    sequencer.lockColour = soundControls.sectionColour ("resonators");
    sequencer.repaint();

    auto& lock = sequencer.lockButton;
    lock.setColour (juce::TextButton::buttonColourId, KlavorinTheme::studioLight ? KlavorinTheme::surfaceRaised : juce::Colour (0xff303640));
    lock.setColour (juce::TextButton::buttonOnColourId, sequencer.lockColour);
    lock.setColour (juce::TextButton::textColourOnId, KlavorinTheme::studioLight ? KlavorinTheme::text : KlavorinTheme::backgroundBottom);
    sequencer.repaint();
}

// Needs the new palette in KlavorinTheme beforehand, because the grid and lock button colours are
// copied from it here.
void MainPanel::paletteChanged()
{
    colourStepGrid();

    lookAndFeel.refreshTheme();
    sendLookAndFeelChange();
    recolourPresetWindow();

    if (onThemeChanged)
        onThemeChanged();
    repaint();
}

void MainPanel::laneSelected (int lane)
{
    // The lane's sound is looked up, as it need not have the lane's number. A result outside 0 to
    // 11 leaves the selection alone.
    const int sound = processor.soundForPad (lane);
    if (sound >= 0 && sound <= 11)
        selectSound (sound, lane);
}

void MainPanel::lockStepSelected (int pattern, int lane, int step)
{
    soundControls.setLockTarget (pattern, lane, step);
    lockInspector.showStep (pattern, lane, step);
}

void MainPanel::locateParameter (int sound, const juce::String& parameterId)
{
    if (sound < 0 || sound > 11)
        return;

    // selectSound is not called here because it would clear a lock step on another sound's lane.
    if (sound != drumPads.selectedSound)
    {
        automationEditor.setCurrentSound (sound, -1);
        drumPads.selectedSound = sound;
        drumPads.repaint();
        if (sequencer.selectedSound != sound)
        {
            sequencer.selectedSound = sound;
            sequencer.repaint();
        }
        soundControls.setSoundIndex (sound);

        // Unlike a selection from a pad, a lock step on another sound's lane stays selected.
        if (sequencer.selectedLockPattern >= 0 && sequencer.selectedLockLane >= 0 && sequencer.selectedLockStep >= 0
            && processor.soundForPad (sequencer.selectedLockLane) == sound && sequencer.onLockStepSelected)
            sequencer.onLockStepSelected (sequencer.selectedLockPattern, sequencer.selectedLockLane, sequencer.selectedLockStep);

        retargetBrowser();
        updatePresetTitle();
    }

    soundControls.locateParameterControl (parameterId);
}

void MainPanel::layoutToggled()
{
    const bool on = layoutButton.getToggleState();

    // The first flag covers the component itself, the second its children. The bypass area's own
    // surface takes no clicks in either mode; its children do outside layout editing.
    transport.helpButton.setInterceptsMouseClicks (! on, ! on);
    transport.patternActions.setVisible (! on);
    transport.bypassActions.setInterceptsMouseClicks (false, ! on);
    transport.updateToolbarBounds();

    soundControls.setLayoutEditing (on);
    soundControls.repaint();

    if (onLayoutEditingChanged)
        onLayoutEditingChanged (on);
}
