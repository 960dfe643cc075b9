#include "presets/LibraryFiles.h"

#include "presets/RegularFiles.h"
#include "presets/UserFolders.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool isXmlSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Every byte the parser could take as part of a name; wider than the parser is, which only
// makes the scan count more, never less.
bool isXmlNameByte (char c) noexcept
{
    const auto u = (unsigned char) c;
    return u >= 0x80 || juce::CharacterFunctions::isLetterOrDigit ((char) u)
           || c == '_' || c == '-' || c == ':' || c == '.';
}

// Follows the parser's reading of tags and counts how deep its recursion would go. Anything the
// parser would stop at ends the scan too; anything it would read past that this scan does not
// understand refuses the text.
bool isNestingSafe (const char* s, size_t n, bool outerElementOnly)
{
    const std::string_view text (s, n);
    size_t pos = 0;
    int depth = 0;

    const auto startsAt = [&text] (size_t p, std::string_view what) { return text.substr (p, what.size()) == what; };
    const auto skipPast = [&text, &pos] (size_t from, std::string_view what)
    {
        const auto found = text.find (what, from);
        pos = found == std::string_view::npos ? text.size() : found + what.size();
    };
    const auto skipSpaces = [&] { while (pos < n && isXmlSpace (s[pos])) ++pos; };

    while (pos < n)
    {
        if (s[pos] != '<')
        {
            ++pos;
            continue;
        }

        if (startsAt (pos, "<!--"))         { skipPast (pos + 4, "-->"); continue; }
        if (startsAt (pos, "<![CDATA["))    { skipPast (pos + 9, "]]>"); continue; }
        if (startsAt (pos, "<?"))           { skipPast (pos + 2, "?>"); continue; }
        if (startsAt (pos, "<!"))           return false; // document types and entities: never in a preset
        if (startsAt (pos, "</"))           { --depth; skipPast (pos + 2, ">"); continue; }

        ++pos;
        skipSpaces();

        if (pos < n && ! isXmlNameByte (s[pos]))
            return false;

        while (pos < n && isXmlNameByte (s[pos]))
            ++pos;

        for (;;)
        {
            skipSpaces();

            if (pos >= n)
                return true;

            if (startsAt (pos, "/>"))
            {
                pos += 2;

                if (outerElementOnly)
                    return true;

                break;
            }

            if (s[pos] == '>')
            {
                ++pos;

                if (outerElementOnly)
                    return true;

                if (++depth > LibraryFiles::maxXmlDepth)
                    return false;

                break;
            }

            if (! isXmlNameByte (s[pos]))
                return false;

            while (pos < n && isXmlNameByte (s[pos]))
                ++pos;

            skipSpaces();

            if (pos >= n)
                return true;

            if (s[pos] != '=')
                return false;

            ++pos;
            skipSpaces();

            if (pos >= n)
                return true;

            const auto quote = s[pos];

            if (quote != '"' && quote != '\'')
                return false;

            skipPast (pos + 1, std::string_view (&quote, 1));
        }
    }

    return true;
}

// JUCE's reader allocates the byte count before it looks at the text, so the count must be
// one that the text after the dot can actually carry.
bool isSafeBase64 (const juce::String& value)
{
    const auto dot = value.indexOfChar ('.');

    if (dot <= 0 || dot > 10)
        return false;

    juce::int64 count = 0;

    for (int i = 0; i < dot; ++i)
    {
        const auto c = value[i];

        if (c < '0' || c > '9')
            return false;

        count = count * 10 + (c - '0');
    }

    const auto encodedChars = (juce::int64) value.getNumBytesAsUTF8() - dot - 1;
    return count <= (encodedChars * 6) / 8 + 1 && count <= (juce::int64) std::numeric_limits<int>::max();
}

