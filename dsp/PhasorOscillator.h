#pragma once

#include <cstdint>

namespace DSP
{

// State of one phase-accumulating oscillator. The owner advances the phase;
// getSample only evaluates the waveform at a phase.
struct PhasorOscillator
{
    static constexpr std::int32_t sine = 0;
    static constexpr std::int32_t triangle = 1;
    static constexpr std::int32_t saw = 2;
    static constexpr std::int32_t square = 3;

    double sampleRate = 44100.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    std::int32_t waveform = sine;
    float frequency = -1.0f; // the frequency phaseIncrement belongs to; -1 = none

    float getSample (float t, float dt) const noexcept
    {
        switch (waveform)
        {
            case sine:
                return bhaskaraSine (t);
            case triangle:
                return t > 0.5f ? 4.0f * (1.0f - t) - 1.0f : 4.0f * t - 1.0f;
            case saw:
                return 2.0f * t - 1.0f - polyBlep (t, dt);
            case square:
            {
                float shifted = t + 0.5f;
                if (shifted >= 1.0f)
                    shifted -= 1.0f;
                return (t < 0.5f ? 1.0f : -1.0f) + polyBlep (t, dt) - polyBlep (shifted, dt);
            }
            default:
                return 0.0f;
        }
    }

    // Bhaskara I's rational sine approximation of sin(2*pi*t), t in 0..1.
    static float bhaskaraSine (float t) noexcept
    {
        const bool secondHalf = t > 0.5f;
        const float u = secondHalf ? t - 0.5f : t;
        const float h = (0.5f - u) * u;
        const float s = 64.0f * h / (5.0f - 16.0f * h);
        return secondHalf ? -s : s;
    }

    // Polynomial correction of a unit step at phase 0 for a phase increment of dt.
    static float polyBlep (float t, float dt) noexcept
    {
        if (t < dt)
        {
            const float x = t / dt;
            return 2.0f * x - x * x - 1.0f;
        }
        if (t > 1.0f - dt)
        {
            const float x = (t - 1.0f) / dt;
            return x * x + 2.0f * x + 1.0f;
        }
        return 0.0f;
    }
};

} // namespace DSP
