#include "ui/editor/UpdateChecker.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <system_error>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
#endif

namespace
{
// Where a check's thread finds its owner's request to stop. A plain pointer: nothing to
// destroy when the thread ends or the library is unloaded.
thread_local const std::atomic<bool>* stopFlagOfThisThread = nullptr;

void prepareNetworkLibrary();

// Built on the first check, that is after JUCE's own statics and after the network library
// set itself up, so it is torn down before them all: the checks it joins may still use
// those while they finish.
UpdateChecker::CheckThreads& processCheckThreads()
{
    prepareNetworkLibrary();
    static UpdateChecker::CheckThreads threads;
    return threads;
}

std::mutex& fetchOverrideLock()
{
    static std::mutex lock;
    return lock;
}

UpdateChecker::Fetch& fetchOverride()
{
    static UpdateChecker::Fetch fetch;
    return fetch;
}

// JUCE opens libcurl at its first request and closes it with its statics, which are built
// after the check threads and so torn down before them, while a check may still be inside
// libcurl. Opened here first and never unloaded, the library stays mapped until the
// threads are joined.
//
// Its TLS library registers its own clean-up at exit when it first sets itself up. Left to
// the first request, on a check's thread, that happens after the check threads were built,
// so at exit the TLS library would be torn down first, under a check still inside it (a
// crash, or a join that never returns). Set up here, before the check threads exist, its
// clean-up runs after they are joined.
void prepareNetworkLibrary()
{
   #if JUCE_LINUX || JUCE_BSD
    static const bool prepared = []
    {
        void* const library = ::dlopen ("libcurl.so.4", RTLD_NOW | RTLD_NODELETE);
        if (library == nullptr)
            return false;

        using GlobalInit = int (*) (long);
        constexpr long initialiseAll = 3;   // CURL_GLOBAL_ALL: the TLS library and sockets
        if (auto* init = reinterpret_cast<GlobalInit> (::dlsym (library, "curl_global_init")))
            return init (initialiseAll) == 0;
        return false;
    }();
    static_cast<void> (prepared);
   #endif
}

int leadingNumber (const juce::String& part)
{
    auto p = part.getCharPointer();
    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    long long value = 0;
    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = value * 10 + (*p - '0');
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
        ++p;
    }
    return static_cast<int> (negative ? -value : value);
}
} // namespace

std::vector<int> UpdateChecker::linkVersions (const juce::String& versionText)
{
    juce::StringArray parts;
    parts.addTokens (versionText, ".", "");

    std::vector<int> result;
    result.reserve (static_cast<size_t> (parts.size()));
    for (const auto& part : parts)
        result.push_back (leadingNumber (part));
    return result;
}

juce::String UpdateChecker::acceptedVersion (const juce::String& answer)
{
    const auto text = answer.trim();
    if (text.isEmpty() || text.length() > maximumVersionLength)
        return {};

    bool previousWasDigit = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
            previousWasDigit = true;
        else if (c == '.' && previousWasDigit)
            previousWasDigit = false;
        else
            return {};
    }
    return previousWasDigit ? text : juce::String();
}

bool UpdateChecker::isNewer (const juce::String& remoteVersion, const juce::String& currentVersion)
{
    const auto current = linkVersions (currentVersion);
    const auto remote = linkVersions (remoteVersion);
    const auto length = std::max (current.size(), remote.size());

    for (size_t j = 0; j < length; ++j)
    {
        const int c = j < current.size() ? current[j] : 0;
        const int r = j < remote.size() ? remote[j] : 0;
        if (c < r)
            return true;
        if (c > r)
            return false;
    }
    return false;
}

juce::String UpdateChecker::newerVersionFromAnswer (const juce::String& answer)
{
    const auto version = acceptedVersion (answer);
    return version.isNotEmpty() && isNewer (version) ? version : juce::String();
}

