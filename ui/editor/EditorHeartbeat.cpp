#include "ui/editor/EditorHeartbeat.h"

#include <algorithm>

EditorHeartbeat::EditorHeartbeat (std::function<void()> stepToRun, std::function<bool()> movingNow,
                                  std::function<bool()> changedNow)
    : step (std::move (stepToRun)), isMoving (std::move (movingNow)), shouldWake (std::move (changedNow))
{
}

EditorHeartbeat::~EditorHeartbeat()
{
    stopTimer();
    if (auto* component = followed.getComponent())
        component->removeComponentListener (this);
}

void EditorHeartbeat::start()
{
    running = true;
    quietBeats = 0;
    pace = movingIntervalMs;
    updateTimer();
}

void EditorHeartbeat::stop()
{
    running = false;
    stopTimer();
}

void EditorHeartbeat::followDisplayOf (juce::Component& component)
{
    if (auto* previous = followed.getComponent())
        previous->removeComponentListener (this);
    followed = &component;
    component.addComponentListener (this);
    frames = juce::VBlankAttachment (&component, [this] { frame (juce::Time::getMillisecondCounterHiRes()); });
}

void EditorHeartbeat::wake()
{
    quietBeats = 0;
    if (running)
        setPace (movingIntervalMs);
}

void EditorHeartbeat::beat()
{
    if (step)
        step();

    if (isMoving && isMoving())
        quietBeats = 0;
    else if (quietBeats < quietBeatsBeforeResting + restingBeatsBeforeSleeping)
        ++quietBeats;

    if (running)
        setPace (quietBeats < quietBeatsBeforeResting ? movingIntervalMs
                 : quietBeats < quietBeatsBeforeResting + restingBeatsBeforeSleeping ? restingIntervalMs
                                                                                   : sleepingIntervalMs);
}

// A beat falls on the frame nearest to its time, so that the beats keep an even spacing of
// whole frames (three at 100 Hz, two at 60 Hz) rather than alternating between two.
void EditorHeartbeat::frame (double nowMs)
{
    if (lastFrameMs > 0.0)
    {
        const auto since = std::clamp (nowMs - lastFrameMs, 1.0, (double) restingIntervalMs);
        framePeriodMs = framePeriodMs > 0.0 ? framePeriodMs + (since - framePeriodMs) * 0.125 : since;
    }
    lastFrameMs = nowMs;

    if (! framesArriving)
    {
        framesArriving = true;
        updateTimer();
    }

    // A change seen while sleeping is shown on this frame, not on the next sleeping beat.
    if (isSleeping() && shouldWake && shouldWake())
    {
        wake();
        lastBeatMs = nowMs;
        beat();
        return;
    }

    if (running && nowMs - lastBeatMs >= (double) pace - 0.5 * framePeriodMs)
    {
        lastBeatMs = nowMs;
        beat();
    }
}

void EditorHeartbeat::timerCallback()
{
    if (isSleeping() && shouldWake && shouldWake())
        wake();
    beat();
}

// Off screen the display gives no frames: the timer beats again until frames come back.
void EditorHeartbeat::componentParentHierarchyChanged (juce::Component& component)
{
    if (component.getPeer() == nullptr && framesArriving)
    {
        framesArriving = false;
        lastFrameMs = 0.0;
        framePeriodMs = 0.0;
        updateTimer();
    }
}

void EditorHeartbeat::setPace (int interval)
{
    pace = interval;
    updateTimer();
}

// Restarting a timer resets its countdown, so only a change of pace restarts it.
void EditorHeartbeat::updateTimer()
{
    if (! running || framesArriving)
        stopTimer();
    else if (! isTimerRunning() || getTimerInterval() != pace)
        startTimer (pace);
}
