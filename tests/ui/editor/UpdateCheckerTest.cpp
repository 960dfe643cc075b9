#include "tests/ui/editor/EditorTestSupport.h"

#include <atomic>
#include <climits>
#include <memory>

using EditorTest::pumpUntil;

TEST (UpdateChecker, AnswersComparedWithTheRunningVersion)
{
    struct Case { const char* answer; const char* reported; };
    const Case cases[] = {
        { "2.0.1", "2.0.1" },
        { "2.1", "2.1" },
        { "2.0", "" },           // a missing part counts as 0
        { "2.0.0\n", "" },       // trimmed first
        { " 2.0.2\r\n", "2.0.2" },
        { "10.0.0", "10.0.0" },  // numbers, not text
        { "1.9.9", "" },
        { "2.0.0.0.1", "2.0.0.0.1" },
        { "beta.3", "" },
        { "", "" },
        { "   ", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateChecker::newerVersionFromAnswer (c.answer), juce::String (c.reported)) << c.answer;
}

TEST (UpdateChecker, OnlyAPlainVersionNumberIsAccepted)
{
    for (const char* answer : { "2.1", "0", "12.34.56" })
        EXPECT_EQ (UpdateChecker::acceptedVersion (answer), juce::String (answer)) << answer;

    // Anything else a server (or whatever answers in its place) might send is never shown.
    for (const char* answer : { "3.0<script>", "<html>9.9</html>", "3..0", ".3", "3.", "v3.0", "-3", "3.0 beta",
                                "3.0\n4.0", "+3", "3,0" })
        EXPECT_TRUE (UpdateChecker::acceptedVersion (answer).isEmpty()) << answer;

    const auto longest = juce::String::repeatedString ("9", UpdateChecker::maximumVersionLength);
    EXPECT_EQ (UpdateChecker::acceptedVersion (longest), longest);
    EXPECT_TRUE (UpdateChecker::acceptedVersion (longest + "9").isEmpty());
}

TEST (UpdateChecker, VersionPartsReadLikeAtoiWithoutOverflow)
{
    using V = std::vector<int>;
    EXPECT_EQ (UpdateChecker::linkVersions ("2.0.0"), (V { 2, 0, 0 }));
    EXPECT_EQ (UpdateChecker::linkVersions (""), V {});
    EXPECT_EQ (UpdateChecker::linkVersions ("1..2"), (V { 1, 0, 2 }));
    EXPECT_EQ (UpdateChecker::linkVersions ("beta.3"), (V { 0, 3 }));
    EXPECT_EQ (UpdateChecker::linkVersions (" 7x.-4.+5"), (V { 7, -4, 5 }));
    EXPECT_EQ (UpdateChecker::linkVersions ("99999999999999999999.1"), (V { INT_MAX, 1 }));

    EXPECT_TRUE (UpdateChecker::isNewer ("99999999999999999999"));
    EXPECT_FALSE (UpdateChecker::isNewer ("2.0.0", "2.0.0"));
}

namespace
{
// Whether a window can be put on the screen here (the test runner prepares the display).
bool prepareTestDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// As a host shows an editor: in a window of its own, visible.
void showOnDesktop (juce::Component& editor)
{
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    editor.setVisible (true);
}
} // namespace

TEST (UpdateChecker, AnEditorAsksOnlyOnceItIsFirstShown)
{
    if (! prepareTestDisplay())
        GTEST_SKIP() << "no display";
    std::atomic<int> requests { 0 };
    UpdateChecker::setFetchForProcess ([&requests] { ++requests; return juce::String(); });

    KlavorinV2AudioProcessor processor;
    {
        // Built, sized and thrown away unseen, as JUCE's LV2 build step does to learn whether
        // it resizes: no request.
        KlavorinV2AudioProcessorEditor unseen (processor);
        unseen.setSize (900, 700);
    }
    {
        // A host that fills its window before showing it, and one that shows it empty first.
        KlavorinV2AudioProcessorEditor editor (processor);
        juce::Component window;
        window.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
        window.addAndMakeVisible (editor);
        EditorTest::pumpPending();
        EXPECT_EQ (requests.load(), 0);

        window.setVisible (true);
        ASSERT_TRUE (pumpUntil ([&] { return requests.load() == 1; }));
        window.setVisible (false);
        window.setVisible (true);
        editor.setVisible (false);
        editor.setVisible (true);
        EditorTest::pumpPending();
        juce::Thread::sleep (20);
        EXPECT_EQ (requests.load(), 1);
        window.removeChildComponent (&editor);
    }
    {
        KlavorinV2AudioProcessorEditor editor (processor);
        showOnDesktop (editor);
        ASSERT_TRUE (pumpUntil ([&] { return requests.load() == 2; }));
    }
    UpdateChecker::setFetchForProcess ([] { return juce::String(); });
}

// A host may leave while a check is still inside the TLS library its request uses; the
// library's own clean-up at exit must wait until the check has stopped.
TEST (UpdateChecker, AProcessLeavingDuringACheckExitsCleanly)
{
    for (int run = 0; run < 5; ++run)
    {
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (KLAVORIN_UPDATE_EXIT_CHILD));
        const bool finished = child.waitForProcessToFinish (20000);
        if (! finished)
            child.kill();
        ASSERT_TRUE (finished) << "run " << run << ": the exit hung";
        const auto code = child.getExitCode();
        if (code == 77)
            GTEST_SKIP() << "no TLS library to load";
        ASSERT_EQ (code, 0u) << "run " << run;
    }
}

