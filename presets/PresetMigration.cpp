// Older library layouts moved into the kind folders, and factory copies the user never changed removed.
#include "presets/PresetManager.h"

#include "presets/LibraryFiles.h"
#include "presets/PresetManagerDetail.h"
#include "resources/BinaryData.h"
#include "sequencer/StateIdentifiers.h"

#include <cstring>

using namespace PresetManagerDetail;
using namespace StateIds;

namespace
{
bool sameBytes (const juce::File& a, const juce::File& b)
{
    if (a.getSize() != b.getSize())
        return false;

    const auto first = LibraryFiles::readFile (a, LibraryFiles::maxPresetFileBytes);
    const auto second = LibraryFiles::readFile (b, LibraryFiles::maxPresetFileBytes);
    return first.has_value() && second.has_value() && *first == *second;
}
} // namespace

juce::File PresetManager::getMigrationMarkFile()
{
    return childByName (getPresetDirectory(), ".migrated");
}

void PresetManager::migrateLibrary()
{
    const auto presetFolder = getPresetDirectory();
    getScopeDirectory (Scope::kit).createDirectory();
    getScopeDirectory (Scope::sound).createDirectory();

    // The user's own library is walked once, by the first instance after this version came:
    // a project with many instances would otherwise read every user preset once per instance.
    // The legacy folder, which nothing else writes, is looked at whenever it is there.
    const auto mark = getMigrationMarkFile();
    juce::Array<juce::File> folders;

    if (! existsOrIsLink (mark))
        folders.add (presetFolder);

    const auto legacy = getLegacyPresetDirectory();

    if (! legacy.getFullPathName().equalsIgnoreCase (presetFolder.getFullPathName()))
        folders.add (legacy);

    // A linked folder is not ours to empty: moving out of it would delete files elsewhere.
    for (const auto& folder : folders)
        if (isRealFolder (folder))
            migrateFolder (folder);

    if (! existsOrIsLink (mark))
        LibraryFiles::writeTextAtomically (mark, "1");
}

void PresetManager::removeFactoryCopies (const juce::File& folder)
{
    for (const auto& file : LibraryFiles::findXmlFiles (folder, true))
    {
        const auto name = file.getFileName();
        std::optional<juce::MemoryBlock> bytes;
        auto triedReading = false;

        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            const auto original = originalFilename (i);

            if (! original.endsWith (".xml")
                || (original != name && original.fromLastOccurrenceOf ("__", false, false) != name))
                continue;

            int size = 0;
            const auto* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);

            if (data == nullptr || size <= 0)
                continue;

            if (! triedReading)
            {
                bytes = LibraryFiles::readFile (file, LibraryFiles::maxPresetFileBytes);
                triedReading = true;
            }

            if (! bytes.has_value())
                break;

            if (bytes->getSize() == (size_t) size && std::memcmp (bytes->getData(), data, (size_t) size) == 0)
            {
                file.deleteFile();
                break;
            }
        }
    }
}

void PresetManager::migrateFolder (const juce::File& folder)
{
    removeFactoryCopies (folder);

    const auto kitFolder = getScopeDirectory (Scope::kit);
    const auto soundFolder = getScopeDirectory (Scope::sound);

    for (const auto& file : LibraryFiles::findXmlFiles (folder, false))
        migrateFile (file, childByName (kitFolder, file.getFileName()));

    const auto kits = childByName (folder, "Kits");

    for (const auto& file : LibraryFiles::findXmlFiles (kits, true))
        migrateFile (file, childByPath (kitFolder, file.getRelativePathFrom (kits)));

    const auto sounds = childByName (folder, "Sounds");

    for (const auto& file : LibraryFiles::findXmlFiles (sounds, true))
        migrateFile (file, childByPath (soundFolder, file.getRelativePathFrom (sounds)));

    const auto oldSounds = childByName (folder, "Sounds_");

    for (const auto& file : LibraryFiles::findXmlFiles (oldSounds, true))
    {
        const auto relative = file.getRelativePathFrom (oldSounds);
        const auto subFolder = relative.containsChar ('/') ? relative.upToLastOccurrenceOf ("/", false, false) : juce::String();
        auto stem = file.getFileNameWithoutExtension();

        if (stem.contains ("__"))
            stem = stem.fromFirstOccurrenceOf ("__", false, false);

        const auto name = stem + ".xml";
        migrateFile (file, childByPath (soundFolder, subFolder.isEmpty() ? name : subFolder + "/" + name));
    }

    // Counted with links, so a file that was not moved because it is a link keeps the folder.
    if (oldSounds.isDirectory() && ! oldSounds.isSymbolicLink()
        && oldSounds.findChildFiles (juce::File::findFiles, true, "*.xml", juce::File::FollowSymlinks::no).isEmpty())
        oldSounds.deleteRecursively (false);
}

void PresetManager::migrateFile (const juce::File& from, const juce::File& to)
{
    if (from.getFullPathName().equalsIgnoreCase (to.getFullPathName()))
        return;

    if (from.isSymbolicLink() || LibraryFiles::hasLinkBetween (getPresetDirectory(), to))
        return;

    to.getParentDirectory().createDirectory();

    if (to.exists() || to.isSymbolicLink())
    {
        if (to.existsAsFile() && sameBytes (from, to))
            from.deleteFile();

        return;
    }

    // Never over a file that appeared meanwhile (File::moveFileTo would delete it first).
    LibraryFiles::moveWithoutReplacing (from, to);
}
