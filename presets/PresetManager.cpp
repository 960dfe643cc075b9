// The manager object: its start, and what it marks as edited when the state changes.
#include "presets/PresetManager.h"

#include "presets/LibraryChanges.h"
#include "presets/LibraryFiles.h"
#include "presets/PresetManagerDetail.h"
#include "sequencer/StateIdentifiers.h"

using namespace PresetManagerDetail;
using namespace StateIds;

// Starts the manager and keeps its edited flags. Construction subscribes to the parameter tree,
// migrates the library and then runs the recovery, so the remembered preset and the favourites
// follow items whose identifier changed. After that the tree callbacks raise kitDirty and, where
// the changed element names a pad, that pad's entry in padDirty. While suppressEdits is set they
// do nothing, which lets the morph write values without marking them as edits.
const juce::Identifier PresetManager::projectPresetIdentity ("ProjectPresetIdentity");

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree)
    : apvts (parameterTree)
{
    for (auto& flag : padDirty)
        flag = false;

    apvts.state.addListener (this);
    migrateLibrary();

    // What killed processes left half done; a move whose item arrived has its names follow it.
    LibraryRecovery::recoverOnce (getPresetDirectory(), [this] (const juce::String& oldId, const juce::String& newId, bool isFolder)
    {
        if (const auto moved = movedIdentifier (readLastPreset(), oldId, newId, isFolder))
            LibraryFiles::writeTextAtomically (lastPresetFile(), *moved);

        updateFavorites ([&] (juce::StringArray& list)
        {
            for (auto& entry : list)
                if (const auto moved = movedIdentifier (entry, oldId, newId, isFolder))
                    entry = *moved;
        });
    });
}

PresetManager::~PresetManager()
{
    // The manager holds apvts by reference, so the parameter tree must still exist here.
    apvts.state.removeListener (this);
}

void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (suppressEdits)
        return;

    // The editor size lives in the state too, but resizing the window is no edit of the kit.
    if (tree == apvts.state && (property == editorWidthProperty || property == editorHeightProperty))
        return;

    kitDirty = true;

    if (tree.hasProperty (idProperty))
    {
        const auto id = tree[idProperty].toString();

        if (id.startsWithChar ('s'))
        {
            // Ids count sounds from 1 and padDirty from 0: "s03_..." gives 3 and marks entry 2.
            // Text that is no number reads as 0 and fails the range check.
            const auto sound = id.substring (1, 3).getIntValue();

            if (sound >= 1 && sound <= numPads)
                padDirty[(size_t) sound - 1] = true;
        }

        return;
    }

    if (tree.hasProperty (voiceIndexProperty))
    {
        // Unlike the number in a parameter id, this index already counts from 0.
        const auto pad = (int) tree[voiceIndexProperty];

        if (isPad (pad))
            padDirty[(size_t) pad] = true;
    }
}

void PresetManager::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    if (! suppressEdits)
        kitDirty = true;
}

void PresetManager::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int)
{
    if (! suppressEdits)
        kitDirty = true;
}
