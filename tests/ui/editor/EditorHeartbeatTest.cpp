#include "tests/ui/editor/MainPanelTestSupport.h"

#include "dsp/PadNotes.h"
#include "ui/editor/EditorHeartbeat.h"

#include <functional>
#include <thread>
#include <vector>

using namespace MainPanelTest;

TEST (EditorHeartbeat, BeatsFastWhileSomethingMovesAndRestsWhenNothingHas)
{
    int steps = 0;
    bool moving = true;
    EditorHeartbeat heartbeat ([&] { ++steps; }, [&] { return moving; });
    EXPECT_EQ (heartbeat.intervalMs(), 0);

    heartbeat.start();
    EXPECT_EQ (heartbeat.intervalMs(), EditorHeartbeat::movingIntervalMs);

    heartbeat.beat();
    EXPECT_EQ (steps, 1);
    EXPECT_EQ (heartbeat.intervalMs(), EditorHeartbeat::movingIntervalMs);

    // A pause shorter than the grace keeps the pace; a longer one rests.
    moving = false;
    for (int i = 1; i < EditorHeartbeat::quietBeatsBeforeResting; ++i)
        heartbeat.beat();
    EXPECT_EQ (heartbeat.intervalMs(), EditorHeartbeat::movingIntervalMs);
    heartbeat.beat();
    EXPECT_EQ (heartbeat.intervalMs(), EditorHeartbeat::restingIntervalMs);
    EXPECT_EQ (steps, 1 + EditorHeartbeat::quietBeatsBeforeResting);

    // Movement seen on a resting beat, or a wake from the editor, brings the fast pace back.
    moving = true;
    heartbeat.beat();
    EXPECT_EQ (heartbeat.intervalMs(), EditorHeartbeat::movingIntervalMs);
    moving = false;
    for (int i = 0; i < EditorHeartbeat::quietBeatsBeforeResting; ++i)
        heartbeat.beat();
    EXPECT_EQ (heartbeat.intervalMs(), EditorHeartbeat::restingIntervalMs);
    heartbeat.wake();
    EXPECT_EQ (heartbeat.intervalMs(), EditorHeartbeat::movingIntervalMs);

    // Stopped, it stays stopped: neither a beat nor a wake starts it again.
    heartbeat.stop();
    heartbeat.beat();
    heartbeat.wake();
    EXPECT_EQ (heartbeat.intervalMs(), 0);
}

// On screen the display's frames drive the beat: each beat falls on whole frames, three at
// 100 Hz and two at 60 Hz while something moves, and the resting pace spaces them wider.
TEST (EditorHeartbeat, TheDisplaysFramesDriveTheBeatOnWholeFrames)
{
    struct Case
    {
        double frameMs;
        int framesPerMovingBeat, framesPerRestingBeat;
    };
    for (const auto& c : { Case { 10.0, 3, 7 }, Case { 1000.0 / 60.0, 2, 4 } })
    {
        std::vector<int> beatFrames;
        int frameIndex = 0;
        bool moving = true;
        EditorHeartbeat heartbeat ([&] { beatFrames.push_back (frameIndex); }, [&] { return moving; });
        heartbeat.start();
        EXPECT_FALSE (heartbeat.isFollowingFrames());

        const auto runFrames = [&] (int count)
        {
            for (int i = 0; i < count; ++i, ++frameIndex)
                heartbeat.frame (1000.0 + frameIndex * c.frameMs);
        };
        runFrames (40);
        EXPECT_TRUE (heartbeat.isFollowingFrames());
        ASSERT_GE (beatFrames.size(), 5u);
        for (size_t i = 2; i < beatFrames.size(); ++i)
            EXPECT_EQ (beatFrames[i] - beatFrames[i - 1], c.framesPerMovingBeat) << c.frameMs << " at beat " << i;

        moving = false;
        runFrames (EditorHeartbeat::quietBeatsBeforeResting * 4);
        EXPECT_EQ (heartbeat.intervalMs(), EditorHeartbeat::restingIntervalMs);
        beatFrames.clear();
        runFrames (60);
        ASSERT_GE (beatFrames.size(), 3u);
        for (size_t i = 1; i < beatFrames.size(); ++i)
            EXPECT_EQ (beatFrames[i] - beatFrames[i - 1], c.framesPerRestingBeat) << c.frameMs;

        // Stopped, frames beat no more.
        heartbeat.stop();
        beatFrames.clear();
        runFrames (20);
        EXPECT_TRUE (beatFrames.empty());
    }
}

