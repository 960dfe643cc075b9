#include "presets/LibraryChanges.h"

#include "presets/LibraryFiles.h"

#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
const juce::Identifier journalType ("LibraryChange");
const juce::Identifier fileType ("File");
const juce::Identifier phaseAttribute ("phase");
const juce::Identifier targetAttribute ("target");
const juce::Identifier nameAttribute ("name");
const juce::Identifier existedAttribute ("existed");
const juce::Identifier kindAttribute ("kind");
const juce::Identifier fromAttribute ("from");
const juce::Identifier toAttribute ("to");
const juce::Identifier folderAttribute ("isFolder");

// Placing: the files go in one by one; a kill here is finished by putting the rest in place.
// Undoing: a placement failed and its owner puts the old files back; a kill here is finished
// by rolling back. Finished: every file is where it belongs.
constexpr const char* placingPhase = "placing";
constexpr const char* undoingPhase = "undoing";
constexpr const char* finishedPhase = "finished";
// Moving: a user item goes to a new name; the identifiers that name it follow.
constexpr const char* movingPhase = "moving";

constexpr juce::int64 maxJournalBytes = 1024 * 1024;

juce::File childByName (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

bool isPlainName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsAnyOf ("/\\") && ! name.containsChar (0);
}

// The lock file of a change folder, taken without waiting; -1 when another process holds it or
// the file cannot be opened. With create false a missing file is not made.
int takeLock (const juce::File& lockFile, bool create)
{
    const auto flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | (create ? O_CREAT | O_EXCL : 0);
    const int fd = ::open (lockFile.getFullPathName().toRawUTF8(), flags, 0600);

    if (fd < 0)
        return -1;

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return -1;
    }

    return fd;
}

void releaseLock (int fd)
{
    if (fd >= 0)
    {
        ::flock (fd, LOCK_UN);
        ::close (fd);
    }
}