// JUCE's reader loops for ever on a processing instruction followed by text inside an element
// ("<a><?x?>b</a>"). The system writes none but the declaration at the start.
bool hasProcessingInstructionsInside (const char* text)
{
    auto* p = text;
    if (std::strncmp (p, "\xef\xbb\xbf", 3) == 0)
        p += 3;
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    if (std::strncmp (p, "<?", 2) == 0)
    {
        p = std::strstr (p + 2, "?>");
        if (p == nullptr)
            return true;
        p += 2;
    }

    return std::strstr (p, "<?") != nullptr;
}

bool hasSafeBinaryAttributes (const juce::XmlElement& element)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).startsWith ("base64:") && ! isSafeBase64 (element.getAttributeValue (i)))
            return false;

    for (auto* child : element.getChildIterator())
        if (! hasSafeBinaryAttributes (*child))
            return false;

    return true;
}

// A folder as it was when the walk read it: any entry added, removed or renamed in it since then
// changes its modification or change time.
struct FolderStamp
{
    juce::File folder;
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {}, changed {};

    static std::optional<FolderStamp> of (const juce::File& folder)
    {
        struct stat info {};

        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return std::nullopt;

        return FolderStamp { folder, info.st_dev, info.st_ino, info.st_mtim, info.st_ctim };
    }

    bool isUnchanged() const
    {
        const auto now = of (folder);
        return now.has_value() && now->device == device && now->inode == inode
               && now->modified.tv_sec == modified.tv_sec && now->modified.tv_nsec == modified.tv_nsec
               && now->changed.tv_sec == changed.tv_sec && now->changed.tv_nsec == changed.tv_nsec;
    }
};

void collectXmlFiles (const juce::File& folder, bool recursive, int depth, juce::Array<juce::File>& result,
                      std::vector<FolderStamp>& read, bool& vanished)
{
    // Taken before the entries are read, so a change during the reading shows.
    const auto stamp = FolderStamp::of (folder);

    if (! stamp.has_value())
    {
        vanished = true;
        return;
    }

    read.push_back (*stamp);

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        struct stat info {};

        // One lstat tells links, folders and files apart; pipes, sockets and devices are no
        // presets, and listing them would only lead a reader to them.
        if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        {
            vanished = true;
            continue;
        }

        if (S_ISDIR (info.st_mode))
        {
            if (recursive && depth < LibraryFiles::maxFolderDepth)
                collectXmlFiles (file, true, depth + 1, result, read, vanished);
        }
        else if (S_ISREG (info.st_mode) && file.getFileName().matchesWildcard ("*.xml", ! juce::File::areFileNamesCaseSensitive()))
        {
            result.add (file);
        }
    }
}

// Joined by text: File::getChildFile reads a name such as "~x.xml" as a path of its own.
juce::File childByName (const juce::File& folder, const juce::String& name)
{
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + name);
}

juce::File temporarySibling (const juce::File& target)
{
    return target.getSiblingFile ("." + target.getFileName() + ".tmp-"
                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
}

bool writeNewFile (const juce::File& file, const void* data, size_t numBytes)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    auto ok = true;
    auto* bytes = static_cast<const char*> (data);
    size_t written = 0;

    while (ok && written < numBytes)
    {
        const auto result = ::write (fd, bytes + written, numBytes - written);

        if (result < 0 && errno == EINTR)
            continue;

        ok = result > 0;

        if (ok)
            written += (size_t) result;
    }

    ok = ok && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;
    return ok;
}