// Long at rest the beat sleeps: it steps a few times a second, and a change seen on any frame
// brings a beat on that very frame and the moving pace back.
TEST (EditorHeartbeat, SleepsLongAtRestAndWakesOnTheFrameOfAChange)
{
    constexpr double frameMs = 1000.0 / 60.0;
    std::vector<int> beatFrames;
    int frameIndex = 0;
    bool changed = false;
    EditorHeartbeat heartbeat ([&] { beatFrames.push_back (frameIndex); }, [] { return false; }, [&] { return changed; });
    heartbeat.start();
    const auto runFrames = [&] (int count)
    {
        for (int i = 0; i < count; ++i, ++frameIndex)
            heartbeat.frame (1000.0 + frameIndex * frameMs);
    };

    runFrames (2 * EditorHeartbeat::quietBeatsBeforeResting + 4 * EditorHeartbeat::restingBeatsBeforeSleeping + 8);
    ASSERT_TRUE (heartbeat.isSleeping());
    EXPECT_EQ (heartbeat.intervalMs(), EditorHeartbeat::sleepingIntervalMs);
    beatFrames.clear();
    runFrames (60);
    ASSERT_GE (beatFrames.size(), 3u);
    for (size_t i = 1; i < beatFrames.size(); ++i)
        EXPECT_EQ (beatFrames[i] - beatFrames[i - 1], 15);

    beatFrames.clear();
    changed = true;
    runFrames (1);
    changed = false;
    EXPECT_EQ (beatFrames, std::vector<int> { frameIndex - 1 });
    EXPECT_FALSE (heartbeat.isSleeping());
    EXPECT_EQ (heartbeat.intervalMs(), EditorHeartbeat::movingIntervalMs);
    runFrames (6);
    EXPECT_EQ (beatFrames.size(), 4u) << "a beat every two frames again";
}

// The window's frames come at the display's rate only while the user works on the editor;
// otherwise at the beat's own pace, and slower at rest. The frames here come at the rate last
// asked for, as a window's do.
TEST (EditorHeartbeat, AsksTheWindowForFramesAtItsPaceAndForTheDisplaysRateWhileTheUserWorks)
{
    constexpr double displayFrameMs = 1000.0 / 60.0;
    std::vector<double> requests;
    bool moving = true;
    EditorHeartbeat heartbeat ([] {}, [&] { return moving; }, [] { return false; });
    heartbeat.setFrameRateRequest ([&] (double hz) { requests.push_back (hz); return true; });
    heartbeat.start();

    double now = 1000.0;
    bool windowFollowsRequests = true;
    const auto runFor = [&] (double ms)
    {
        for (const auto end = now + ms; now < end;)
        {
            const auto hz = heartbeat.requestedFramesHz();
            now += windowFollowsRequests && hz > 0.0 ? 1000.0 / hz : displayFrameMs;
            heartbeat.frame (now);
        }
    };

    runFor (500.0);
    EXPECT_EQ (requests, std::vector<double> { EditorHeartbeat::movingFramesHz });

    moving = false;
    runFor (5000.0);
    ASSERT_TRUE (heartbeat.isSleeping());
    EXPECT_EQ (requests, (std::vector<double> { EditorHeartbeat::movingFramesHz, EditorHeartbeat::restingFramesHz,
                                                EditorHeartbeat::sleepingFramesHz }));

    // The pointer over the editor brings the display's rate at once, without waking the beat;
    // the rate stays while the user keeps working and goes back once he stops.
    requests.clear();
    heartbeat.interacted (now);
    EXPECT_EQ (requests, std::vector<double> { 0.0 });
    for (int i = 0; i < 5; ++i)
    {
        runFor (EditorHeartbeat::interactionHoldMs / 2);
        heartbeat.interacted (now);
    }
    EXPECT_EQ (requests, std::vector<double> { 0.0 });
    EXPECT_TRUE (heartbeat.isSleeping());
    runFor (EditorHeartbeat::interactionHoldMs + 200.0);
    EXPECT_EQ (requests, (std::vector<double> { 0.0, EditorHeartbeat::sleepingFramesHz }));

    // The window went back to the display's rate on its own (the pointer entered it, it was
    // moved): the slow rate is asked for again within a few frames.
    requests.clear();
    windowFollowsRequests = false;
    runFor (45.0);
    windowFollowsRequests = true;
    EXPECT_EQ (requests, std::vector<double> { EditorHeartbeat::sleepingFramesHz });

    // Stopped, the window gets the display's rate back.
    requests.clear();
    heartbeat.stop();
    EXPECT_EQ (requests, std::vector<double> { 0.0 });
}

