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
// The beat in turn sets how often the frames come: at the display's own rate while the user
// works on the editor (the pointer moves over it, a button is held, a key is typed, a text
// field has the focus), at the beat's own pace while only the editor's animations move, and
// slower still at rest, where every frame is a wake-up of two threads for nothing.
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

    // The frame rates asked of the window at each pace. Sleeping, a note from outside shows
    // within a tenth of a second, and the frames come at the moving pace from then on.
    static constexpr double movingFramesHz = 30.0;
    static constexpr double restingFramesHz = 15.0;
    static constexpr double sleepingFramesHz = 10.0;
    // How long the display's own rate stays after the user last touched the editor.
    static constexpr double interactionHoldMs = 1000.0;

    // step runs on every beat; isMoving says after it whether anything still moves;
    // shouldWake, asked on every frame while the beat sleeps, whether something changed.
    EditorHeartbeat (std::function<void()> step, std::function<bool()> isMoving,
                     std::function<bool()> shouldWake = {});
    ~EditorHeartbeat() override;

    void start();
    void stop();

    // Beats on the frames of the display that shows this component, while it is on one.
    void followDisplayOf (juce::Component&);

    // The user did something in the editor (a click, a drag, a key, a pad played): the next
    // beats come fast, and the frames at the display's own rate.
    void wake();

    // The user works on the editor without changing anything yet (the pointer moves over it):
    // the frames come at the display's own rate for a while.
    void interacted();
    void interacted (double nowMs);

    // Asks the window for a frame rate, 0 for the display's own; returns whether it could.
    // The followed component's window is asked unless something else is given (tests).
    void setFrameRateRequest (std::function<bool (double hz)>);

    // The frame rate last asked for, 0 for the display's own.
    double requestedFramesHz() const noexcept { return requestedHz; }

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
    void wakeUp();
    bool userIsWorking (double nowMs) const;
    double wantedFramesHz (double nowMs) const;
    void followFrameRate (double nowMs, double sinceLastFrameMs);
    void requestFrames (double hz);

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

    std::function<bool (double)> frameRateRequest;
    double requestedHz = 0.0;
    double lastInteractionMs = -interactionHoldMs;
    // Frames that came much sooner than asked for: the window went back to the display's rate.
    int earlyFrames = 0;

    JUCE_DECLARE_NON_COPYABLE (EditorHeartbeat)
};
