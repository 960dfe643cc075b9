#pragma once

#include <JuceHeader.h>

#include <functional>
#include <optional>

// File handling of the preset library that must hold against damaged or hostile files and
// against a library folder that other programs (file managers, sync tools) change under us.
namespace LibraryFiles
{
// A kit with twelve long samples stays well below this; anything larger is refused unread.
static constexpr juce::int64 maxPresetFileBytes = 128 * 1024 * 1024;
// The outer element of every preset fits in the first bytes of its file.
static constexpr int outerElementBytes = 64 * 1024;
// Deeper than any preset the system writes, and far below what the recursive parser survives.
static constexpr int maxXmlDepth = 64;
// Folder depth at which walks over the library stop descending.
static constexpr int maxFolderDepth = 32;
// Walks of a library that keeps changing under them before the last one is taken as it is.
static constexpr int maxListingAttempts = 50;

// The whole file, or nothing when it is missing, not a regular file, larger than maxBytes or
// unreadable. Never blocks and never follows a link (RegularFiles::read).
std::optional<juce::MemoryBlock> readFile (const juce::File& file, juce::int64 maxBytes);

// The first maxBytes of the file (all of it when shorter); nothing when it cannot be read.
std::optional<juce::MemoryBlock> readFileStart (const juce::File& file, int maxBytes);

// Replaces target with the bytes through a temporary file beside it and a rename, so readers
// see the old or the new content, never a part. The temporary name never ends in ".xml", so an
// interrupted write is never taken for a preset. False when anything failed; target is then
// unchanged.
bool writeAtomically (const juce::File& target, const void* data, size_t numBytes);

// The text as UTF-8 without byte-order mark, every line end written as CR LF.
bool writeTextAtomically (const juce::File& target, const juce::String& text);

// The element in JUCE's default text format, written through writeAtomically. With
// replaceExisting false the write fails when target exists, even when it appeared meanwhile.
bool writeXmlAtomically (const juce::File& target, const juce::XmlElement& xml, bool replaceExisting = true);

// Renames source over target in one step (both in one file system). False when it failed;
// both are then as they were.
bool replaceFile (const juce::File& source, const juce::File& target);

// Renames source to target only when nothing is at target. False when it failed.
bool moveWithoutReplacing (const juce::File& source, const juce::File& target);

// Keeps the file's present content at backup: a hard link where the file system allows it, a
// verified copy otherwise. False when backup does not hold the content afterwards.
bool keepBackup (const juce::File& file, const juce::File& backup);

// Creates folder and its missing parents. The folders it made are appended to created, outermost
// first, so that a write that fails afterwards can take them away again.
bool createFolders (const juce::File& folder, juce::Array<juce::File>& created);

// Removes, innermost first, those of the folders that are still empty.
void removeCreatedFolders (const juce::Array<juce::File>& created);

// Test seam: while set, every step that puts a file in place at a target for which it returns
// true fails, as a full disk or a folder another program locked would make it fail.
extern std::function<bool (const juce::File& target)> injectedPlacementFault;

// Parses preset or library text, refusing what could crash or exhaust the parser or the
// tree conversion: text that is not valid UTF-8, processing instructions after the
// declaration, document type declarations, nesting deeper than maxXmlDepth and binary
// attributes whose byte count is negative, unreadable or larger than their text can carry.
// With outerElementOnly only the root element and its attributes are read.
std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, bool outerElementOnly);

// The bytes as text: UTF-16 and UTF-8 with or without byte-order mark.
juce::String bytesToText (const void* data, size_t numBytes);

// At most the first maxBytes of the bytes as text, cut where no character is split.
juce::String bytesToTextStart (const void* data, size_t numBytes, size_t maxBytes);

// Every regular file matching "*.xml" in folder (and below it when recursive), sorted by path.
// Symbolic links are neither listed nor descended into; pipes, sockets and devices are skipped.
// The result is one consistent view: a walk during which a folder it read changed is repeated
// (at most maxListingAttempts times, then the last walk is taken).
juce::Array<juce::File> findXmlFiles (const juce::File& folder, bool recursive);

// True when any path from base down to target (base and target included) is a symbolic link,
// or when target does not lie inside base.
bool hasLinkBetween (const juce::File& base, const juce::File& target);

// Moves the file or folder into the user's freedesktop trash (Trash/files, with its
// ".trashinfo" in Trash/info) so that a file manager can restore it. An item on another file
// system goes to that file system's own trash ($topdir/.Trash/$uid or $topdir/.Trash-$uid, made
// where missing, with the path relative to $topdir); where none can be used, it is copied into
// the home trash and removed only once the copy holds the same content. False when it failed;
// the item is then where it was.
bool moveToTrash (const juce::File& item);

// The folder of the home trash: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
juce::File getTrashDirectory();
} // namespace LibraryFiles

// An exclusive lock shared by every process of this user, held on a file in a folder that only
// this user can create or write, so another user cannot take or block it.
// Separate objects exclude each other even inside one process.
class LibraryLock
{
public:
    explicit LibraryLock (const juce::String& name);
    ~LibraryLock();

    // Waits at most timeoutMilliseconds; false when the lock was not taken in that time or its
    // folder is not safe.
    bool enter (int timeoutMilliseconds);
    void exit();

    // Waiting longer than this means another process hangs; the operation then fails.
    static constexpr int defaultTimeoutMilliseconds = 10000;

    static juce::File getLockDirectory();

private:
    juce::String name;
    int handle = -1;

    JUCE_DECLARE_NON_COPYABLE (LibraryLock)
};
