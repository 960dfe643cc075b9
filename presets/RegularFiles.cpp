#include "presets/RegularFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RegularFiles
{
namespace
{
Outcome outcomeOfOpenError (int error)
{
    switch (error)
    {
        case ENOENT:
        case ENOTDIR: return Outcome::missing;
        case ELOOP:   return Outcome::notRegular; // O_NOFOLLOW met a link
        case ENXIO:   return Outcome::notRegular; // a socket, or a device without its driver
        default:      return Outcome::failed;
    }
}

struct Descriptor
{
    explicit Descriptor (int d) noexcept : fd (d) {}
    ~Descriptor() { if (fd >= 0) ::close (fd); }
    Descriptor (const Descriptor&) = delete;
    Descriptor& operator= (const Descriptor&) = delete;

    int fd;
};
} // namespace

Result read (const juce::File& file, juce::int64 maxBytes, bool wholeFileOnly)
{
    Result result;
    const auto path = file.getFullPathName();

    if (path.isEmpty() || maxBytes < 0)
        return result;

    // O_NONBLOCK: opening a pipe without a writer, or a device, returns at once instead of
    // waiting; a regular file reads as usual with it.
    const Descriptor d (::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));

    if (d.fd < 0)
    {
        result.outcome = outcomeOfOpenError (errno);
        return result;
    }

    struct stat info {};

    if (::fstat (d.fd, &info) != 0)
        return result;

    if (S_ISDIR (info.st_mode))
    {
        result.outcome = Outcome::folder;
        return result;
    }

    if (! S_ISREG (info.st_mode))
    {
        result.outcome = Outcome::notRegular;
        return result;
    }

    if (wholeFileOnly && (juce::int64) info.st_size > maxBytes)
    {
        result.outcome = Outcome::tooLarge;
        return result;
    }

    // The file may grow while it is read: never more than one byte past the limit is taken, which
    // is enough to tell that it did.
    const auto limit = wholeFileOnly ? maxBytes + 1 : maxBytes;
    juce::int64 total = 0;

    {
        juce::MemoryOutputStream out (result.bytes, false);
        out.preallocate ((size_t) juce::jmin ((juce::int64) info.st_size, limit));
        char buffer[16384];

        while (total < limit)
        {
            const auto wanted = (size_t) juce::jmin ((juce::int64) sizeof (buffer), limit - total);
            const auto got = ::read (d.fd, buffer, wanted);

            if (got < 0 && errno == EINTR)
                continue;

            if (got < 0)
                return result;

            if (got == 0)
                break;

            out.write (buffer, (size_t) got);
            total += got;
        }
    }

    if (wholeFileOnly && total > maxBytes)
    {
        result.bytes.reset();
        result.outcome = Outcome::tooLarge;
        return result;
    }

    result.outcome = Outcome::read;
    return result;
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return file.getFullPathName().isNotEmpty() && ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0
           && S_ISREG (info.st_mode);
}
} // namespace RegularFiles
