/*
 * Carries out what a user can do to the panel's selected sound: reset, evolve, copy, paste, load a
 * sample, open the advanced controls and add an automation lane from a comb point. The bulk edits
 * walk the parameters whose IDs begin with the sound's prefix and send new values through
 * writeParameter. The clipboard lives in processor.presetManager: copySound files values under IDs
 * without a prefix, and pasteSound puts the target sound's prefix back. Dialogs and menus answer
 * later, so their callbacks hold a SafePointer to the panel and test it first.
 */
#include "ui/sound/SoundControlsComponent.h"

#include "processor/HostParameters.h"
#include "sequencer/StateIdentifiers.h"
#include "ui/sound/ResonatorGrid.h"

#include <algorithm>
#include <array>

namespace
{
// Evolve leaves the sound's routing, level, placement and oscillator kind alone.
constexpr std::array<const char*, 5> evolveKeeps { "outputBus", "chokeGroup", "pan", "masterVol", "oscWaveform" };
// Largest move in normalised units, either way: a parameter at 0.50 ends between 0.47 and 0.53.
constexpr float evolveStep = 0.03f;

// Expects the ID with the sound's prefix already cut off; a full ID would match nothing in the
// list.
bool evolveSkips (const juce::String& parameterId)
{
    // juce::String compares its text with the characters id points to, so this is a match by
    // content, not by pointer.
    return std::any_of (evolveKeeps.begin(), evolveKeeps.end(), [&parameterId] (const char* id) { return parameterId == id; });
}

using StateIds::dataProperty;
using StateIds::sampleType;
using StateIds::samplesType;
using StateIds::voiceIndexProperty;
} // namespace

// A plain parameter write that the host and the attachments see, without a gesture.
void SoundControlsComponent::writeParameter (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    // setValue tells no listener, so the message has to follow it, or the controls would keep
    // showing the old value.
    parameter.setValue (normalisedValue);
    parameter.sendValueChangedMessageToListeners (normalisedValue);
}

//==============================================================================
juce::String SoundControlsComponent::resetPadMessage (int sound)
{
    // Sounds count from 0 and pads from 1, so sound 0 is named as pad 1.
    return "Reset pad " + juce::String (sound + 1) + " to its default settings?";
}

