// The plug-in state blob that the host keeps with its project.
#include "presets/LibraryFiles.h"
#include "processor/PluginProcessor.h"
#include "sequencer/StateIdentifiers.h"
#include "sequencer/StateValues.h"

#include <cmath>
#include <cstring>

namespace
{
using namespace StateIds;

const juce::Identifier sequenceDirtyProperty ("sequenceDirty");
const juce::Identifier kitDirtyProperty ("kitDirty");

constexpr std::uint32_t blobMagic = 0x21324356;   // "VC2!"
// Four bytes of magic and four of text length, both little-endian, the layout that copyXmlToBinary
// writes in getStateInformation.
constexpr int blobHeaderBytes = 8;

using Scope = PresetManager::Scope;

juce::Identifier padProperty (int pad)
{
    return juce::Identifier ("pad" + juce::String (pad));
}

juce::Identifier mappingProperty (int slot)
{
    return juce::Identifier ("note" + juce::String (slot));
}

// The blob's XML, or nothing when the blob is not one of ours or does not parse safely.
std::unique_ptr<juce::XmlElement> readBlobXml (const void* data, int sizeInBytes)
{
    // A blob of header size or less has no text, and turning it away here keeps the subtraction
    // below positive.
    if (data == nullptr || sizeInBytes <= blobHeaderBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != blobMagic)
        return {};

    // Read as signed, so that a length with the top bit set turns negative and is refused.
    const auto declared = static_cast<std::int32_t> (juce::ByteOrder::littleEndianInt (bytes + 4));
    if (declared <= 0)
        return {};

    // The received size limits the declared one: a blob that declares 500 bytes but carries 400
    // after the header is read for 400 only, and the XML parser then decides whether that is
    // usable.
    const auto length = static_cast<size_t> (juce::jmin (declared, sizeInBytes - blobHeaderBytes));

    // JUCE's UTF-8 reader may step up to three bytes past a cut character: the text is
    // copied with zeros behind it so that it never reads outside the copy.
    juce::HeapBlock<char> text (length + 4, true);
    std::memcpy (text.get(), bytes + blobHeaderBytes, length);

    return LibraryFiles::parseXml (juce::String::fromUTF8 (text.get(), static_cast<int> (length)), false);
}

// Host parameter values that are not numbers keep the parameter's current value; numbers in
// text become numbers, so that the parameter tree never reads the text with JUCE's reader,
// which overflows on a long exponent.
void replaceNonFiniteParameterValues (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& apvts)
{
    // Each child is a handle to the same node, not a copy, so the property changes below reach the
    // tree itself.
    for (auto child : tree)
    {
        if (! child.hasType (paramType) || ! child.hasProperty (valueProperty))
            continue;

        const auto value = StateValues::readFinite (child[valueProperty], 0.0);
        // Finite as a double is not enough, because parameters hold floats and the number must
        // pass narrowToFloat as well.
        if (value.has_value() && StateValues::narrowToFloat (*value).has_value())
        {
            if (child[valueProperty].isString())
                child.setProperty (valueProperty, *value, nullptr);
            continue;
        }

        // The tree stores plain values while getValue returns 0 to 1, hence the conversion. An id
        // that no parameter has leaves nothing to fall back on, so its value is removed.
        if (auto* parameter = apvts.getParameter (child[idProperty].toString()))
            child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        else
            child.removeProperty (valueProperty, nullptr);
    }
}

// The tree's type is the parameter tree's exact state type, whatever case the blob used.
juce::ValueTree withStateType (juce::ValueTree tree, const juce::Identifier& stateType)
{
    // The tag was accepted without regard to case, but identifiers compare exactly. When they
    // differ the result is a new tree, so callers must go on with the returned one.
    if (tree.getType() == stateType)
        return tree;

    juce::ValueTree renamed (stateType);
    renamed.copyPropertiesAndChildrenFrom (tree, nullptr);
    return renamed;
}

// Keeps a saved preset path only while it can still mean something. Factory kits pass without a
// lookup, user kits and setups must still exist, and everything else becomes an empty path. For
// "Setups/Live/A" the lookup gets "Live/A".
juce::String restoredPresetPath (const juce::String& path)
{
    const auto rest = path.fromFirstOccurrenceOf ("/", false, false);

    if (path.startsWith ("Kits/Factory/"))
        return path;
    if (path.startsWith ("Kits/") && PresetManager::existingUserPresetPath (Scope::kit, rest, false).getFullPathName().isNotEmpty())
        return path;
    if (path.startsWith ("Setups/") && PresetManager::existingUserPresetPath (Scope::setup, rest, false).getFullPathName().isNotEmpty())
        return path;
    return {};
}

struct SavedFlags
{
    bool sequenceDirty = false;
    std::array<bool, 12> padDirty {};
    bool kitDirty = false;
};

// While an audition runs, the flags for whatever its scope covers come from its record, and the
// others from the live preset manager. With no record, scope is empty and compares unequal to
// every Scope, so record is not dereferenced.
SavedFlags flagsToSave (const PresetManager& presets, const PresetManager::Audition* record)
{
    SavedFlags flags;
    const auto scope = record != nullptr ? std::optional<Scope> (record->scope) : std::nullopt;

    flags.sequenceDirty = (scope == Scope::sequence || scope == Scope::setup) ? record->sequenceDirty
                                                                               : presets.sequenceDirty.load();

    for (size_t i = 0; i < flags.padDirty.size(); ++i)
    {
        // A sound audition covers a single pad: with index 3, pad 3 comes from the record and the
        // other eleven are live.
        const bool recorded = scope == Scope::kit || scope == Scope::setup
                              || (scope == Scope::sound && static_cast<int> (i) == record->index);
        flags.padDirty[i] = recorded ? record->padDirty[i] : presets.padDirty[i].load();
    }

    if (scope == Scope::kit || scope == Scope::setup || scope == Scope::sound)
        flags.kitDirty = record->kitDirty;
    else
        flags.kitDirty = presets.kitDirty.load();

    // The recorded kit flag dates from the audition's record, while the other pads are read live.
    // If one of those is dirty, the kit must be saved as dirty too.
    if (scope == Scope::sound)
        for (const bool pad : flags.padDirty)
            flags.kitDirty = flags.kitDirty || pad;

    return flags;
}

// Puts back, in the copy being saved, what a running audition has replaced.
void undoAudition (juce::ValueTree& state, const PresetManager::Audition& record)
{
    const auto& snapshot = record.snapshot;

    switch (record.scope)
    {
        case Scope::kit:
        {
            mergePresetParameters (state, snapshot, {});
            replacePresetChild (state, snapshot, samplesType);
            replacePresetChild (state, snapshot, midiMappingType);

            const auto snapshotSounds = snapshot.getChildWithName (soundMetadataType);
            // Only the names go back, matched by index rather than by position. Mutes, solos and
            // other properties of an entry keep the values in the copy being saved.
            for (auto sound : state.getChildWithName (soundMetadataType))
            {
                const int index = StateValues::readInt (sound[indexProperty], 0);
                for (const auto& before : snapshotSounds)
                {
                    if (StateValues::readInt (before[indexProperty], 0) == index)
                    {
                        sound.setProperty (nameProperty, before[nameProperty], nullptr);
                        break;
                    }
                }
            }
            break;
        }

        case Scope::sequence:
            replacePresetChild (state, snapshot, sequencerType);
            break;

        case Scope::sound:
        {
            const auto prefix = soundIdPrefix (record.index);
            mergePresetParameters (state, snapshot, prefix);

            auto samples = state.getChildWithName (samplesType);
            // Without this list there would be nowhere to put the earlier sample back.
            if (! samples.isValid())
            {
                samples = juce::ValueTree (samplesType);
                state.appendChild (samples, nullptr);
            }

            for (const auto& sample : samples)
            {
                // The hasProperty test matters for pad 0: an entry without a voice index would
                // otherwise read as 0 and be removed in its place.
                if (sample.hasProperty (voiceIndexProperty) && StateValues::readInt (sample[voiceIndexProperty], 0) == record.index)
                {
                    // The loop must end right after the removal, since the list it walks has just
                    // changed.
                    samples.removeChild (sample, nullptr);
                    break;
                }
            }

            // No sample in the snapshot means that the pad had none before the audition, so it
            // stays empty. The copy is needed because a node can have only one parent and the
            // snapshot is shared.
            const auto before = snapshot.getChildWithName (sampleType);
            if (before.isValid())
                samples.appendChild (before.createCopy(), nullptr);
            break;
        }

        // Nothing is left to do: getStateInformation has already replaced the whole copy with the
        // snapshot.
        case Scope::setup:
            break;
    }
}
} // namespace

