#include "ui/sound/SoundControlsComponent.h"

#include <algorithm>
#include <memory>

//==============================================================================
// The panel's mouse goes to the layout editor while it is on, else to the panel's own clicks.
void SoundControlsComponent::mouseDown (const juce::MouseEvent& e)
{
    if (layoutEditMode)
        layoutEditorMouseDown (e);
    else
        panelMouseDown (e);
}

// The panel's own clicks start no drag.
void SoundControlsComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (layoutEditMode)
        layoutEditorMouseDrag (e);
}

// Whatever the mode, so that a drag the layout editor started ends even when the editor
// was switched off during it.
void SoundControlsComponent::mouseUp (const juce::MouseEvent&)
{
    endLayoutDrag();
}

//==============================================================================
// Outside the layout editor: renaming the sound and the automation menu of a control.
std::unique_ptr<KlavorinAlertWindow> SoundControlsComponent::createRenameWindow()
{
    auto window = std::make_unique<KlavorinAlertWindow> ("Rename Sound", "Enter new name:", juce::MessageBoxIconType::NoIcon, this);
    const auto current = soundIndex >= 0 && soundIndex < KlavorinV2AudioProcessor::numSounds
                             ? processor.getSoundName (soundIndex)
                             : juce::String();
    window->addTextEditor ("name", current, {});
    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return window;
}

void SoundControlsComponent::renameWindowFinished (int result, const juce::String& typedName)
{
    if (result != 1 || soundIndex < 0 || soundIndex >= KlavorinV2AudioProcessor::numSounds)
        return;

    // Taken as typed: an empty name is a name too. The same name again is no edit.
    if (typedName == processor.getSoundName (soundIndex))
        return;
    processor.setSoundName (soundIndex, typedName);
    processor.presetManager.kitDirty = true;
    repaint();
    if (auto* editor = findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->repaint();
}

// The clicked component or the nearest of its parents inside the panel that is bound to a parameter.
juce::Component* SoundControlsComponent::parameterControlAt (juce::Component* clicked) const
{
    for (auto* c = clicked; c != nullptr && c != this; c = c->getParentComponent())
        if (controlParameterIds.count (c) > 0)
            return c;
    return nullptr;
}

int SoundControlsComponent::automationLaneCount (int sound, const juce::String& parameterId) const
{
    // The copy is taken under the store's mutex; counting needs no lock.
    const auto lanes = processor.automationStore.copyCurrentLanes();
    const auto id = parameterId.toStdString();
    return (int) std::count_if (lanes.begin(), lanes.end(),
                                [sound, &id] (const DSP::AutomationLane& lane) { return lane.sound == sound && lane.parameter == id; });
}

juce::PopupMenu SoundControlsComponent::makeControlMenu (int laneCount)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (juce::String (laneCount) + " automation lane(s)");
    menu.addItem (1, "Add automation lane", true, false);
    return menu;
}

void SoundControlsComponent::controlMenuChosen (juce::Component::SafePointer<SoundControlsComponent> panel, int result, int sound,
                                                const juce::String& parameterId)
{
    if (result != 1 || panel == nullptr || ! panel->onAddAutomationLane)
        return;
    panel->onAddAutomationLane (sound, parameterId);
}


void SoundControlsComponent::panelMouseDown (const juce::MouseEvent& e)
{
    const auto point = e.getEventRelativeTo (this).getPosition();
    auto* clicked = e.originalComponent;

    if (auto* control = e.mods.isPopupMenu() ? parameterControlAt (clicked) : nullptr)
    {
        const auto sound = soundIndex;
        const auto parameterId = controlParameterIds.at (control);
        juce::Component::SafePointer<SoundControlsComponent> safeThis (this);
        makeControlMenu (automationLaneCount (sound, parameterId))
            .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (control),
                            [safeThis, sound, parameterId] (int result) { controlMenuChosen (safeThis, result, sound, parameterId); });
        return;
    }

    if (clicked == this && point.y <= 31 && soundIndex >= 0 && point.x * 2 < getWidth())
    {
        juce::Component::SafePointer<SoundControlsComponent> safeThis (this);
        KlavorinAlertWindow::show (createRenameWindow(), [safeThis] (int result, KlavorinAlertWindow& window)
        {
            if (safeThis != nullptr)
                safeThis->renameWindowFinished (result, window.getTextEditorContents ("name"));
        });
    }
}
