/*
 * Remembers each message as the latest one, then sends it to the debug output, standard error and
 * the log file, in that order. The file comes last, so a log that cannot be opened loses only the
 * file's copy. It is opened and closed within each call, so no descriptor is shared between
 * threads.
 */
#include "processor/DebugLogger.h"

#include "presets/UserFolders.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

juce::SpinLock DebugLogger::lastLogMessageLock;
juce::String DebugLogger::lastLogMessage { "No logs yet" };

juce::File DebugLogger::getLogFile()
{
    return UserFolders::configDirectory()
        .getChildFile ("Klavorin V2")
        .getChildFile ("klavorin_debug.log");
}

juce::String DebugLogger::getLastLogMessage()
{
    const juce::SpinLock::ScopedLockType lock (lastLogMessageLock);
    return lastLogMessage;
}

void DebugLogger::log (const juce::String& message)
{
    {
        // Held for the assignment alone: a spin lock kept through the file work below would leave
        // other threads spinning.
        const juce::SpinLock::ScopedLockType lock (lastLogMessageLock);
        lastLogMessage = message;
    }

    const auto text = "KlavorinDebug: " + message;
    juce::Logger::outputDebugString (text);
    std::fprintf (stderr, "KlavorinDebug: %s\n", message.toRawUTF8());
    std::fflush (stderr);

    const auto file = getLogFile();
    file.getParentDirectory().createDirectory();

    // Appending keeps every writer's lines; a link planted in place of the log is
    // never followed.
    const int fd = ::open (file.getFullPathName().toRawUTF8(),
                           O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;

    const auto line = juce::Time::getCurrentTime().toString (true, true, true, false)
                      + ": " + message + "\n";
    const char* data = line.toRawUTF8();
    auto remaining = std::strlen (data);
    // A short write resumes where it stopped: 40 of 60 bytes written leaves 20 to go. An error or
    // zero result drops the rest.
    while (remaining > 0)
    {
        const auto written = ::write (fd, data, remaining);
        if (written <= 0)
            break;
        data += written;
        remaining -= static_cast<size_t> (written);
    }
    ::close (fd);
}
