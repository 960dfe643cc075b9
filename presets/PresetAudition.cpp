// Previews of presets that can be kept or undone exactly.
#include "presets/PresetManager.h"

#include "presets/LibraryFiles.h"
#include "presets/PresetManagerDetail.h"
#include "sequencer/StateIdentifiers.h"

using namespace PresetManagerDetail;
using namespace StateIds;

// ValueTree's == asks whether both refer to the same underlying tree, not whether contents match.
// Edits made inside the auditioned state therefore keep the audition current, while putting
// another tree in apvts.state ends it.
bool PresetManager::isAuditionCurrent() const
{
    return auditionState.isValid() && auditionState == apvts.state;
}

bool PresetManager::beginAudition (const juce::String& identifier, int pad)
{
    const auto preset = readPreset (identifier, false);
    const auto scope = scopeOf (preset);

    if (! scope.has_value() || ! canApplyPreset (preset, *scope, pad))
        return false;

    // Runs only after the checks, so a refused preset leaves a running audition alone, and before
    // the state is copied, so the new snapshot holds what preceded the earlier audition.
    cancelAudition();

    auto state = apvts.copyState();

    if (onFillState != nullptr)
        onFillState (state);

    auto record = std::make_shared<Audition>();
    record->scope = *scope;
    record->index = pad;
    record->snapshot = *scope == Scope::sound ? makeSoundPreset (state, pad, {}) : state;
    record->kitDirty = kitDirty;
    record->sequenceDirty = sequenceDirty;

    for (size_t i = 0; i < padDirty.size(); ++i)
        record->padDirty[i] = padDirty[i];

    // The record is filled completely before it is published as const, so a concurrent atomic_load
    // gets either a finished record or the previous pointer.
    std::atomic_store (&audition, std::shared_ptr<const Audition> (std::move (record)));

    // Both values are taken after applying: auditionState must be the tree now in use, and the
    // baseline is read back from the live state, so changes made by applying itself don't count as
    // edits.
    applyPresetState (preset, *scope, pad, true);
    auditionState = apvts.state;
    auditionBaseline = auditionSnapshot (*scope, pad);
    return true;
}

void PresetManager::cancelAudition()
{
    // This local pointer keeps the record alive throughout the restore, even if the member is
    // cleared meanwhile.
    const auto record = std::atomic_load (&audition);

    if (record != nullptr && isAuditionCurrent())
    {
        applyPresetState (record->snapshot, record->scope, record->index, true);

        if (record->scope == Scope::kit && onReadSoundMetadata != nullptr)
            onReadSoundMetadata (record->snapshot);

        switch (record->scope)
        {
            case Scope::kit:
            case Scope::setup:
                kitDirty = record->kitDirty;

                for (size_t i = 0; i < padDirty.size(); ++i)
                    padDirty[i] = record->padDirty[i];

                break;

            case Scope::sound:
            {
                // Only the auditioned pad gets its old flag back; the others keep their present
                // ones. If the kit was clean, pad 3 is cancelled and pad 5 is flagged by now,
                // kitDirty becomes true.
                const auto pad = (size_t) record->index;
                padDirty[pad] = record->padDirty[pad];
                auto anyPad = false;

                for (const auto& flag : padDirty)
                    anyPad = anyPad || flag;

                kitDirty = record->kitDirty || anyPad;
                break;
            }

            case Scope::sequence:
                break;
        }

        if (record->scope == Scope::sequence || record->scope == Scope::setup)
            sequenceDirty = record->sequenceDirty;
    }

    // Reached for a stale audition too: its record is dropped without restoring anything over the
    // newer state.
    std::atomic_store (&audition, std::shared_ptr<const Audition>());
    auditionState = {};
    auditionBaseline = {};
}

juce::ValueTree PresetManager::auditionSnapshot (Scope scope, int pad)
{
    auto state = apvts.copyState();

    if (onFillState != nullptr)
        onFillState (state);

    if (scope == Scope::sound)
        return makeSoundPreset (state, pad, {});

    auto preset = makeScopedPreset (state, scope);
    auto sequencer = preset.getChildWithName (sequencerType);

    // Whether the transport runs is no edit of the preset.
    if (sequencer.isValid())
        sequencer.removeProperty (playingProperty, nullptr);

    return preset;
}

bool PresetManager::isAuditionEdited()
{
    const auto record = std::atomic_load (&audition);

    if (record == nullptr || ! isAuditionCurrent())
        return false;

    const auto now = auditionSnapshot (record->scope, record->index);

    // Equal here when both trees are invalid; if just one is, that counts as an edit below.
    if (now == auditionBaseline)
        return false;

    if (! now.isValid() || ! auditionBaseline.isValid())
        return true;

    return ! now.isEquivalentTo (auditionBaseline);
}

// With fromSnapshot the state from before the audition is written, otherwise the live one
// including edits. The audition itself goes on.
bool PresetManager::writeAuditionCopy (const juce::String& name, bool fromSnapshot)
{
    const auto record = std::atomic_load (&audition);

    if (record == nullptr || ! isAuditionCurrent())
        return false;

    const auto filledState = [this]
    {
        auto state = apvts.copyState();

        if (onFillState != nullptr)
            onFillState (state);

        return state;
    };

    if (record->scope == Scope::sound)
    {
        const auto file = userPresetPath (Scope::sound, name, false);

        if (file.getFullPathName().isEmpty() || existsOrIsLink (file))
            return false;

        // ValueTree copies share their data, so without createCopy the new name would be written
        // into the snapshot that cancelAudition restores.
        auto tree = fromSnapshot ? record->snapshot.createCopy() : makeSoundPreset (filledState(), record->index, name);
        tree.setProperty (nameProperty, name, nullptr);
        return writePresetFile (file, tree, false);
    }

    return writeScopedPreset (fromSnapshot ? record->snapshot : filledState(), record->scope, name, false);
}

bool PresetManager::commitAudition (const juce::String& identifier, bool saved)
{
    const auto record = std::atomic_load (&audition);

    if (record == nullptr || ! isAuditionCurrent())
        return false;

    flushParameters();
    std::atomic_store (&audition, std::shared_ptr<const Audition>());
    auditionState = {};
    auditionBaseline = {};

    const auto edited = ! saved;

    switch (record->scope)
    {
        case Scope::kit:
        case Scope::setup:
        {
            {
                // Held just for the assignment, so the file write below doesn't keep the lock.
                const juce::ScopedLock lock (presetLock);
                currentPresetPath = identifier;
            }

            // An unsaved identifier containing "/Factory/" is not remembered as the last preset.
            if (saved || ! identifier.contains ("/Factory/"))
                LibraryFiles::writeTextAtomically (lastPresetFile(), identifier);

            kitDirty = edited;

            for (auto& flag : padDirty)
                flag = edited;

            break;
        }

        // Committing pad 2 with saved true clears padDirty[2], yet kitDirty is set because the kit
        // now contains a different sound.
        case Scope::sound:
            kitDirty = true;
            padDirty[(size_t) record->index] = edited;
            break;

        case Scope::sequence:
            break;
    }

    // A setup passes through both the switch and this step; a kit leaves sequenceDirty as it was.
    if (record->scope == Scope::sequence || record->scope == Scope::setup)
        sequenceDirty = edited;

    return true;
}