bool makePrivateDirectory (const juce::File& folder)
{
    const auto path = folder.getFullPathName();

    if (::mkdir (path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info {};
    return ::lstat (path.toRawUTF8(), &info) == 0 && S_ISDIR (info.st_mode) && info.st_uid == ::geteuid()
           && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

juce::String percentEncodedPath (const juce::String& path)
{
    juce::String result;

    for (auto* p = path.toRawUTF8(); *p != 0; ++p)
    {
        const auto c = (unsigned char) *p;

        if (juce::CharacterFunctions::isLetterOrDigit ((char) c) && c < 0x80)
            result << (char) c;
        else if (c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            result << (char) c;
        else
            result << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }

    return result;
}

bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto* source = from.getFullPathName().toRawUTF8();
    const auto* target = to.getFullPathName().toRawUTF8();

   #if defined (RENAME_NOREPLACE)
    if (::renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return true;

    if (errno != EINVAL && errno != ENOSYS)
        return false;
   #endif

    struct stat info {};
    if (::lstat (target, &info) == 0)
        return false;

    return ::rename (source, target) == 0;
}
} // namespace

namespace LibraryFiles
{
std::function<bool (const juce::File& target)> injectedPlacementFault;

namespace
{
bool placementFails (const juce::File& target)
{
    return injectedPlacementFault != nullptr && injectedPlacementFault (target);
}

bool placeTemporary (const juce::File& temporary, const juce::File& target, bool replaceExisting)
{
    if (placementFails (target))
        return false;

    return replaceExisting ? ::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0
                           : renameWithoutReplacing (temporary, target);
}
} // namespace

std::optional<juce::MemoryBlock> readFile (const juce::File& file, juce::int64 maxBytes)
{
    auto result = RegularFiles::read (file, maxBytes, true);
    return result.ok() ? std::optional<juce::MemoryBlock> (std::move (result.bytes)) : std::nullopt;
}

std::optional<juce::MemoryBlock> readFileStart (const juce::File& file, int maxBytes)
{
    auto result = RegularFiles::read (file, maxBytes, false);
    return result.ok() ? std::optional<juce::MemoryBlock> (std::move (result.bytes)) : std::nullopt;
}

namespace
{
bool writeThroughTemporary (const juce::File& target, const void* data, size_t numBytes, bool replaceExisting)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory())
        return false;

    const auto temporary = temporarySibling (target);

    if (! writeNewFile (temporary, data, numBytes))
    {
        temporary.deleteFile();
        return false;
    }

    if (! placeTemporary (temporary, target, replaceExisting))
    {
        temporary.deleteFile();
        return false;
    }

    return true;
}
} // namespace

bool writeAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    return writeThroughTemporary (target, data, numBytes, true);
}

bool writeTextAtomically (const juce::File& target, const juce::String& text)
{
    const auto crlf = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
    return writeAtomically (target, crlf.toRawUTF8(), crlf.getNumBytesAsUTF8());
}

bool writeXmlAtomically (const juce::File& target, const juce::XmlElement& xml, bool replaceExisting)
{
    juce::MemoryOutputStream out;
    xml.writeTo (out, juce::XmlElement::TextFormat());
    return writeThroughTemporary (target, out.getData(), out.getDataSize(), replaceExisting);
}

bool replaceFile (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty() || placementFails (target))
        return false;

    return ::rename (source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
}

bool moveWithoutReplacing (const juce::File& source, const juce::File& target)
{
    if (source.getFullPathName().isEmpty() || target.getFullPathName().isEmpty() || placementFails (target))
        return false;

    return renameWithoutReplacing (source, target);
}

bool keepBackup (const juce::File& file, const juce::File& backup)
{
    if (! file.existsAsFile() || file.isSymbolicLink() || backup.exists() || backup.isSymbolicLink() || placementFails (backup))
        return false;

    if (::link (file.getFullPathName().toRawUTF8(), backup.getFullPathName().toRawUTF8()) == 0)
        return true;

    const auto content = readFile (file, maxPresetFileBytes);

    if (! content.has_value() || ! writeNewFile (backup, content->getData(), content->getSize()))
    {
        backup.deleteFile();
        return false;
    }

    return true;
}

bool createFolders (const juce::File& folder, juce::Array<juce::File>& created)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    juce::Array<juce::File> missing;

    for (auto f = folder; ! f.exists() && ! f.isSymbolicLink() && f != f.getParentDirectory(); f = f.getParentDirectory())
        missing.insert (0, f);

    for (const auto& f : missing)
    {
        if (::mkdir (f.getFullPathName().toRawUTF8(), 0777) == 0)
            created.add (f);
        else if (errno != EEXIST)
            return false;
    }

    return folder.isDirectory();
}