bool isOlderThan (const juce::File& item, juce::int64 milliseconds)
{
    struct stat info {};

    if (::lstat (item.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    const auto age = juce::Time::getCurrentTime().toMilliseconds() - (juce::int64) info.st_mtime * 1000;
    return age >= milliseconds;
}

// More than one name holds the file: removing this one loses nothing.
bool hasOtherLinks (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode) && info.st_nlink > 1;
}

bool isTemporaryFileName (const juce::String& name)
{
    // The temporary files of LibraryFiles::writeAtomically: "." + name + ".tmp-" + hex digits.
    const auto marker = name.lastIndexOf (".tmp-");
    return name.startsWithChar ('.') && marker > 1 && name.length() > marker + 5
           && name.substring (marker + 5).containsOnly ("0123456789abcdefABCDEF");
}

struct Journal
{
    juce::String phase;
    juce::File target;
    std::vector<LibraryChange::Placement> placements;
};

// A relative path of a journal inside base, or nothing when a piece could lead elsewhere.
std::optional<juce::File> pathInside (const juce::File& base, const juce::String& relative)
{
    const auto pieces = juce::StringArray::fromTokens (relative, "/", "");

    if (pieces.isEmpty())
        return std::nullopt;

    auto path = base;

    for (const auto& piece : pieces)
    {
        if (! isPlainName (piece))
            return std::nullopt;

        path = childByName (path, piece);
    }

    if (LibraryFiles::hasLinkBetween (base, path.getParentDirectory()))
        return std::nullopt;

    return path;
}

// A move whose owner died: when the item is at its new place only, the identifiers follow it.
void finishMove (const juce::File& presetFolder, const juce::XmlElement& journal, const LibraryRecovery::MovedIdentifiers& moved)
{
    const auto kind = journal.getStringAttribute (kindAttribute);
    const auto from = journal.getStringAttribute (fromAttribute);
    const auto to = journal.getStringAttribute (toAttribute);

    if (! isPlainName (kind))
        return;

    const auto kindFolder = childByName (presetFolder, kind);
    const auto source = pathInside (kindFolder, from);
    const auto target = pathInside (kindFolder, to);

    if (! source.has_value() || ! target.has_value() || moved == nullptr)
        return;

    const auto arrived = target->exists() && ! source->exists() && ! source->isSymbolicLink();

    if (arrived)
        moved (kind + "/" + from, kind + "/" + to, journal.getBoolAttribute (folderAttribute));
}

// The journal of a change folder, read only when everything it names stays inside the preset
// folder: a damaged or planted journal must not move or delete anything elsewhere.
std::unique_ptr<juce::XmlElement> readJournalXml (const juce::File& changeFolder)
{
    const auto bytes = LibraryFiles::readFile (childByName (changeFolder, LibraryChange::journalFileName), maxJournalBytes);

    if (! bytes.has_value())
        return nullptr;

    auto xml = LibraryFiles::parseXml (LibraryFiles::bytesToText (bytes->getData(), bytes->getSize()), false);

    if (xml == nullptr || ! xml->hasTagName (journalType.toString()))
        return nullptr;

    return xml;
}

std::optional<Journal> readJournal (const juce::File& presetFolder, const juce::XmlElement& journalXml)
{
    const auto* xml = &journalXml;
    Journal journal;
    journal.phase = xml->getStringAttribute (phaseAttribute);

    const auto target = pathInside (presetFolder, xml->getStringAttribute (targetAttribute));

    if (! target.has_value() || LibraryFiles::hasLinkBetween (presetFolder, *target))
        return std::nullopt;

    journal.target = *target;

    for (auto* child : xml->getChildWithTagNameIterator (fileType.toString()))
    {
        const auto name = child->getStringAttribute (nameAttribute);

        if (! isPlainName (name))
            return std::nullopt;

        journal.placements.push_back ({ name, child->getBoolAttribute (existedAttribute) });
    }

    return journal;
}

// Puts every staged file still waiting in place, in the journal's order.
bool rollForward (const juce::File& changeFolder, const Journal& journal)
{
    if (! journal.target.isDirectory())
        return false;

    const auto staging = childByName (changeFolder, LibraryChange::stagingFolderName);

    for (const auto& placement : journal.placements)
    {
        const auto staged = childByName (staging, placement.name);

        if (staged.existsAsFile() && ! staged.isSymbolicLink()
            && ! LibraryFiles::replaceFile (staged, childByName (journal.target, placement.name)))
            return false;
    }

    return true;
}

// Puts the user's files back from the backups and takes away the new files that went in place.
// Safe to repeat: what is already back is left alone.
bool rollBack (const juce::File& changeFolder, const Journal& journal)
{
    if (! journal.target.isDirectory())
        return false;

    const auto staging = childByName (changeFolder, LibraryChange::stagingFolderName);
    const auto backup = childByName (changeFolder, LibraryChange::backupFolderName);
    auto undone = true;

    for (const auto& placement : journal.placements)
    {
        const auto inPlace = childByName (journal.target, placement.name);

        if (placement.existed)
        {
            const auto kept = childByName (backup, placement.name);

            if (kept.existsAsFile() && ! kept.isSymbolicLink())
                undone = LibraryFiles::replaceFile (kept, inPlace) && undone;
        }
        else if (! childByName (staging, placement.name).exists() && inPlace.existsAsFile() && ! inPlace.isSymbolicLink())
        {
            undone = inPlace.deleteFile() && undone;
        }
    }

    return undone;
}

// A change folder of an older version, without lock or journal: its staged files go, and so do
// backups that another name still holds; a backup that may be the only copy of a user's file
// stays, and with it the folder.
bool clearUnjournaledFolder (const juce::File& changeFolder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (changeFolder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto item = entry.getFile();

        if (item.getFileName() == LibraryChange::backupFolderName && item.isDirectory() && ! item.isSymbolicLink())
        {
            for (const auto& kept : juce::RangedDirectoryIterator (item, false, "*", juce::File::findFilesAndDirectories,
                                                                   juce::File::FollowSymlinks::no))
                if (hasOtherLinks (kept.getFile()))
                    kept.getFile().deleteFile();

            item.deleteFile();   // only when empty
        }
        else if (item.isDirectory() && ! item.isSymbolicLink())
        {
            item.deleteRecursively (false);
        }
        else
        {
            item.deleteFile();
        }
    }

    return changeFolder.deleteFile();
}

void removeStaleTemporaryFiles (const juce::File& folder, juce::int64 staleAfter, int depth)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto item = entry.getFile();
        const auto name = item.getFileName();

        if (item.isSymbolicLink())
            continue;

        if (item.isDirectory())
        {
            if (! name.startsWith (LibraryChange::folderPrefix) && depth < LibraryFiles::maxFolderDepth)
                removeStaleTemporaryFiles (item, staleAfter, depth + 1);
        }
        else if (isTemporaryFileName (name) && isOlderThan (item, staleAfter))
        {
            item.deleteFile();
        }
    }
}
} // namespace

//==============================================================================
std::unique_ptr<LibraryChange> LibraryChange::start (const juce::File& presetFolder)
{
    if (! presetFolder.createDirectory())
        return nullptr;

    const auto folder = childByName (presetFolder, folderPrefix + juce::Uuid().toString());

    if (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0)
        return nullptr;

    const int lock = takeLock (childByName (folder, lockFileName), true);

    if (lock < 0 || ::mkdir (childByName (folder, stagingFolderName).getFullPathName().toRawUTF8(), 0700) != 0)
    {
        releaseLock (lock);
        folder.deleteRecursively (false);
        return nullptr;
    }

    return std::unique_ptr<LibraryChange> (new LibraryChange (folder, lock));
}