//==============================================================================
void KlavorinV2AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // Read before and after the copy is made. If the audition ends in between, this reading still
    // leads to its undo, since the copy may hold auditioned values. The shared pointer keeps the
    // record alive even after another thread drops it.
    const auto firstReading = std::atomic_load (&presetManager.audition);

    // Preset operations write the state and the sound names under this lock on the message thread.
    auto state = [this]
    {
        const juce::ScopedLock copying (presetManager.stateLock);
        auto copy = apvts.copyState();
        if (presetManager.onFillState != nullptr)
            presetManager.onFillState (copy);
        return copy;
    }();

    // An audition that began while the state was being filled is the one to undo.
    const auto secondReading = std::atomic_load (&presetManager.audition);
    const auto record = secondReading != nullptr ? secondReading : firstReading;

    const auto flags = flagsToSave (presetManager, record.get());

    juce::ValueTree identity (PresetManager::projectPresetIdentity);
    {
        const juce::ScopedLock lock (presetManager.presetLock);
        identity.setProperty (pathProperty, presetManager.currentPresetPath, nullptr);
    }
    identity.setProperty (sequenceDirtyProperty, flags.sequenceDirty, nullptr);
    for (int i = 0; i < numSounds; ++i)
        identity.setProperty (padProperty (i), flags.padDirty[static_cast<size_t> (i)], nullptr);
    identity.setProperty (kitDirtyProperty, flags.kitDirty, nullptr);

    // Must come before the identity is appended, or the swap would lose it. The snapshot is copied
    // because the changes below must not reach the shared record.
    if (record != nullptr && record->scope == Scope::setup)
        state = record->snapshot.createCopy();

    state.appendChild (identity, nullptr);

    if (record != nullptr)
        undoAudition (state, *record);

    // Only hosted instances write the running state, as only they start the sequencer from it in
    // setStateInformation.
    if (wrapperType != wrapperType_Standalone)
    {
        auto sequencer = state.getChildWithName (sequencerType);
        if (sequencer.isValid())
            sequencer.setProperty (playingProperty, sequencerPlaying.load(), nullptr);
    }

    destData.reset();
    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void KlavorinV2AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = readBlobXml (data, sizeInBytes);
    // Refused data returns before anything has been touched, so the current state, samples and
    // flags stay as they are.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (apvts.state.getType().toString()))
        return;

    // The restored state replaces what was being auditioned; with the record still in place, the
    // next save would undo it against an outdated snapshot.
    std::atomic_store (&presetManager.audition, std::shared_ptr<const PresetManager::Audition>());

    auto tree = withStateType (juce::ValueTree::fromXml (*xml), apvts.state.getType());

    // Detached so that it does not become part of the parameter state. The handle keeps the node
    // alive, and the path and flags are read from it further down.
    const auto identity = tree.getChildWithName (PresetManager::projectPresetIdentity);
    if (identity.isValid())
        tree.removeChild (identity, nullptr);

    replaceNonFiniteParameterValues (tree, apvts);

    // The restore itself is no edit: flags it does not set keep their value from before.
    const bool kitDirtyBefore = presetManager.kitDirty.load();
    std::array<bool, numSounds> padDirtyBefore {};
    for (size_t i = 0; i < padDirtyBefore.size(); ++i)
        padDirtyBefore[i] = presetManager.padDirty[i].load();

    apvts.replaceState (tree);

    // The voices follow the restored state: a pad that it gives no playable sample has none.
    const auto installed = installSamplesFromState (tree);
    // Bit s of installed stands for sound s: a value of 5 keeps sounds 0 and 2 and clears the
    // rest.
    for (int sound = 0; sound < numSounds; ++sound)
        if ((installed & (1u << sound)) == 0)
            clearPadSample (sound);

    restoreMappingFromState (tree);
    readSoundMetadata (tree, false, 0);
    applySequencerState (tree);

    const auto sequencer = tree.getChildWithName (sequencerType);
    if (wrapperType == wrapperType_Standalone)
    {
        // Standalone does not begin playing on a restore, and a state without sequencer data
        // leaves the transport alone.
        if (sequencer.isValid())
            stopSequencer();
    }
    else
    {
        // A missing sequencer child reads as not playing, so in a host such a state stops the
        // sequencer.
        const bool playing = StateValues::readBool (sequencer[playingProperty], false);
        if (playing)
            startSequencer();
        else
            stopSequencer();
    }

    {
        // Worked out before the lock is taken, so that preset lookups do not hold up other users
        // of presetLock. Without an identity the path ends up empty.
        const auto path = restoredPresetPath (StateValues::readText (identity[pathProperty]));
        const juce::ScopedLock lock (presetManager.presetLock);
        presetManager.currentPresetPath = path;
    }

    // The flags are written last, so that whatever the steps above did to them is overwritten.
    if (identity.isValid())
    {
        presetManager.kitDirty.store (StateValues::readBool (identity[kitDirtyProperty], false));
        presetManager.sequenceDirty.store (StateValues::readBool (identity[sequenceDirtyProperty], false));
        for (int i = 0; i < numSounds; ++i)
            presetManager.padDirty[static_cast<size_t> (i)].store (StateValues::readBool (identity[padProperty (i)], false));
    }
    else
    {
        // A state without an identity says nothing about edits: the sequence counts as unedited,
        // while kit and pads return to the flags read before the restore.
        presetManager.sequenceDirty.store (false);
        presetManager.kitDirty.store (kitDirtyBefore);
        for (size_t i = 0; i < padDirtyBefore.size(); ++i)
            presetManager.padDirty[i].store (padDirtyBefore[i]);
    }
}