void removeCreatedFolders (const juce::Array<juce::File>& created)
{
    // rmdir only ever removes an empty folder, so whatever someone put there meanwhile stays.
    for (int i = created.size(); --i >= 0;)
        ::rmdir (created.getReference (i).getFullPathName().toRawUTF8());
}

juce::String bytesToText (const void* data, size_t numBytes)
{
    return juce::String::createStringFromData (data, (int) numBytes);
}

juce::String bytesToTextStart (const void* data, size_t numBytes, size_t maxBytes)
{
    if (numBytes <= maxBytes)
        return bytesToText (data, numBytes);

    // Back off to a plain ASCII byte so the decoder never sees half a character; the text of a
    // UTF-16 file is cut at an even length for the same reason.
    const auto* bytes = static_cast<const unsigned char*> (data);
    auto size = maxBytes;
    const auto isUtf16 = numBytes >= 2 && ((bytes[0] == 0xff && bytes[1] == 0xfe) || (bytes[0] == 0xfe && bytes[1] == 0xff));

    if (isUtf16)
        size &= ~(size_t) 1;
    else
        while (size > 0 && (bytes[size - 1] & 0x80) != 0)
            --size;

    return bytesToText (data, size);
}

std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text, bool outerElementOnly)
{
    // A juce::String keeps bytes that are not UTF-8 as they came, and JUCE's XML reader steps
    // over a cut multi-byte character at the end past the string's terminator.
    if (! juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), static_cast<int> (text.getNumBytesAsUTF8())))
        return {};

    if (! isNestingSafe (text.toRawUTF8(), text.getNumBytesAsUTF8(), outerElementOnly)
        || hasProcessingInstructionsInside (text.toRawUTF8()))
        return {};

    // JUCE's reader returns an element for text cut short inside its first tag
    // ("<Parameters type="), which would read as an empty preset or state. A whole
    // document always ends with a '>' of its own.
    if (! outerElementOnly && ! text.trimEnd().endsWithChar ('>'))
        return {};

    juce::XmlDocument document (text);
    auto element = document.getDocumentElement (outerElementOnly);

    if (element == nullptr || ! hasSafeBinaryAttributes (*element))
        return {};

    return element;
}

juce::Array<juce::File> findXmlFiles (const juce::File& folder, bool recursive)
{
    juce::Array<juce::File> result;

    if (! folder.isDirectory() || folder.isSymbolicLink())
        return result;

    // Another program may move folders while the walk runs: a folder moved from a part not yet
    // read into a part already read would be missed. The walk counts only when no folder it
    // read changed until its end; otherwise it runs again, a bounded number of times.
    for (int attempt = 0; attempt < maxListingAttempts; ++attempt)
    {
        result.clearQuick();
        std::vector<FolderStamp> read;
        auto vanished = false;
        collectXmlFiles (folder, recursive, 0, result, read, vanished);

        if (! vanished && std::all_of (read.begin(), read.end(), [] (const FolderStamp& s) { return s.isUnchanged(); }))
            break;
    }

    std::sort (result.begin(), result.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFullPathName() < b.getFullPathName(); });
    return result;
}

bool hasLinkBetween (const juce::File& base, const juce::File& target)
{
    if (target != base && ! target.isAChildOf (base))
        return true;

    for (auto f = target;; f = f.getParentDirectory())
    {
        if (f.isSymbolicLink())
            return true;

        if (f == base || f == f.getParentDirectory())
            return false;
    }
}

juce::File getTrashDirectory()
{
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});

    if (juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome).getChildFile ("Trash");

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}

