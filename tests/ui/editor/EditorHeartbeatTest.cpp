#include "tests/ui/editor/MainPanelTestSupport.h"

#include "ui/editor/EditorHeartbeat.h"

#include <functional>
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
        runFrames (EditorHeartbeat::quietBeatsBeforeResting * 8);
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
