// What the preset library reaches of the processor: samples, mapping, sound names, sequencer.
#include "processor/PluginProcessor.h"
#include "sequencer/StateIdentifiers.h"
#include "sequencer/StateValues.h"

namespace
{
using namespace StateIds;

// Removes the first child of the same type before appending, so filling the same state twice
// leaves one copy, not two. The new child goes to the end, and the null undo manager keeps the
// change out of any undo history.
void replaceChild (juce::ValueTree& state, const juce::ValueTree& fresh)
{
    const auto previous = state.getChildWithName (fresh.getType());
    if (previous.isValid())
        state.removeChild (previous, nullptr);
    state.appendChild (fresh, nullptr);
}

// Whether the first "Sample" naming the pad carries binary data.
bool hasBinarySample (const juce::ValueTree& samples, int pad)
{
    // The first entry for the pad decides: if its data is not binary, a later entry for the same
    // pad is not looked at.
    for (const auto& child : samples)
        if (StateValues::readInt (child[voiceIndexProperty], 0) == pad)
            return child[dataProperty].isBinaryData();
    return false;
}
} // namespace

void KlavorinV2AudioProcessor::installPresetHooks()
{
    // Each hook captures this, so the preset manager must not call one after the processor is
    // destroyed.
    presetManager.onSetPadSample = [this] (int pad, const juce::MemoryBlock& wavData) { setPadSampleFromWav (pad, wavData); };
    presetManager.onApplySetup = [this] (const juce::ValueTree& preset) { applySetup (preset); };
    presetManager.onApplySequencer = [this] (const juce::ValueTree& preset) { applySequencerState (preset); };
    presetManager.onApplyKit = [this] (const juce::ValueTree& preset) { applyKit (preset); };
    presetManager.onFillState = [this] (juce::ValueTree& state) { fillState (state); };
    presetManager.onReadSoundMetadata = [this] (const juce::ValueTree& tree) { readSoundMetadata (tree, false, 0); };
}

void KlavorinV2AudioProcessor::fillState (juce::ValueTree& state) const
{
    juce::ValueTree metadata (soundMetadataType);
    for (int s = 0; s < numSounds; ++s)
    {
        const auto& voice = sounds[static_cast<size_t> (s)];
        juce::ValueTree sound (soundType);
        sound.setProperty (indexProperty, s, nullptr);
        sound.setProperty (nameProperty, getSoundName (s), nullptr);
        sound.setProperty (mutedProperty, voice.muted.load(), nullptr);
        sound.setProperty (soloedProperty, voice.soloed.load(), nullptr);
        metadata.appendChild (sound, nullptr);
    }
    replaceChild (state, metadata);

    juce::ValueTree mapping (midiMappingType);
    // One property per pad, named note0, note1 and so on up to numPads - 1.
    for (int i = 0; i < numPads; ++i)
        mapping.setProperty ("note" + juce::String (i), midiMapping[static_cast<size_t> (i)].load(), nullptr);
    replaceChild (state, mapping);

    saveSequencerToState (state);
}

void KlavorinV2AudioProcessor::applyKit (const juce::ValueTree& preset)
{
    const auto samples = preset.getChildWithName (samplesType);
    // Pads the kit has no binary sample for are emptied first, so the previous kit's sounds do not
    // linger. With samples for pads 0 and 2 only, pad 1 and those from 3 up are cleared; with no
    // samples child, every pad is.
    for (int pad = 0; pad < numSounds; ++pad)
        if (! samples.isValid() || ! hasBinarySample (samples, pad))
            clearPadSample (pad);

    restoreSamplesFromState (preset);
    restoreMappingFromState (preset);

    // Mutes and solos belong to the session, not the kit.
    readSoundMetadata (preset, true, -1);
}

void KlavorinV2AudioProcessor::applySetup (const juce::ValueTree& preset)
{
    if (preset[typeProperty].toString() == "setup")
    {
        // Goes through the hook, so a replacement for it is honoured. Without one, samples and
        // mapping are still restored, but no pads are cleared beforehand and no sound metadata is
        // read.
        if (presetManager.onApplyKit != nullptr)
        {
            presetManager.onApplyKit (preset);
        }
        else
        {
            restoreSamplesFromState (preset);
            restoreMappingFromState (preset);
        }
    }
    else
    {
        restoreSamplesFromState (preset);
        restoreMappingFromState (preset);
    }

    applySequencerState (preset);

    // Only a preset that carries a sequencer child stops playback, and only after its state has
    // been applied.
    if (preset.getChildWithName (sequencerType).isValid())
        stopSequencer();
}