namespace
{
enum class TrashMove
{
    moved,
    otherFileSystem, // the trash lies on another file system than the item
    failed
};

juce::String trashInfoText (const juce::String& path)
{
    return "[Trash Info]\nPath=" + percentEncodedPath (path)
           + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
}

bool makeTrashFolders (const juce::File& trash)
{
    return makePrivateDirectory (trash) && makePrivateDirectory (trash.getChildFile ("files"))
           && makePrivateDirectory (trash.getChildFile ("info"));
}

// Claims a free name in the trash by its ".trashinfo" (a hard link fails when another program
// took the name), then lets place put the item under that name. The info goes again when place
// fails. placeError receives errno of the last failed placement.
template <typename Place>
TrashMove claimAndPlace (const juce::File& trash, const juce::File& item, const juce::String& infoPath, Place&& place)
{
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");
    const auto text = trashInfoText (infoPath);
    const auto pending = info.getChildFile (".pending-" + juce::Uuid().toString());

    if (! writeNewFile (pending, text.toRawUTF8(), text.getNumBytesAsUTF8()))
    {
        pending.deleteFile();
        return TrashMove::failed;
    }

    auto result = TrashMove::failed;

    for (int attempt = 1; attempt < 1000; ++attempt)
    {
        const auto name = attempt == 1 ? item.getFileName()
                                       : item.getFileNameWithoutExtension() + "." + juce::String (attempt) + item.getFileExtension();
        const auto infoFile = childByName (info, name + ".trashinfo");

        if (::link (pending.getFullPathName().toRawUTF8(), infoFile.getFullPathName().toRawUTF8()) != 0)
        {
            if (errno == EEXIST)
                continue;

            break;
        }

        if (place (childByName (files, name)))
        {
            result = TrashMove::moved;
            break;
        }

        const auto placeError = errno;
        infoFile.deleteFile();

        if (placeError == EXDEV)
            result = TrashMove::otherFileSystem;

        if (placeError != EEXIST && placeError != ENOTEMPTY)
            break;
    }

    pending.deleteFile();
    return result;
}

TrashMove renameIntoTrash (const juce::File& trash, const juce::File& item, const juce::String& infoPath)
{
    return claimAndPlace (trash, item, infoPath, [&item] (const juce::File& target) { return renameWithoutReplacing (item, target); });
}

bool lstatOf (const juce::File& file, struct stat& info)
{
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

// The top folder of the file system the item lies on: the highest parent on the same device.
juce::File mountTop (const juce::File& item)
{
    struct stat info {};

    if (! lstatOf (item, info))
        return {};

    const auto device = info.st_dev;
    auto top = item;

    for (auto parent = item.getParentDirectory(); parent != top; top = parent, parent = parent.getParentDirectory())
    {
        struct stat parentInfo {};

        if (! lstatOf (parent, parentInfo) || parentInfo.st_dev != device)
            break;
    }

    return top;
}

// The trash of the item's own file system, made where it is missing: the administrator's
// $topdir/.Trash/$uid when $topdir/.Trash is a real, sticky folder, else $topdir/.Trash-$uid.
// Empty when neither is safe to use.
juce::File topTrashFor (const juce::File& top)
{
    const auto uid = juce::String ((juce::int64) ::geteuid());
    const auto shared = top.getChildFile (".Trash");
    struct stat info {};

    if (lstatOf (shared, info) && S_ISDIR (info.st_mode) && (info.st_mode & S_ISVTX) != 0)
        if (const auto own = shared.getChildFile (uid); makeTrashFolders (own))
            return own;

    const auto own = top.getChildFile (".Trash-" + uid);
    return makeTrashFolders (own) ? own : juce::File();
}

bool sameContent (const juce::File& a, const juce::File& b, int depth)
{
    struct stat infoA {}, infoB {};

    if (! lstatOf (a, infoA) || ! lstatOf (b, infoB) || (infoA.st_mode & S_IFMT) != (infoB.st_mode & S_IFMT))
        return false;

    if (S_ISREG (infoA.st_mode))
    {
        const auto first = readFile (a, maxPresetFileBytes);
        const auto second = readFile (b, maxPresetFileBytes);
        return first.has_value() && second.has_value() && *first == *second;
    }

    if (! S_ISDIR (infoA.st_mode) || depth > maxFolderDepth)
        return false;

    const auto inA = a.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);
    const auto inB = b.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no);

