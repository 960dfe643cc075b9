#pragma once

#include <JuceHeader.h>

#include <functional>

// The one timer of the editor's moving parts. Each component used to run its own, and the
// timer thread woke the message thread for every one of them; now one beat steps them all,
// at 30 Hz while anything on screen moves and at a resting pace while nothing does, which
// still shows a note from outside or a change made by the host soon enough.
//
// Long at rest, the beat sleeps: it steps the editor only a few times a second, for the
// changes nobody announces (a host restoring a state, a pattern chosen by MIDI while
// stopped), and a cheap check on every frame wakes it at once for the ones that are
// announced (a note, a trigger, a parameter moved by the host, the sequencer starting).
//
// Once the followed component is on screen, the display's frames drive the beat instead of
// a timer of its own: the window wakes the message thread for every frame anyway, and a beat
// taken on a frame has its repaints drawn in that same wake-up rather than in the next one.
// Message thread only.
class EditorHeartbeat : private juce::Timer,
                        private juce::ComponentListener
{
public:
    static constexpr int movingIntervalMs = 33;
    static constexpr int restingIntervalMs = 66;
    // How long the beat stays fast after the last movement, so that a fade that pauses for a
    // frame or two does not stutter between the paces.
    static constexpr int quietBeatsBeforeResting = 15;
    static constexpr int sleepingIntervalMs = 250;
    // Resting beats (about two seconds) before the beat sleeps.
    static constexpr int restingBeatsBeforeSleeping = 30;

    // step runs on every beat; isMoving says after it whether anything still moves;
    // shouldWake, asked on every frame while the beat sleeps, whether something changed.
    EditorHeartbeat (std::function<void()> step, std::function<bool()> isMoving,
                     std::function<bool()> shouldWake = {});
    ~EditorHeartbeat() override;

    void start();
    void stop();

    // Beats on the frames of the display that shows this component, while it is on one.
    void followDisplayOf (juce::Component&);

    // Something began to move (a pad was played in the editor): the next beats come fast.
    void wake();

    // One beat, as the timer gives it.
    void beat();

    // The pace in milliseconds, or 0 when stopped.
    int intervalMs() const noexcept { return running ? pace : 0; }

    bool isSleeping() const noexcept { return running && pace == sleepingIntervalMs; }

    // Whether the display's frames drive the beat (its own timer then rests).
    bool isFollowingFrames() const noexcept { return framesArriving; }

    // One frame of the display, at the time given in milliseconds.
    void frame (double nowMs);

private:
    void timerCallback() override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void setPace (int interval);
    void updateTimer();

    std::function<void()> step;
    std::function<bool()> isMoving;
    std::function<bool()> shouldWake;
    int quietBeats = 0;
    int pace = movingIntervalMs;
    bool running = false;

    juce::Component::SafePointer<juce::Component> followed;
    juce::VBlankAttachment frames;
    bool framesArriving = false;
    double lastFrameMs = 0.0, lastBeatMs = 0.0, framePeriodMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (EditorHeartbeat)
};
