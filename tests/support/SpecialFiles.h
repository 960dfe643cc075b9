// Named pipes and sockets where the system expects files, and a guard that fails a test instead
// of hanging it when the code under test blocks on one.
#pragma once

#include <gtest/gtest.h>
#include <JuceHeader.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace TestSupport
{
inline bool makeFifo (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteRecursively();
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0644) == 0;
}

// A socket file bound at the path (the descriptor is closed; the file stays).
inline bool makeSocketFile (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteRecursively();
    const auto path = file.getFullPathName();
    sockaddr_un address {};

    if (path.getNumBytesAsUTF8() >= sizeof (address.sun_path))
        return false;

    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.toRawUTF8(), path.getNumBytesAsUTF8());
    const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
    const auto bound = fd >= 0 && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;

    if (fd >= 0)
        ::close (fd);

    return bound;
}

// Runs work on its own thread. When it has not finished in time, every pipe in pipes is opened
// for writing and closed again, which releases a reader blocked on it, and the test fails.
inline void expectNoWait (const std::function<void()>& work, const juce::Array<juce::File>& pipes,
                          const char* what, int seconds = 20)
{
    auto done = std::async (std::launch::async, work);

    if (done.wait_for (std::chrono::seconds (seconds)) == std::future_status::ready)
        return done.get();

    ADD_FAILURE() << what << ": blocked on a pipe";

    while (done.wait_for (std::chrono::milliseconds (50)) != std::future_status::ready)
        for (const auto& pipe : pipes)
            if (const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close (fd);
}
} // namespace TestSupport
