#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace DSP
{

// Comb tuning of a fresh record; the resonator exposes the same table.
inline constexpr std::array<float, 12> metalResonatorDefaultFrequencies {
    430.0f, 510.0f, 690.0f, 940.0f, 1280.0f, 1750.0f,
    2460.0f, 3550.0f, 5100.0f, 7300.0f, 10400.0f, 14800.0f
};

// One sound's settings in host units. Every field is named like its parameter id;
// numbered families are arrays (element n - 1 holds id n). Booleans take four
// bytes so that every field is one four-byte slot.
struct DrumParameters
{
    using Flag = std::uint32_t;

    // These are the engine's own defaults, and they differ on purpose from the host
    // parameters' in oscDecay, oscShape, cymbalStrike, metalDispDelay, the two all-pass
    // amounts, the comb feedback trims, the outer bank pans, noiseAttack, noiseShape,
    // pitchEnvDecay, pitchEnvShape and eqGain: the processor fills every field from its
    // parameters before a sound plays, so these serve only the engine used on its own,
    // whose example sounds, fixed renders and benchmarks are built on them (moving one
    // would change those sounds), and noiseFilterEnv, which only a step lock ever sets.

    std::int32_t oscWaveform = 0;
    float oscPitch = 60.0f;
    float oscDecay = 0.3f;
    float oscShape = 0.5f;
    float xModAmount = 0.0f;
    float cymbalStrike = 0.5f;
    float cymbalDecay = 0.5f;
    float cymbalSize = 0.5f;
    float cymbalBrightness = 0.5f;
    float cymbalWash = 0.5f;
    float metalDispDelay = 0.5f;
    float metalDispFeedback = 0.5f;
    float metalAllpass = 0.5f;
    float metalDrive = 0.5f;
    float metalCombFeedback = 0.5f;
    float metalDamping = 0.5f;
    float metalSpread = 0.5f;
    Flag metalDispBypass = 1;
    float metalDispMix = 1.0f;
    float metalVibratoDepth = 0.0f;
    float metalVibratoSpeed = 2.0f;
    float metalVibratoSmoothing = 0.5f;
    float metalAllpassDelay = 0.7f;
    float metalAllpass1 = 0.618f;
    float metalAllpass2 = 0.618f;
    float metalPhaseDistortion = 0.0f;
    float metalFeedbackDb = -6.0f;
    Flag metalCombBypass = 1;
    float metalCombMix = 1.0f;
    std::array<float, 12> metalCombLevel { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                           1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<float, 12> metalCombFrequency = metalResonatorDefaultFrequencies;
    std::array<float, 12> metalCombFeedbackTrim { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                                                  1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<float, 3> metalBankShift { 0.0f, 0.0f, 0.0f };
    std::array<float, 3> metalBankHighpassCutoff { 120.0f, 120.0f, 120.0f };
    std::array<float, 3> metalBankLevel { 1.0f, 1.0f, 1.0f };
    std::array<float, 3> metalBankPan { -0.5f, 0.0f, 0.5f };
    float sourceMix = 0.5f;
    float noiseAttack = 0.01f;
    float noiseDecay = 0.2f;
    float noiseShape = 0.5f;
    float noiseFilterCutoff = 8000.0f;
    float pitchEnvAmount = 0.0f;
    float pitchEnvAttack = 0.0f;
    float pitchEnvDecay = 0.1f;
    float pitchEnvShape = 0.5f;
    float noiseFilterEnv = 0.0f;
    float noiseStereo = 0.0f;
    float pitchFollow = 0.0f;
    float filterCutoff = 20000.0f;
    float filterRes = 0.707f;
    float filterType = 0.0f;
    float filterEnvAmount = 0.0f;
    float distDrive = 0.0f;
    float eqFreq = 1000.0f;
    float eqGain = 1.0f;
    float eqQ = 1.0f;
    float stutterLength = 0.0f;
    float stutterStrength = 0.0f;
    float masterVol = 0.8f;
    float pan = 0.0f;
    std::int32_t outputBus = 1;
    float velVol = 1.0f;
    float velCut = 0.0f;
    float velPitch = 0.0f;
    float velNoise = 0.0f;
    float velOsc = 0.0f;
    float velDecay = 0.0f;
    float velAttack = 0.0f;
    std::int32_t chokeGroup = 0;

    bool operator== (const DrumParameters& other) const noexcept;
    bool operator!= (const DrumParameters& other) const noexcept { return ! operator== (other); }
};

static_assert (std::is_trivially_copyable_v<DrumParameters>);
static_assert (sizeof (DrumParameters) == 110 * 4, "every field is one four-byte slot");

} // namespace DSP
