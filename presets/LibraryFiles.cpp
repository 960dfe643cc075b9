#include "presets/LibraryFiles.h"

#include <cerrno>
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

void collectXmlFiles (const juce::File& folder, bool recursive, int depth, juce::Array<juce::File>& result)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();

        if (file.isSymbolicLink())
            continue;

        if (file.isDirectory())
        {
            if (recursive && depth < LibraryFiles::maxFolderDepth)
                collectXmlFiles (file, true, depth + 1, result);
        }
        else if (file.getFileName().matchesWildcard ("*.xml", ! juce::File::areFileNamesCaseSensitive()))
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
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryBlock block;
    const auto numRead = in.readIntoMemoryBlock (block, (juce::pointer_sized_int) (maxBytes + 1));

    if (in.getStatus().failed() || (juce::int64) numRead > maxBytes)
        return std::nullopt;

    return block;
}

std::optional<juce::MemoryBlock> readFileStart (const juce::File& file, int maxBytes)
{
    if (! file.existsAsFile())
        return std::nullopt;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryBlock block;
    in.readIntoMemoryBlock (block, maxBytes);

    if (in.getStatus().failed())
        return std::nullopt;

    return block;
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

    if (folder.isDirectory() && ! folder.isSymbolicLink())
        collectXmlFiles (folder, recursive, 0, result);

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

bool moveToTrash (const juce::File& item)
{
    if (! item.exists() && ! item.isSymbolicLink())
        return false;

    const auto trash = getTrashDirectory();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");

    if (! trash.getParentDirectory().createDirectory() || ! makePrivateDirectory (trash)
        || ! makePrivateDirectory (files) || ! makePrivateDirectory (info))
        return false;

    const auto text = "[Trash Info]\nPath=" + percentEncodedPath (item.getFullPathName())
                      + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";

    const auto pending = info.getChildFile (".pending-" + juce::Uuid().toString());

    if (! writeNewFile (pending, text.toRawUTF8(), text.getNumBytesAsUTF8()))
    {
        pending.deleteFile();
        return false;
    }

    auto moved = false;

    for (int attempt = 1; attempt < 1000; ++attempt)
    {
        const auto name = attempt == 1 ? item.getFileName()
                                       : item.getFileNameWithoutExtension() + "." + juce::String (attempt) + item.getFileExtension();
        const auto infoFile = childByName (info, name + ".trashinfo");

        // The hard link claims the name atomically: it fails when another program took it.
        if (::link (pending.getFullPathName().toRawUTF8(), infoFile.getFullPathName().toRawUTF8()) != 0)
        {
            if (errno == EEXIST)
                continue;

            break;
        }

        if (renameWithoutReplacing (item, childByName (files, name)))
        {
            moved = true;
            break;
        }

        const auto moveError = errno;
        infoFile.deleteFile();

        if (moveError != EEXIST && moveError != ENOTEMPTY)
            break;
    }

    pending.deleteFile();
    return moved;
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
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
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
