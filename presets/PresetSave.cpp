// Saving sounds, kits, sequences and setups under user names, and extracting a kit's or a setup's parts.
#include "presets/PresetManager.h"

#include "presets/LibraryChanges.h"
#include "presets/LibraryFiles.h"
#include "presets/PresetManagerDetail.h"
#include "sequencer/StateIdentifiers.h"

#include <sys/stat.h>

using namespace PresetManagerDetail;
using namespace StateIds;

namespace
{
// The child named prefix + suffix, or with " (2)", " (3)" and so on before the suffix when that
// is taken. Joined by text, so a name such as "~root" stays inside folder.
juce::File nonexistentChild (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
{
    // The plain name is tried first and returned as it is when nothing, not even a link that leads
    // nowhere, holds it.
    auto file = childByName (folder, prefix + suffix);

    if (! existsOrIsLink (file))
        return file;

    // A number already at the end of the prefix is counted on rather than nested. With "Kick (3)"
    // taken, number becomes 3 and base "Kick", so the first name tried is "Kick (4)"; a taken
    // "Kick" leads to "Kick (2)".
    auto base = prefix;
    int number = 1;
    const auto open = base.lastIndexOfChar ('(');

    // The part before the bracket must not be empty, so "(3)" stays whole and becomes "(3) (2)".
    // The length test rules out "()", whose empty middle would pass containsOnly.
    if (base.endsWithChar (')') && open > 0 && base.substring (open + 1, base.length() - 1).containsOnly ("0123456789")
        && base.length() - open > 2)
    {
        number = base.substring (open + 1, base.length() - 1).getIntValue();
        base = base.substring (0, open).trimEnd();
    }

    do
        file = childByName (folder, base + " (" + juce::String (++number) + ")" + suffix);
    while (existsOrIsLink (file));

    return file;
}
} // namespace

// Writes one pad's sound to the user's library. It returns false, with nothing written, for a pad
// outside the range, a name that userPresetPath refuses, or a taken name without overwrite.
bool PresetManager::saveSound (int pad, const juce::String& name, bool overwrite)
{
    // The scope folder is added by userPresetPath, so a prefix in the name has to go first:
    // "Sounds/Drums/Kick" becomes "Drums/Kick".
    const auto rest = name.startsWith ("Sounds/") ? name.substring (7) : name;
    const auto target = userPresetPath (Scope::sound, rest, false);

    if (! isPad (pad) || target.getFullPathName().isEmpty() || (! overwrite && existsOrIsLink (target)))
        return false;

    // A sound needs only its parameters and sample, which the parameter tree's state holds.
    if (! writePresetFile (target, makeSoundPreset (apvts.copyState(), pad, name), overwrite))
        return false;

    // Cleared only once the file is written, so a failed save leaves the pad marked as changed.
    // The flags of the other pads and of the kit stay as they are.
    padDirty[(size_t) pad] = false;
    return true;
}

// Saves the whole state under one scope. The dirty flags and the current preset change only after
// the write has succeeded.
bool PresetManager::saveScopedPreset (Scope scope, const juce::String& name, bool overwrite)
{
    auto state = apvts.copyState();

    // The callback works on the copy, so what it fills in reaches the file without touching the
    // live parameter tree.
    if (onFillState != nullptr)
        onFillState (state);

    if (! writeScopedPreset (state, scope, name, overwrite))
        return false;

    // Only a kit or a setup becomes the current preset. Saving "Rock/Live" as a kit gives the
    // identifier "Kits/Rock/Live"; saving a sequence leaves the current preset alone.
    if (scope == Scope::kit || scope == Scope::setup)
    {
        const auto identifier = getScopeFolder (scope) + "/" + name;

        {
            // The lock covers just the string assignment, so no other thread waits for the file
            // write below.
            const juce::ScopedLock lock (presetLock);
            currentPresetPath = identifier;
        }

        // The outcome of this write does not change the result: the preset itself is already
        // saved.
        LibraryFiles::writeTextAtomically (lastPresetFile(), identifier);
        kitDirty = false;

        for (auto& flag : padDirty)
            flag = false;
    }

    if (scope == Scope::sequence || scope == Scope::setup)
        sequenceDirty = false;

    return true;
}

// Takes a part out of a stored preset and saves it on its own. A setup can yield a kit, a sequence
// or a folder of sounds; a kit can yield only sounds.
PresetManager::ExtractResult PresetManager::extract (const juce::String& source, Scope target, const juce::String& name, bool overwrite)
{
    if (target == Scope::setup)
        return ExtractResult::failed;

    const auto tree = readPreset (source, false);

    if (! tree.isValid() || tree.getType() != apvts.state.getType())
        return ExtractResult::failed;

    const auto sourceScope = scopeOf (tree);
    const auto allowed = sourceScope == Scope::setup || (sourceScope == Scope::kit && target == Scope::sound);

    if (! allowed)
        return ExtractResult::failed;

    // Sounds become a folder with one file per pad, the other scopes a single file. For the name
    // "Rock" that is the folder Rock under Sounds, or Rock.xml under the target's own folder.
    const auto intoFolder = target == Scope::sound;
    const auto file = userPresetPath (target, name, intoFolder);

    if (file.getFullPathName().isEmpty())
        return ExtractResult::failed;

    // A file where a folder is needed, or the reverse, is refused even with overwrite.
    if (existsOrIsLink (file) && file.isDirectory() != intoFolder)
        return ExtractResult::failed;

    // Writing a setup's kit or sequence over the setup's own file would lose the rest of it.
    if (! intoFolder)
    {
        // A factory source gives an empty File, so there is nothing to compare. The comparison
        // ignores case, so "rock.xml" counts as "Rock.xml".
        const auto sourceFile = userPresetFileFor (source);

        if (sourceFile.getFullPathName().isNotEmpty() && sourceFile.getFullPathName().equalsIgnoreCase (file.getFullPathName()))
            return ExtractResult::sameAsSource;
    }

    // Being static, this lock is shared by every instance in the process. It is taken before the
    // lock named after the target path, and both are held until the extraction returns.
    static juce::CriticalSection localExtractionLock;
    const juce::ScopedLock local (localExtractionLock);

    LibraryLock lock ("Klavorin preset extraction " + juce::String (file.getFullPathName().hashCode64()));

    if (! lock.enter (extractionLockTimeoutMilliseconds))
        return ExtractResult::failed;

    // Checked only once the locks are held. Of two extractions into the same free name, the second
    // then finds the first one's result and reports exists.
    if (existsOrIsLink (file) && ! overwrite)
        return ExtractResult::exists;

    const auto written = intoFolder ? writeExtractedSounds (tree, file, overwrite)
                                    : writeScopedPreset (tree, target, name, overwrite);

    return written ? ExtractResult::extracted : ExtractResult::failed;
}

// All sounds are first written to the staging folder. They then either become the new folder in
// one move or replace files in an existing folder one by one, with backups. Files there under
// other names are left alone.
bool PresetManager::writeExtractedSounds (const juce::ValueTree& kit, const juce::File& folder, bool overwrite)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    // The change's folder is locked while this runs and journals the placement, so that a
    // kill at any step leaves the twelve old files or the twelve new ones (LibraryRecovery).
    const auto change = LibraryChange::start (getPresetDirectory());

