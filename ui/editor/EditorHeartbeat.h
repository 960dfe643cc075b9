#pragma once

#include <JuceHeader.h>

#include <functional>

// The one timer of the editor's moving parts. Each component used to run its own, and the
// timer thread woke the message thread for every one of them; now one beat steps them all,
// at 30 Hz while anything on screen moves and at a resting pace while nothing does, which
// still shows a note from outside or a change made by the host soon enough.
// Message thread only.
class EditorHeartbeat : private juce::Timer
{
public:
    static constexpr int movingIntervalMs = 33;
    static constexpr int restingIntervalMs = 66;
    // How long the beat stays fast after the last movement, so that a fade that pauses for a
    // frame or two does not stutter between the paces.
    static constexpr int quietBeatsBeforeResting = 15;

    // step runs on every beat; isMoving says after it whether anything still moves.
    EditorHeartbeat (std::function<void()> step, std::function<bool()> isMoving);
    ~EditorHeartbeat() override;

    void start();
    void stop();

    // Something began to move (a pad was played in the editor): the next beats come fast.
    void wake();

    // One beat, as the timer gives it.
    void beat();

    int intervalMs() const noexcept { return isTimerRunning() ? getTimerInterval() : 0; }

private:
    void timerCallback() override;
    void setPace (int interval);

    std::function<void()> step;
    std::function<bool()> isMoving;
    int quietBeats = 0;

    JUCE_DECLARE_NON_COPYABLE (EditorHeartbeat)
};