using EditorHeartbeatInPanel = PanelFixture;

// Every timer the editor runs wakes the message thread on its own: the heartbeat is the only
// one that runs while nothing is being done.
TEST_F (EditorHeartbeatInPanel, NoComponentOfTheEditorRunsATimerOfItsOwn)
{
    std::vector<juce::String> running;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& component)
    {
        if (auto* timer = dynamic_cast<juce::Timer*> (&component); timer != nullptr && timer->isTimerRunning())
            running.push_back (typeid (component).name() + juce::String (" ") + component.getName());
        for (auto* child : component.getChildren())
            walk (*child);
    };
    walk (*editor);
    for (const auto& name : running)
        ADD_FAILURE() << name;
    EXPECT_EQ (panel().heartbeat.intervalMs(), EditorHeartbeat::movingIntervalMs);
}

TEST_F (EditorHeartbeatInPanel, OneBeatStepsThePadsTheGridAndTheLockInspector)
{
    auto& p = panel();
    p.setSize (1600, 1000);
    for (int i = 0; i < 12; ++i)
        processor->midiMapping[(size_t) i] = i;

    // A sequencer hit lights its pad, and the pace stays fast while the pad fades.
    processor->sequencerTriggerVelocity[3] = 1.0f;
    processor->sequencerTriggerFlags = 1u << 3;
    p.heartbeat.beat();
    EXPECT_EQ (processor->sequencerTriggerFlags.load(), 0u);
    EXPECT_GT (p.drumPads.pads[3].flash, 0.0f);
    EXPECT_TRUE (p.isMoving());

    // A lock written elsewhere shows in the inspector of that step on the next beat.
    using Lock = KlavorinV2AudioProcessor::SequencerLockParameter;
    const auto k = static_cast<int> (Lock::pan);
    p.lockInspector.showStep (0, 2, 4);
    ASSERT_TRUE (p.lockInspector.rows.empty());
    processor->sequencerLockValues[0][2][4][(size_t) k] = 0.25f;
    (k < 64 ? processor->sequencerLockMaskLow : processor->sequencerLockMaskHigh)[0][2][4] |= std::uint64_t { 1 } << (k & 63);
    p.heartbeat.beat();
    EXPECT_EQ (p.lockInspector.rows.size(), 1u);
}

// What happens while the editor sleeps still shows on the next frame: a hit of the sequencer,
// a note from outside, a parameter the host moves from another thread.
TEST_F (EditorHeartbeatInPanel, ChangesMadeWhileSleepingShowOnTheNextFrame)
{
    auto& p = panel();
    p.setSize (1600, 1000);
    double now = 1000.0;
    const auto frames = [&] (int count)
    {
        for (int i = 0; i < count; ++i)
            p.heartbeat.frame (now += 1000.0 / 60.0);
    };
    const auto sleep = [&]
    {
        frames (600);
        ASSERT_TRUE (p.heartbeat.isSleeping());
    };

    sleep();
    processor->sequencerTriggerVelocity[5] = 1.0f;
    processor->sequencerTriggerFlags = 1u << 5;
    frames (1);
    EXPECT_GT (p.drumPads.pads[5].flash, 0.0f);

    sleep();
    p.drumPads.handleNoteOn (nullptr, 1, DSP::firstPadNote + 7, 0.8f);
    frames (1);
    EXPECT_GT (p.drumPads.pads[7].flash, 0.0f);

    sleep();
    auto* parameter = processor->apvts.getParameter ("s01_oscPitch");
    ASSERT_NE (parameter, nullptr);
    std::thread host ([parameter] { parameter->setValueNotifyingHost (0.25f); });
    host.join();
    frames (1);
    EXPECT_FALSE (p.heartbeat.isSleeping());
}
