// The child process of the update check's exit test (tests/ui/editor/UpdateCheckerTest.cpp):
// starts a check whose request is still inside the TLS library and leaves main at once.
// Exit code 0 when the process tore down cleanly.
#include "ui/editor/UpdateChecker.h"

#include <dlfcn.h>

int main()
{
    // What the real request does on its own thread: use the TLS library that the network
    // library brings, until the check is asked to stop.
    using RandomBytes = int (*) (unsigned char*, int);
    void* crypto = ::dlopen ("libcrypto.so.3", RTLD_NOW);
    const auto randomBytes = crypto != nullptr ? reinterpret_cast<RandomBytes> (::dlsym (crypto, "RAND_bytes")) : nullptr;
    if (randomBytes == nullptr)
        return 77;

    juce::WaitableEvent started;
    UpdateChecker::checkForUpdate ([] (juce::String) {}, [&started, randomBytes]
    {
        unsigned char bytes[16];
        randomBytes (bytes, sizeof (bytes));
        started.signal();
        while (! UpdateChecker::stopRequested())
            randomBytes (bytes, sizeof (bytes));
        return juce::String();
    });

    return started.wait (5000) ? 0 : 2;
}
