#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Asks the maker's site, once per editor, whether a newer release exists. The request runs
// on a thread of its own; only a plain, strictly newer version number ever reaches the
// message thread, and nothing else of the server's answer is shown or acted on.
class UpdateChecker
{
public:
    // Keeps the threads of the checks it started. A host may unload the plug-in while a
    // check still waits for the server, so the process keeps one of these for the life of
    // the library: its destructor (run at unload or exit) asks the checks to stop and joins
    // them, which takes at most about the request's timeout. Nothing else ever waits for a
    // check; whoever started one may go away at once.
    class CheckThreads
    {
    public:
        CheckThreads() = default;
        ~CheckThreads();

        // Runs job on a thread of its own; false when no thread could be started (or the
        // owner is already stopping), and then job never runs.
        bool launch (std::function<void()> job);

    private:
        struct Worker
        {
            std::thread thread;
            std::unique_ptr<std::atomic<bool>> finished;
        };

        void joinFinishedWorkers();

        std::atomic<bool> stopping { false };
        std::mutex lock;
        std::vector<Worker> workers;

        JUCE_DECLARE_NON_COPYABLE (CheckThreads)
    };

    static constexpr const char* runningVersion = "2.0.0";
    static constexpr const char* versionFileUrl = "https://wendmarkaudio.com/klavorin/latest_version.txt";
    static constexpr const char* releaseNotesUrl = "https://wendmarkaudio.com/klavorin/releases";
    static constexpr int connectionTimeoutMs = 3000;

    // A version file holds a few characters; anything longer is not one.
    static constexpr int maximumAnswerBytes = 256;
    static constexpr int maximumVersionLength = 32;

    // Returns the server's raw answer, or an empty string when there is none. Runs on the
    // check's own thread.
    using Fetch = std::function<juce::String()>;

    // Starts the check and returns at once. onNewerVersion runs at most once, on the
    // message thread, with the published version text (never empty). The environment
    // variable KLAVORIN_UPDATE_CHECK=off skips the check.
    static void checkForUpdate (std::function<void (juce::String)> onNewerVersion);
    static void checkForUpdate (std::function<void (juce::String)> onNewerVersion, Fetch fetch);
    static void checkForUpdate (std::function<void (juce::String)> onNewerVersion, Fetch fetch, CheckThreads& owner);

    // True on a check's thread once its owner has asked it to stop; a request that may take
    // long gives up when it sees this, and the check then reports nothing.
    static bool stopRequested() noexcept;

    // Replaces the network request for every later check in this process (tests must never
    // reach the network); an empty function restores the real request.
    static void setFetchForProcess (Fetch fetch);

    // The dot-separated parts, each read like C's atoi (leading digits, else 0), but
    // saturating instead of overflowing.
    static std::vector<int> linkVersions (const juce::String& versionText);

    // The trimmed answer when it is a plain version number (digits separated by single
    // dots, bounded length), otherwise an empty string.
    static juce::String acceptedVersion (const juce::String& answer);

    // Part by part, a missing part counting as 0.
    static bool isNewer (const juce::String& remoteVersion, const juce::String& currentVersion = runningVersion);

    // What the worker does with an answer: the version text to report, or empty.
    static juce::String newerVersionFromAnswer (const juce::String& answer);

    // The real request: an HTTPS GET of the version file with a random "r" query so that no
    // cache answers, read up to maximumAnswerBytes.
    static juce::String fetchLatestVersionText();
};
