/*
 * Turns a transport position into the value of a lane's curve. sanitise() prepares the data:
 * finite numbers in range, and at least one point, sorted by position. valueAt() then asks
 * cyclePosition() where in the cycle the transport stands, finds the neighbouring points by binary
 * search and holds or interpolates between them. That search relies on the order sanitise() sets
 * up, so edited points must pass through it before they are read.
 */
#include "dsp/AutomationLane.h"

#include <algorithm>
#include <cmath>

namespace DSP
{

void AutomationLane::sanitise()
{
    if (! std::isfinite (bars))
        bars = 1.0;
    bars = std::clamp (bars, minBars, maxBars);

    if (! std::isfinite (phase))
        phase = 0.0;
    phase = std::clamp (phase, -1.0, 1.0);

    sound = std::clamp (sound, 0, 11);

    for (auto& point : points)
    {
        // Must come before the clamp, which lets NaN through; a NaN position would break the
        // ordering the sort needs.
        if (! std::isfinite (point.position))
            point.position = 0.0;
        if (! std::isfinite (point.value))
            point.value = 0.5f;

        point.position = std::clamp (point.position, 0.0, 1.0);
        point.value = std::clamp (point.value, 0.0f, 1.0f);
    }

    // Stable, so two points drawn at one position keep forming a jump in the order drawn.
    std::stable_sort (points.begin(), points.end(),
                      [] (const AutomationPoint& a, const AutomationPoint& b) { return a.position < b.position; });

    if (points.empty())
        points.push_back ({ 0.0, 0.5f });
}

double AutomationLane::cyclePosition (double ppq, double quarterNotesPerBar) const noexcept
{
    if (! std::isfinite (ppq))
        return 0.0;

    const auto quarterNotesPerCycle = quarterNotesPerBar * bars;
    if (! (quarterNotesPerCycle > 0.0))
        return 0.0;

    const auto u = ppq / quarterNotesPerCycle + phase;
    if (! std::isfinite (u))
        return 0.0;

    // Rounding down also wraps positions before zero: -0.25 becomes 0.75.
    const auto fraction = u - std::floor (u);
    switch (loop)
    {
        case LoopMode::reverse:  return 1.0 - fraction;
        case LoopMode::pingPong: return fraction <= 0.5 ? 2.0 * fraction : 2.0 * (1.0 - fraction);
        case LoopMode::oneShot:  return std::clamp (u, 0.0, 1.0);
        case LoopMode::forward:  break;
    }

    // Modes from newer or damaged data play forward.
    return fraction;
}

float AutomationLane::valueAt (double ppq, double quarterNotesPerBar) const noexcept
{
    if (points.empty())
        return 0.5f;

    const auto x = cyclePosition (ppq, quarterNotesPerBar);
    // Finds the first point after x, so exactly on a jump the last point drawn there counts as the
    // one before.
    const auto next = std::upper_bound (points.begin(), points.end(), x,
                                        [] (double position, const AutomationPoint& point) { return position < point.position; });

    if (next == points.begin())
        return points.front().value;
    if (next == points.end())
        return points.back().value;

    const auto& before = *(next - 1);
    if (interpolation == Interpolation::hold)
        return before.value;

    const auto span = next->position - before.position;
    if (! (span > 0.0))
        return next->value;

    const auto t = static_cast<float> ((x - before.position) / span);
    return before.value + (next->value - before.value) * t;
}

} // namespace DSP
