#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DSP
{

// One point of a lane's curve: where it sits within one cycle and its value,
// where 0.5 leaves the parameter as it is.
struct AutomationPoint
{
    double position = 0.0;
    float value = 0.5f;
};

// One parameter of one sound moved along a curve that repeats every few bars
// in step with the transport.
struct AutomationLane
{
    enum class LoopMode : std::uint8_t
    {
        forward = 0,
        reverse = 1,
        pingPong = 2,
        oneShot = 3
    };

    enum class Interpolation : std::uint8_t
    {
        linear = 0,
        hold = 1
    };

    static constexpr double minBars = 1.0 / 1024.0;
    static constexpr double maxBars = 1024.0;

    std::uint64_t id = 0;
    int sound = 0;
    std::string parameter;
    int targetIndex = -1;
    bool enabled = true;
    double bars = 1.0;
    double phase = 0.0;
    LoopMode loop = LoopMode::forward;
    Interpolation interpolation = Interpolation::linear;
    std::vector<AutomationPoint> points;

    // Brings every number into range and sorts the points; never leaves the
    // curve empty. Identity, target, flags and modes stay as they are.
    void sanitise();

    // Curve value 0..1 at a musical position. Allocates nothing, so the audio
    // thread may call it on a published lane.
    float valueAt (double ppq, double quarterNotesPerBar) const noexcept;

    // Position within one cycle (0..1) that the loop mode makes of a transport position.
    double cyclePosition (double ppq, double quarterNotesPerBar) const noexcept;
};

} // namespace DSP