LibraryChange::LibraryChange (juce::File changeFolder, int lockHandle)
    : folder (std::move (changeFolder)), lock (lockHandle)
{
}

LibraryChange::~LibraryChange()
{
    // Removed while still locked, so no other process takes the folder for a dead one's.
    if (! kept)
        folder.deleteRecursively (false);

    releaseLock (lock);
}

bool LibraryChange::recordPlacement (const juce::File& target, const std::vector<Placement>& placements)
{
    const auto presetFolder = folder.getParentDirectory();

    if (! target.isAChildOf (presetFolder))
        return false;

    journalTarget = target.getRelativePathFrom (presetFolder).replaceCharacter ('\\', '/');
    journalPlacements = placements;
    return writeJournal (placingPhase);
}

bool LibraryChange::recordFinished()
{
    return writeJournal (finishedPhase);
}

std::unique_ptr<LibraryChange> LibraryChange::startMove (const juce::File& presetFolder, const juce::String& kindFolder,
                                                         const juce::String& from, const juce::String& to, bool isFolder)
{
    auto change = start (presetFolder);

    if (change == nullptr)
        return nullptr;

    juce::XmlElement journal (journalType);
    journal.setAttribute (phaseAttribute, movingPhase);
    journal.setAttribute (kindAttribute, kindFolder);
    journal.setAttribute (fromAttribute, from);
    journal.setAttribute (toAttribute, to);
    journal.setAttribute (folderAttribute, isFolder);

    if (! change->writeJournal (journal))
        return nullptr;

    return change;
}

bool LibraryChange::writeJournal (const juce::XmlElement& journal)
{
    return LibraryFiles::writeXmlAtomically (childByName (folder, journalFileName), journal);
}

bool LibraryChange::writeJournal (const juce::String& phase)
{
    juce::XmlElement journal (journalType);
    journal.setAttribute (phaseAttribute, phase);
    journal.setAttribute (targetAttribute, journalTarget);

    for (const auto& placement : journalPlacements)
    {
        auto* file = journal.createNewChildElement (fileType.toString());
        file->setAttribute (nameAttribute, placement.name);
        file->setAttribute (existedAttribute, placement.existed);
    }

    return writeJournal (journal);
}

bool LibraryChange::recordUndoing()
{
    return writeJournal (undoingPhase);
}

//==============================================================================
int LibraryRecovery::recover (const juce::File& presetFolder, const MovedIdentifiers& movedIdentifiers, juce::int64 staleAfter)
{
    if (! presetFolder.isDirectory() || presetFolder.isSymbolicLink())
        return 0;

    int cleared = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (presetFolder, false, juce::String (LibraryChange::folderPrefix) + "*",
                                                            juce::File::findDirectories, juce::File::FollowSymlinks::no))
    {
        const auto changeFolder = entry.getFile();

        if (changeFolder.isSymbolicLink())
            continue;

        const auto lockFile = childByName (changeFolder, LibraryChange::lockFileName);
        const auto hasLockFile = lockFile.existsAsFile();
        const int lock = hasLockFile ? takeLock (lockFile, false) : -1;

        if (hasLockFile && lock < 0)
            continue;   // its owner is alive

        if (! hasLockFile)
        {
            if (isOlderThan (changeFolder, staleAfter) && clearUnjournaledFolder (changeFolder))
                ++cleared;

            continue;
        }

        // The owner is gone. Without a journal it never touched a file the user sees.
        auto done = true;

        const auto journalXml = readJournalXml (changeFolder);
        const auto journal = journalXml != nullptr ? readJournal (presetFolder, *journalXml) : std::nullopt;

        if (journalXml != nullptr && journalXml->getStringAttribute (phaseAttribute) == movingPhase)
        {
            finishMove (presetFolder, *journalXml, movedIdentifiers);
        }
        else if (journal.has_value())
        {
            if (journal->phase == placingPhase)
                done = rollForward (changeFolder, *journal) || rollBack (changeFolder, *journal);
            else if (journal->phase == undoingPhase)
                done = rollBack (changeFolder, *journal);
        }
        else if (childByName (changeFolder, LibraryChange::journalFileName).exists())
        {
            done = false;   // unreadable: its backups are kept for the user
        }

        if (done)
        {
            changeFolder.deleteRecursively (false);
            ++cleared;
        }

        releaseLock (lock);
    }

    removeStaleTemporaryFiles (presetFolder, staleAfter, 0);
    return cleared;
}

void LibraryRecovery::recoverOnce (const juce::File& presetFolder, const MovedIdentifiers& movedIdentifiers)
{
    static std::once_flag once;
    std::call_once (once, [&] { recover (presetFolder, movedIdentifiers); });
}
