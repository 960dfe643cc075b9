#include "ui/editor/EditorHeartbeat.h"

#include "ui/editor/WindowFrameRate.h"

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
    if (framesArriving && requestedHz > 0.0)
        requestFrames (0.0);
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
    wakeUp();
    interacted();
}

void EditorHeartbeat::wakeUp()
{
    quietBeats = 0;
    if (running)
        setPace (movingIntervalMs);
}

void EditorHeartbeat::interacted()
{
    interacted (juce::Time::getMillisecondCounterHiRes());
}

// The display's rate comes back at once, not on the next frame, which may be a tenth of a
// second away.
void EditorHeartbeat::interacted (double nowMs)
{
    lastInteractionMs = nowMs;
    if (running && framesArriving && requestedHz > 0.0)
        requestFrames (0.0);
}

void EditorHeartbeat::setFrameRateRequest (std::function<bool (double)> request)
{
    frameRateRequest = std::move (request);
}

bool EditorHeartbeat::userIsWorking (double nowMs) const
{
    return nowMs - lastInteractionMs < interactionHoldMs
        || juce::Desktop::getInstance().getMainMouseSource().isDragging()
        || dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()) != nullptr;
}

double EditorHeartbeat::wantedFramesHz (double nowMs) const
{
    if (! running || userIsWorking (nowMs))
        return 0.0;
    return pace == sleepingIntervalMs ? sleepingFramesHz : pace == restingIntervalMs ? restingFramesHz : movingFramesHz;
}

void EditorHeartbeat::followFrameRate (double nowMs, double sinceLastFrameMs)
{
    if (requestedHz > 0.0 && sinceLastFrameMs > 0.0 && sinceLastFrameMs < 0.6 * 1000.0 / requestedHz)
        ++earlyFrames;
    else
        earlyFrames = 0;

    const auto wanted = wantedFramesHz (nowMs);
    if (wanted != requestedHz || earlyFrames >= 3)
        requestFrames (wanted);
}

void EditorHeartbeat::requestFrames (double hz)
{
    requestedHz = hz;
    earlyFrames = 0;
    if (frameRateRequest)
    {
        frameRateRequest (hz);
        return;
    }
    if (auto* component = followed.getComponent())
        if (auto* peer = component->getPeer())
            WindowFrameRate::request (*peer, hz);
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
    const auto sinceLastFrameMs = lastFrameMs > 0.0 ? nowMs - lastFrameMs : 0.0;
    if (lastFrameMs > 0.0)
    {
        const auto since = std::clamp (sinceLastFrameMs, 1.0, (double) sleepingIntervalMs);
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
        wakeUp();
        lastBeatMs = nowMs;
        beat();
    }
    else if (running && nowMs - lastBeatMs >= (double) pace - 0.5 * framePeriodMs)
    {
        lastBeatMs = nowMs;
        beat();
    }

    followFrameRate (nowMs, sinceLastFrameMs);
}

void EditorHeartbeat::timerCallback()
{
    if (isSleeping() && shouldWake && shouldWake())
        wakeUp();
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
        // A new window starts at the display's own rate.
        requestedHz = 0.0;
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