//==============================================================================
void KlavorinV2AudioProcessor::restoreMappingFromState (const juce::ValueTree& state)
{
    const auto mapping = state.getChildWithName (midiMappingType);
    // A state without a mapping keeps the current one, and a slot missing from the mapping keeps
    // its current note.
    if (! mapping.isValid())
        return;

    // Stored as read; soundForPad keeps a value outside 0..11 from ever indexing a sound.
    for (int i = 0; i < numPads; ++i)
        if (mapping.hasProperty (mappingProperty (i)))
            midiMapping[static_cast<size_t> (i)].store (StateValues::readInt (mapping[mappingProperty (i)], 0));
}

// Names always; mutes and solos too unless namesOnly. Entries without "index" count as
// missingIndex, which may lie outside 0..11 so that they are skipped.
void KlavorinV2AudioProcessor::readSoundMetadata (const juce::ValueTree& tree, bool namesOnly, int missingIndex)
{
    for (const auto& sound : tree.getChildWithName (soundMetadataType))
    {
        // setStateInformation passes 0 as the fallback, so there an entry without an index is
        // applied to sound 0.
        const int index = StateValues::readInt (sound[indexProperty], missingIndex);
        if (index < 0 || index >= numSounds)
            continue;

        setSoundName (index, StateValues::readText (sound[nameProperty]));
        if (namesOnly)
            continue;

        auto& voice = sounds[static_cast<size_t> (index)];
        // A missing mute or solo reads as false, so it switches off one that was set before the
        // restore.
        voice.muted.store (StateValues::readBool (sound[mutedProperty], false));
        voice.soloed.store (StateValues::readBool (sound[soloedProperty], false));
    }
}
