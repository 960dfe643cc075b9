#pragma once

#include "dsp/PhasorOscillator.h"

#include <algorithm>
#include <cmath>

namespace DSP
{

// The coefficients of the voice's state-variable filter and peaking equaliser. The voice
// and the sound panel's response displays both compute them here, so what is drawn is
// what is heard, to the bit.

// The state-variable filter's frequency coefficient and damping.
struct StateVariableCoefficients
{
    float frequency;
    float damping;
};

// What the frequency coefficient scales the cutoff by: half the inverse of the rate.
inline float stateVariableHalfInverseRate (double sampleRate) noexcept
{
    return static_cast<float> (1.0 / (2.0 * sampleRate));
}

// The damping a resonance asks for, before the frequency limits it: 2 (no peak) up to a
// resonance of 1, falling towards 0 as the resonance grows.
inline float stateVariableDamping (float resonance) noexcept
{
    const float d = 1.0f - 1.0f / resonance;
    return d < 0.0f ? 2.0f : 2.0f * (1.0f - std::sqrt (std::sqrt (std::min (d, 1.0f))));
}

// The cutoff is held at an eighth of the rate; the sine is the oscillators' own
// approximation, and the damping is limited so that the filter stays stable.
inline StateVariableCoefficients stateVariableCoefficients (float cutoff, float damping, float halfInverseRate) noexcept
{
    const float t = std::min (cutoff * halfInverseRate, 0.25f) * 0.5f;
    const float f = 2.0f * PhasorOscillator::bhaskaraSine (t);
    return { f, std::min ({ damping, 2.0f, 2.0f / f - f / 2.0f }) };
}

// stateVariableCoefficients for count cutoffs with one damping, into two arrays; four at a
// time where SSE is there, in the same operations, so every lane matches the scalar form.
void stateVariableCoefficientBlock (const float* cutoff, int count, float damping, float halfInverseRate,
                                    float* frequencies, float* dampings) noexcept;

// The peaking equaliser's biquad, normalised so that a0 is 1 (a1 equals b1).
struct PeakingCoefficients
{
    float b0, b1, b2, a1, a2;
};

// The cookbook peaking filter in single precision, as the voice runs it.
inline PeakingCoefficients peakingCoefficients (float frequency, float gainDb, float q, double sampleRate) noexcept
{
    constexpr float twoPi = 6.28318530717958647692f;
    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float w = twoPi * frequency / static_cast<float> (sampleRate);
    const float alpha = std::sin (w) / (2.0f * q);
    const float cosW = std::cos (w);
    const float a0 = 1.0f + alpha / a;
    PeakingCoefficients c;
    c.b0 = (1.0f + alpha * a) / a0;
    c.b1 = -2.0f * cosW / a0;
    c.b2 = (1.0f - alpha * a) / a0;
    c.a1 = -2.0f * cosW / a0;
    c.a2 = (1.0f - alpha / a) / a0;
    return c;
}

} // namespace DSP