// The caller owns the window. The button results, 1 and 0, are what initSound's callback tests.
std::unique_ptr<KlavorinAlertWindow> SoundControlsComponent::createResetPadWindow (int sound)
{
    // JUCE returns the component itself when it has no parent, so top is never null here.
    auto* top = getTopLevelComponent();
    auto window = std::make_unique<KlavorinAlertWindow> ("Reset Pad", resetPadMessage (sound),
                                                         juce::MessageBoxIconType::QuestionIcon, top);
    window->addButton ("Reset", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Centres the window over the top-level component: with that at x 200 and 1000 wide, a window
    // 400 wide lands at 200 + 300 = 500.
    const auto area = top->getBounds();
    window->setBounds (area.getX() + (area.getWidth() - window->getWidth()) / 2,
                       area.getY() + (area.getHeight() - window->getHeight()) / 2,
                       window->getWidth(), window->getHeight());
    return window;
}

void SoundControlsComponent::initSound()
{
    if (soundIndex < 0)
        return;

    // Copied for the callback, so the reset hits the sound named in the question even if the panel
    // shows another one by then.
    const auto sound = soundIndex;
    juce::Component::SafePointer<SoundControlsComponent> safeThis (this);
    KlavorinAlertWindow::show (createResetPadWindow (sound), [safeThis, sound] (int result, KlavorinAlertWindow&)
    {
        // Cancel leaves everything alone, and safeThis is null if the panel was deleted while the
        // question was open.
        if (result == 1 && safeThis != nullptr)
            safeThis->resetSound (sound);
    });
}

void SoundControlsComponent::resetSound (int sound)
{
    if (sound < 0 || sound >= KlavorinV2AudioProcessor::numSounds)
        return;

    const auto prefix = HostParameters::idPrefix (sound);
    // The cast passes over parameters without a range, and the lookup in apvts passes over those
    // the state tree doesn't hold.
    for (auto* candidate : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (candidate);
        if (parameter == nullptr || ! parameter->getParameterID().startsWith (prefix)
            || processor.apvts.getParameter (parameter->getParameterID()) == nullptr)
            continue;

        // getDefaultValue is already normalised, which is what writeParameter takes.
        writeParameter (*parameter, parameter->getDefaultValue());
    }

    processor.presetManager.kitDirty = true;
    updateVisualizers();
}

void SoundControlsComponent::evolveSound()
{
    if (soundIndex < 0)
        return;

    const auto prefix = soundPrefix();
    juce::Random random;
    random.setSeedRandomly();

    const auto state = processor.apvts.state;
    for (const auto& child : state)
    {
        // The state also holds children that aren't parameters, such as the samples tree
        // pasteSound may add; having no ID property, they are passed over.
        if (! child.hasProperty (StateIds::idProperty))
            continue;

        const auto fullId = child.getProperty (StateIds::idProperty).toString();
        if (! fullId.startsWith (prefix) || evolveSkips (fullId.substring (prefix.length())))
            continue;

        auto* parameter = processor.apvts.getParameter (fullId);
        if (parameter == nullptr)
            continue;

        // r runs from 0 up to 1, so 2r - 1 gives a direction and a size: 0.40 with r = 0.75
        // becomes 0.40 + 0.5 * 0.03 = 0.415. The limit keeps values near either end inside 0 to 1.
        const auto value = parameter->getValue();
        const auto r = random.nextFloat();
        writeParameter (*parameter, juce::jlimit (0.0f, 1.0f, value + (2.0f * r - 1.0f) * evolveStep));
    }

    updateVisualizers();
}

void SoundControlsComponent::copySound()
{
    updateWaveformVisualizer();
    if (soundIndex < 0)
        return;

    auto& manager = processor.presetManager;
    // Emptied first, so nothing from an earlier copy can be pasted along with this one.
    manager.copiedSoundParameters.clear();
    const auto prefix = soundPrefix();

    for (auto* candidate : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (candidate);
        if (parameter == nullptr)
            continue;

        const auto fullId = parameter->getParameterID();
        if (fullId.startsWith (prefix) && processor.apvts.getParameter (fullId) != nullptr)
            manager.copiedSoundParameters[fullId.substring (prefix.length())] = parameter->getValue();
    }

    // Cleared before the search, so a sound without a sample doesn't leave the previous copy's
    // sample on the clipboard.
    manager.copiedSoundHasSample = false;
    manager.copiedSoundSample.reset();

    const auto state = processor.apvts.copyState();
    // A lookup on a missing tree gives an invalid tree, and so does a further lookup on that, so
    // one isValid test covers both steps.
    const auto sample = state.getChildWithName (samplesType).getChildWithProperty (voiceIndexProperty, soundIndex);
    if (sample.isValid())
    {
        // Null when the property is absent or isn't binary; the clipboard then counts as having no
        // sample.
        if (const auto* bytes = sample.getProperty (dataProperty).getBinaryData())
        {
            manager.copiedSoundSample = *bytes;
            manager.copiedSoundHasSample = true;
        }
    }

    pasteButton.setEnabled (lockPattern < 0 && ! manager.copiedSoundParameters.empty());
}

void SoundControlsComponent::pasteSound()
{
    auto& manager = processor.presetManager;
    if (soundIndex < 0 || manager.copiedSoundParameters.empty())
        return;

    const auto prefix = soundPrefix();
    // IDs that the target sound doesn't have are passed over.
    for (const auto& [id, value] : manager.copiedSoundParameters)
        if (auto* parameter = processor.apvts.getParameter (prefix + id))
            writeParameter (*parameter, value);

    // A copy without a sample changes parameters only; the target keeps whatever sample it has.
    if (! manager.copiedSoundHasSample)
        return;

    // A ValueTree is a handle to shared data, so appending to this local one changes the live
    // state. The null undo manager keeps these edits out of any undo history.
    auto state = processor.apvts.state;
    auto samples = state.getChildWithName (samplesType);
    if (! samples.isValid())
    {
        samples = juce::ValueTree (samplesType);
        state.appendChild (samples, nullptr);
    }

    auto sample = samples.getChildWithProperty (voiceIndexProperty, soundIndex);
    if (! sample.isValid())
    {
        sample = juce::ValueTree (sampleType);
        sample.setProperty (voiceIndexProperty, soundIndex, nullptr);
        samples.appendChild (sample, nullptr);
    }

    sample.setProperty (dataProperty, juce::var (manager.copiedSoundSample), nullptr);
    if (manager.onSetPadSample)
        manager.onSetPadSample (soundIndex, manager.copiedSoundSample);
}

void SoundControlsComponent::chooseSampleFile()
{
    if (soundIndex < 0 || lockPattern >= 0)
        return;

    // The callback holds the chooser, which keeps it alive while the dialog is open; destroying it
    // would end the dialog.
    auto chooser = std::make_shared<juce::FileChooser> ("Select Sample",
                                                         juce::File::getSpecialLocation (juce::File::userHomeDirectory),
                                                         "*.wav;*.aif;*.aiff", true);
    juce::Component::SafePointer<SoundControlsComponent> safeThis (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chooser, safeThis] (const juce::FileChooser& finished)
    {
        // A cancelled dialog gives an empty File, which sampleFileChosen turns away because it
        // doesn't exist.
        if (safeThis != nullptr)
            safeThis->sampleFileChosen (finished.getResult());
    });
}