juce::String UpdateChecker::fetchLatestVersionText()
{
    juce::Random random;
    random.setSeedRandomly();
    const auto url = juce::URL (versionFileUrl).withParameter ("r", juce::String (random.nextInt()));

    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (connectionTimeoutMs)
                             .withHttpRequestCmd ("GET");

    if (stopRequested())
        return {};

    auto stream = url.createInputStream (options);
    if (stream == nullptr)
        return {};

    // One byte more than allowed tells an oversized answer from one that just fits.
    juce::MemoryBlock buffer (static_cast<size_t> (maximumAnswerBytes) + 1);
    int total = 0;
    while (total <= maximumAnswerBytes)
    {
        if (stopRequested())
            return {};

        const int got = stream->read (static_cast<char*> (buffer.getData()) + total, maximumAnswerBytes + 1 - total);
        if (got <= 0)
            break;
        total += got;
    }

    if (total == 0 || total > maximumAnswerBytes)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (buffer.getData()), total);
}

void UpdateChecker::setFetchForProcess (Fetch fetch)
{
    const std::lock_guard<std::mutex> guard (fetchOverrideLock());
    fetchOverride() = std::move (fetch);
}

void UpdateChecker::checkForUpdate (std::function<void (juce::String)> onNewerVersion)
{
    // Automated runs of the built program (and anyone who wants no request) turn it off.
    if (juce::SystemStats::getEnvironmentVariable ("KLAVORIN_UPDATE_CHECK", {}).equalsIgnoreCase ("off"))
        return;

    Fetch fetch;
    {
        const std::lock_guard<std::mutex> guard (fetchOverrideLock());
        fetch = fetchOverride();
    }
    checkForUpdate (std::move (onNewerVersion), fetch ? std::move (fetch) : Fetch (&UpdateChecker::fetchLatestVersionText));
}

void UpdateChecker::checkForUpdate (std::function<void (juce::String)> onNewerVersion, Fetch fetch)
{
    checkForUpdate (std::move (onNewerVersion), std::move (fetch), processCheckThreads());
}

void UpdateChecker::checkForUpdate (std::function<void (juce::String)> onNewerVersion, Fetch fetch, CheckThreads& owner)
{
    if (! onNewerVersion || ! fetch)
        return;

    // The worker owns copies of both functions and touches nothing else, so whoever
    // started the check may go away at any time; the callback guards its own target.
    owner.launch ([onNewerVersion = std::move (onNewerVersion), fetch = std::move (fetch)]
    {
        const auto version = newerVersionFromAnswer (fetch());

        // A stopping owner means the library is going away: nothing of ours may be left
        // queued to run later.
        if (version.isEmpty() || stopRequested())
            return;

        juce::MessageManager::callAsync ([onNewerVersion, version] { onNewerVersion (version); });
    });
}

bool UpdateChecker::stopRequested() noexcept
{
    return stopFlagOfThisThread != nullptr && stopFlagOfThisThread->load();
}

UpdateChecker::CheckThreads::~CheckThreads()
{
    std::vector<Worker> running;
    {
        const std::lock_guard<std::mutex> guard (lock);
        stopping = true;
        running.swap (workers);
    }

    for (auto& worker : running)
        worker.thread.join();
}

bool UpdateChecker::CheckThreads::launch (std::function<void()> job)
{
    if (! job)
        return false;

    const std::lock_guard<std::mutex> guard (lock);
    joinFinishedWorkers();

    if (stopping)
        return false;

    // Room first, so that keeping the started thread below cannot throw.
    workers.reserve (workers.size() + 1);

    auto finished = std::make_unique<std::atomic<bool>> (false);
    auto* finishedFlag = finished.get();

    try
    {
        std::thread thread ([this, finishedFlag, job = std::move (job)]
        {
            stopFlagOfThisThread = &stopping;
            job();
            finishedFlag->store (true);
        });
        workers.push_back ({ std::move (thread), std::move (finished) });
    }
    catch (const std::system_error&)
    {
        return false;
    }

    return true;
}

// A finished worker has only its last few instructions left, so joining it here costs
// whoever starts the next check nothing noticeable.
void UpdateChecker::CheckThreads::joinFinishedWorkers()
{
    const auto isFinished = [] (const Worker& worker) { return worker.finished->load(); };

    for (auto& worker : workers)
        if (isFinished (worker))
            worker.thread.join();

    workers.erase (std::remove_if (workers.begin(), workers.end(), isFinished), workers.end());
}