    if (inA.size() != inB.size())
        return false;

    for (const auto& child : inA)
        if (! sameContent (child, childByName (b, child.getFileName()), depth + 1))
            return false;

    return true;
}

// Copies regular files and folders only: a library holds nothing else worth keeping, and a
// link or pipe in it is refused rather than followed or read.
bool copyInto (const juce::File& from, const juce::File& to, int depth)
{
    struct stat info {};

    if (! lstatOf (from, info))
        return false;

    if (S_ISREG (info.st_mode))
    {
        const auto content = readFile (from, maxPresetFileBytes);
        return content.has_value() && writeNewFile (to, content->getData(), content->getSize());
    }

    if (! S_ISDIR (info.st_mode) || depth > maxFolderDepth || ::mkdir (to.getFullPathName().toRawUTF8(), 0700) != 0)
        return false;

    for (const auto& child : from.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (! copyInto (child, childByName (to, child.getFileName()), depth + 1))
            return false;

    return true;
}

// The last way out, for an item whose file system has no usable trash: a copy into the home
// trash, compared with the original before the original goes.
bool copyIntoTrash (const juce::File& trash, const juce::File& item)
{
    auto copied = false;

    const auto result = claimAndPlace (trash, item, item.getFullPathName(), [&] (const juce::File& target)
    {
        if (target.exists() || target.isSymbolicLink())
        {
            errno = EEXIST;
            return false;
        }

        if (copyInto (item, target, 0) && sameContent (item, target, 0))
        {
            copied = true;
            return true;
        }

        target.deleteRecursively (false);
        errno = EIO;
        return false;
    });

    if (result != TrashMove::moved || ! copied)
        return false;

    return item.isDirectory() && ! item.isSymbolicLink() ? item.deleteRecursively (false) : item.deleteFile();
}
} // namespace

bool moveToTrash (const juce::File& item)
{
    if (! item.exists() && ! item.isSymbolicLink())
        return false;

    const auto trash = getTrashDirectory();

    if (trash.getParentDirectory().createDirectory() && makeTrashFolders (trash))
    {
        const auto moved = renameIntoTrash (trash, item, item.getFullPathName());

        if (moved == TrashMove::moved)
            return true;

        if (moved == TrashMove::failed)
            return false;
    }

    // The freedesktop trash of the item's own file system, with paths relative to its top.
    if (const auto top = mountTop (item); top.getFullPathName().isNotEmpty() && top != item)
        if (const auto topTrash = topTrashFor (top); topTrash.getFullPathName().isNotEmpty())
            if (renameIntoTrash (topTrash, item, item.getRelativePathFrom (top)) == TrashMove::moved)
                return true;

    return makeTrashFolders (trash) && copyIntoTrash (trash, item);
}

} // namespace LibraryFiles

LibraryLock::LibraryLock (const juce::String& lockName)
    : name (juce::File::createLegalFileName (lockName.replaceCharacter ('/', '_')))
{
}

LibraryLock::~LibraryLock()
{
    exit();
}

juce::File LibraryLock::getLockDirectory()
{
    return UserFolders::configDirectory()
        .getChildFile ("Klavorin V2")
        .getChildFile ("Locks");
}

bool LibraryLock::enter (int timeoutMilliseconds)
{
    if (handle >= 0)
        return true;

    const auto folder = getLockDirectory();

    if (! folder.getParentDirectory().createDirectory() || ! makePrivateDirectory (folder))
        return false;

    const auto path = folder.getChildFile (name).getFullPathName();
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);

    for (;;)
    {
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            handle = fd;
            return true;
        }

        if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounter() >= deadline)
            break;

        juce::Thread::sleep (2);
    }

    ::close (fd);
    return false;
}

void LibraryLock::exit()
{
    if (handle >= 0)
    {
        ::flock (handle, LOCK_UN);
        ::close (handle);
        handle = -1;
    }
}