    if (change == nullptr)
        return false;

    const auto staging = change->getStagingFolder();
    const auto metadata = kit.getChildWithName (soundMetadataType);
    juce::StringArray fileNames;

    for (int pad = 0; pad < numPads; ++pad)
    {
        juce::String soundName;

        for (const auto& sound : metadata)
        {
            // A missing index would convert to 0 and be mistaken for the first pad, hence the
            // hasProperty test. The first match wins.
            if (sound.hasProperty (indexProperty) && (int) sound[indexProperty] == pad)
            {
                soundName = sound[nameProperty].toString();
                break;
            }
        }

        auto stem = juce::File::createLegalFileName (soundName).trim();

        // Trailing dots go, so "Kick..." becomes "Kick" and a name of dots alone becomes empty and
        // takes the fallback below.
        while (stem.endsWithChar ('.'))
            stem = stem.dropLastCharacters (1);

        // "Factory" is a name the path checks refuse, so such a sound would be unreachable. The
        // fallback for pad 0 is "Pad 01".
        if (stem.isEmpty() || stem.equalsIgnoreCase ("Factory"))
            stem = "Pad " + juce::String (pad + 1).paddedLeft ('0', 2);

        // Earlier pads' files are already in staging, so two pads called "Kick" become "Kick.xml"
        // and "Kick (2).xml". The preset inside carries the same final name as its file.
        const auto file = nonexistentChild (staging, stem, ".xml");
        const auto xml = makeSoundPreset (kit, pad, file.getFileNameWithoutExtension()).createXml();

        if (xml == nullptr || ! LibraryFiles::writeXmlAtomically (file, *xml, false))
            return false;

        fileNames.add (file.getFileName());
    }

    // A new folder appears in one rename: whole or not there.
    if (! existsOrIsLink (folder))
    {
        juce::Array<juce::File> created;
        const auto moved = LibraryFiles::createFolders (folder.getParentDirectory(), created)
                           && LibraryFiles::moveWithoutReplacing (staging, folder);

        // Takes away the parent folders made just above, so a failed move leaves no empty ones.
        if (! moved)
            LibraryFiles::removeCreatedFolders (created);

        return moved;
    }

    const auto backup = change->getBackupFolder();

    // mkdir fails if the backup folder already exists, so the backups never mix with older
    // content.
    if (! overwrite || ! folder.isDirectory() || folder.isSymbolicLink()
        || ::mkdir (backup.getFullPathName().toRawUTF8(), 0700) != 0)
        return false;

    std::vector<LibraryChange::Placement> placements;

    for (const auto& fileName : fileNames)
    {
        const auto existing = childByName (folder, fileName);

        // Up to recordPlacement, a failure returns with the user's folder still untouched.
        if (existing.isSymbolicLink() || existing.isDirectory())
            return false;

        if (existing.exists() && ! LibraryFiles::keepBackup (existing, childByName (backup, fileName)))
            return false;

        // Notes whether an old file was there, which separates a file to restore from one to
        // delete.
        placements.push_back ({ fileName, existing.exists() });
    }

    // Must come before the first replacement, or an interrupted placement would have no record to
    // recover from.
    if (! change->recordPlacement (folder, placements))
        return false;

    for (int placed = 0; placed < fileNames.size(); ++placed)
    {
        if (LibraryFiles::replaceFile (childByName (staging, fileNames[placed]), childByName (folder, fileNames[placed])))
            continue;

        // If the file at index 3 fails, indexes 0 to 2 are undone. Each step runs before "&&
        // undone" is evaluated, so one failure does not stop the remaining files from being
        // restored.
        auto undone = change->recordUndoing();

        for (int i = 0; i < placed; ++i)
        {
            const auto inPlace = childByName (folder, fileNames[i]);
            const auto kept = childByName (backup, fileNames[i]);

            // A backup means an old file was replaced and goes back; without one the file is new
            // and is deleted.
            if (kept.existsAsFile())
                undone = LibraryFiles::replaceFile (kept, inPlace) && undone;
            else
                undone = inPlace.deleteFile() && undone;
        }

        // Where the undo failed, the backup of the user's files is all that is left of them.
        if (! undone)
            change->keep();

        return false;
    }

    change->recordFinished();
    return true;
}
