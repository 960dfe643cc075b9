#pragma once

#include <JuceHeader.h>

// Reading files that a user, a sync tool or another program may have left anywhere the system
// looks: a named pipe, a socket or a device in place of a file must never block or be read, and
// a link is never followed. The check is made on the opened descriptor, so nothing can swap the
// file between a check and the open.
namespace RegularFiles
{
enum class Outcome
{
    read,       // bytes hold the content (or its start, see read)
    missing,    // nothing is there
    folder,     // a folder is there
    notRegular, // a link, pipe, socket or device is there: refused unopened or unread
    tooLarge,   // larger than allowed: refused unread
    failed      // it could not be opened or read
};

struct Result
{
    Outcome outcome = Outcome::failed;
    juce::MemoryBlock bytes;

    bool ok() const noexcept { return outcome == Outcome::read; }
};

// Opens without following a link and without waiting, checks that the opened descriptor is a
// regular file, and reads it. With wholeFileOnly a file larger than maxBytes is tooLarge;
// otherwise only its first maxBytes are read.
Result read (const juce::File& file, juce::int64 maxBytes, bool wholeFileOnly);

// True when a regular file (not a link to one) is at the path at this moment. For choosing
// between candidates only: whatever is then opened goes through read.
bool isRegularFile (const juce::File& file);
} // namespace RegularFiles
