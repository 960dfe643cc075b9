#pragma once

#include <JuceHeader.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Changes of the user library that touch several files, made so that a process killed at any
// moment leaves each change whole or not there. A change works in its own folder ".extract-"
// plus a UUID in the preset folder, locked by its owner for as long as the owner lives; before
// it touches the first file the user can see, it writes a journal there (the file "journal")
// naming every file it will put in place and whether one was there before. The next start finds
// the folders whose owner is gone and rolls their changes back from the backups in them.
class LibraryChange
{
public:
    // One file of a placement into a folder: its name, and whether the folder had a file of that
    // name before (then a backup of it lies in the change's "backup" folder).
    struct Placement
    {
        juce::String name;
        bool existed = false;
    };

    // Creates and locks a new change folder in presetFolder; nothing when that fails.
    static std::unique_ptr<LibraryChange> start (const juce::File& presetFolder);

    // Starts the move of a user item, from and to being paths inside the kind's folder (Part of
    // an identifier after "Kits/" and the like). A kill after the item moved but before the
    // remembered preset and the favourites follow it is finished at the next start.
    static std::unique_ptr<LibraryChange> startMove (const juce::File& presetFolder, const juce::String& kindFolder,
                                                     const juce::String& from, const juce::String& to, bool isFolder);

    // Removes the change folder with everything in it, unless kept.
    ~LibraryChange();

    const juce::File& getFolder() const noexcept { return folder; }
    juce::File getBackupFolder() const { return folder.getChildFile (backupFolderName); }
    // Where the new files are written before they are put in place.
    juce::File getStagingFolder() const { return folder.getChildFile (stagingFolderName); }

    // Records, before the first file is put in place, that files go into target (a folder inside
    // the preset folder) from the staging folder. False when the journal could not be written:
    // the change must not go on.
    bool recordPlacement (const juce::File& target, const std::vector<Placement>& placements);

    // Records that every file is in place: a kill from here on keeps the new files.
    bool recordFinished();

    // Records that a placement failed and the old files go back: a kill from here on rolls back.
    bool recordUndoing();

    // Leaves the folder as it is, with the backups of the user's files, when an undo failed.
    void keep() noexcept { kept = true; }

    static constexpr const char* folderPrefix = ".extract-";
    static constexpr const char* backupFolderName = "backup";
    static constexpr const char* stagingFolderName = "sounds";
    static constexpr const char* journalFileName = "journal";
    static constexpr const char* lockFileName = "lock";

    LibraryChange (const LibraryChange&) = delete;
    LibraryChange& operator= (const LibraryChange&) = delete;

private:
    LibraryChange (juce::File changeFolder, int lockHandle);

    bool writeJournal (const juce::String& phase);
    bool writeJournal (const juce::XmlElement& journal);

    juce::File folder;
    int lock = -1;
    bool kept = false;
    juce::String journalTarget;
    std::vector<Placement> journalPlacements;
};

namespace LibraryRecovery
{
// Temporary files and change folders without a live owner are left alone until they are this
// old: an older version of the system may still be writing them, and it takes no lock.
static constexpr juce::int64 staleAfterMilliseconds = 5 * 60 * 1000;

// Called for a move whose item is at its new place but whose owner died before the
// identifiers that name it (the remembered preset, the favourites) followed.
using MovedIdentifiers = std::function<void (const juce::String& oldId, const juce::String& newId, bool isFolder)>;

// Finishes or rolls back every change in presetFolder whose owner is gone, and removes temporary
// files and journal-less change folders older than staleAfter. Backups that may be the only copy
// of a user's file are never deleted. Returns how many changes were finished or cleared.
int recover (const juce::File& presetFolder, const MovedIdentifiers& movedIdentifiers,
             juce::int64 staleAfter = staleAfterMilliseconds);

// recover on the user's preset folder, once per process.
void recoverOnce (const juce::File& presetFolder, const MovedIdentifiers& movedIdentifiers);
} // namespace LibraryRecovery