// The sound shown when the dialog returns takes the sample, unless a lock step was
// chosen meanwhile.
void SoundControlsComponent::sampleFileChosen (const juce::File& file)
{
    if (soundIndex < 0 || lockPattern >= 0 || ! file.existsAsFile())
        return;

    // A file that held no audio, or none that could be read, leaves the sound as it was.
    if (processor.loadSample (soundIndex, file) != KlavorinV2AudioProcessor::SampleLoadResult::loaded)
        return;

    // Value 5 is the sixth entry of the waveform box, Sample. It is set only after a successful
    // load.
    if (auto* waveform = processor.apvts.getParameter (soundPrefix() + "oscWaveform"))
        writeParameter (*waveform, waveform->convertTo0to1 (5.0f));
}

//==============================================================================
void SoundControlsComponent::toggleAdvancedControls()
{
    showAdvancedControls = ! showAdvancedControls;
    advancedButton.setButtonText (showAdvancedControls ? "Close" : "Advanced");
    updateCymbalControlsVisibility();
    // The panel's size hasn't changed, so JUCE wouldn't lay it out by itself.
    resized();
    repaint();
}

// An empty ID greys out its item. The results 1 and 2 are read by resonatorPointMenuChosen.
juce::PopupMenu SoundControlsComponent::makeResonatorPointMenu (const juce::String& frequencyId, const juce::String& feedbackId)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Automate frequency", frequencyId.isNotEmpty(), false);
    menu.addItem (2, "Automate feedback", feedbackId.isNotEmpty(), false);
    return menu;
}

void SoundControlsComponent::showResonatorPointMenu (int bank, juce::Slider* frequencySlider, juce::Slider* feedbackSlider)
{
    if (frequencySlider == nullptr || feedbackSlider == nullptr || soundIndex < 0 || bank < 0 || bank >= (int) resonatorGrids.size())
        return;

    const auto idOf = [this] (juce::Slider* slider)
    {
        // A slider that bindSlider didn't register as an automation target isn't in the map and
        // gets an empty ID.
        const auto found = controlParameterIds.find (slider);
        return found != controlParameterIds.end() ? found->second : juce::String();
    };
    // IDs and sound are copied before the menu opens, so binding another sound meanwhile can't
    // change what is automated.
    const auto frequencyId = idOf (frequencySlider);
    const auto feedbackId = idOf (feedbackSlider);
    const auto sound = soundIndex;

    juce::Component::SafePointer<SoundControlsComponent> safeThis (this);
    makeResonatorPointMenu (frequencyId, feedbackId)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (resonatorGrids[(size_t) bank].get()),
                        [safeThis, sound, frequencyId, feedbackId] (int result)
    {
        if (safeThis != nullptr)
            safeThis->resonatorPointMenuChosen (result, sound, frequencyId, feedbackId);
    });
}

void SoundControlsComponent::resonatorPointMenuChosen (int result, int sound, const juce::String& frequencyId,
                                                        const juce::String& feedbackId)
{
    // A menu closed without a choice gives 0.
    if ((result != 1 && result != 2) || ! onAddAutomationLane)
        return;

    onAddAutomationLane (sound, result == 1 ? frequencyId : feedbackId);
}