TEST (UpdateChecker, ANewerVersionIsPostedToTheMessageThread)
{
    std::atomic<bool> fetchedOffMessageThread { false };
    juce::String received;
    bool calledOnMessageThread = false;

    UpdateChecker::checkForUpdate (
        [&] (juce::String version)
        {
            received = version;
            calledOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        },
        [&]
        {
            fetchedOffMessageThread = ! juce::MessageManager::getInstance()->isThisTheMessageThread();
            return juce::String ("2.3.1\n");
        });

    ASSERT_TRUE (pumpUntil ([&] { return received.isNotEmpty(); }));
    EXPECT_EQ (received, "2.3.1");
    EXPECT_TRUE (calledOnMessageThread);
    EXPECT_TRUE (fetchedOffMessageThread.load());
}

TEST (UpdateChecker, ANoticeForAClosedEditorIsDropped)
{
    if (! prepareTestDisplay())
        GTEST_SKIP() << "no display";
    juce::WaitableEvent answerMayCome;
    std::atomic<bool> answered { false };
    UpdateChecker::setFetchForProcess ([&]
    {
        answerMayCome.wait (5000);
        answered = true;
        return juce::String ("9.0");
    });

    KlavorinV2AudioProcessor processor;
    {
        KlavorinV2AudioProcessorEditor editor (processor);
        showOnDesktop (editor);
        UpdateChecker::setFetchForProcess ([] { return juce::String(); });
        EXPECT_FALSE (editor.mainPanel.updateButton.isVisible());
    }
    EXPECT_FALSE (answered.load()); // closing the editor never waits for its check

    // The worker answers after the editor is gone; its notice finds nothing to show.
    answerMayCome.signal();
    ASSERT_TRUE (pumpUntil ([&] { return answered.load(); }));
    EditorTest::pumpPending();
    juce::Thread::sleep (20);
    EditorTest::pumpPending();
    SUCCEED();
}

TEST (UpdateChecker, TheEditorShowsTheUpdateButtonOnce)
{
    if (! prepareTestDisplay())
        GTEST_SKIP() << "no display";
    UpdateChecker::setFetchForProcess ([] { return juce::String ("2.1"); });
    KlavorinV2AudioProcessor processor;
    KlavorinV2AudioProcessorEditor editor (processor);
    showOnDesktop (editor);
    UpdateChecker::setFetchForProcess ([] { return juce::String(); });

    auto& button = editor.mainPanel.updateButton;
    ASSERT_TRUE (pumpUntil ([&] { return button.isVisible(); }));
    EXPECT_EQ (button.getButtonText(), "Update to v2.1!");

    // The header group widens to make room: the update key sits after "Save As...".
    const int x0 = (editor.mainPanel.getWidth() - 694) / 2;
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (x0 + 588, 4, 106, 28));
    EXPECT_EQ (editor.mainPanel.folderButton.getX(), x0 + 272);

    editor.mainPanel.showUpdateNotice ("2.1");
    EXPECT_EQ (button.getButtonText(), "Update to v2.1!");
    EXPECT_TRUE (button.isVisible());
}

TEST (UpdateChecker, AnOwnerGoingAwayStopsAndJoinsItsRunningCheck)
{
    juce::WaitableEvent fetchStarted;
    std::atomic<bool> sawStop { false };
    std::atomic<bool> fetchReturned { false };
    std::atomic<bool> workerLetGo { false };
    std::atomic<bool> reported { false };

    // Held by the callback alone: released when the worker drops it, its very last act.
    std::shared_ptr<void> token (nullptr, [&] (void*) { workerLetGo = true; });

    auto owner = std::make_unique<UpdateChecker::CheckThreads>();
    UpdateChecker::checkForUpdate (
        [&reported, token = std::move (token)] (juce::String) { reported = true; },
        [&]
        {
            fetchStarted.signal();
            // A slow request that gives up when asked; the bound only keeps a broken
            // build from hanging.
            for (int i = 0; i < 5000 && ! UpdateChecker::stopRequested(); ++i)
                juce::Thread::sleep (1);
            sawStop = UpdateChecker::stopRequested();
            juce::Thread::sleep (20);
            fetchReturned = true;
            return juce::String ("9.0");
        },
        *owner);

    ASSERT_TRUE (fetchStarted.wait (5000));
    EXPECT_FALSE (UpdateChecker::stopRequested()); // only a check's own thread is ever asked

    owner.reset();
    EXPECT_TRUE (sawStop.load());
    EXPECT_TRUE (fetchReturned.load());
    EXPECT_TRUE (workerLetGo.load());

    // A check stopped on the way out reports nothing, even a newer version.
    EditorTest::pumpPending();
    EXPECT_FALSE (reported.load());
}
