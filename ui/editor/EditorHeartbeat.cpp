#include "ui/editor/EditorHeartbeat.h"

EditorHeartbeat::EditorHeartbeat (std::function<void()> stepToRun, std::function<bool()> movingNow)
    : step (std::move (stepToRun)), isMoving (std::move (movingNow))
{
}

EditorHeartbeat::~EditorHeartbeat()
{
    stopTimer();
}

void EditorHeartbeat::start()
{
    quietBeats = 0;
    setPace (movingIntervalMs);
}

void EditorHeartbeat::stop()
{
    stopTimer();
}

void EditorHeartbeat::wake()
{
    quietBeats = 0;
    if (isTimerRunning())
        setPace (movingIntervalMs);
}

void EditorHeartbeat::beat()
{
    if (step)
        step();

    if (isMoving && isMoving())
        quietBeats = 0;
    else if (quietBeats < quietBeatsBeforeResting)
        ++quietBeats;

    if (isTimerRunning())
        setPace (quietBeats >= quietBeatsBeforeResting ? restingIntervalMs : movingIntervalMs);
}

void EditorHeartbeat::timerCallback()
{
    beat();
}

// Restarting a timer resets its countdown, so only a change of pace restarts it.
void EditorHeartbeat::setPace (int interval)
{
    if (! isTimerRunning() || getTimerInterval() != interval)
        startTimer (interval);
}
