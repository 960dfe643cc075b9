/*
 * Lists the drum parameters that automation can move and provides the means to write them into a
 * record. Each row is tied at compile time to an entry of the record's field table, and a
 * static_assert stops the build if a row has no field or an id appears twice. At run time
 * findAutomationTarget() turns an id into a row, and the two functions at the end use that row's
 * offset and kind to store a value or to copy the field between records. They use the field
 * pointer without testing it, relying on the compile-time check.
 */
#pragma once

#include "dsp/DrumParameterFields.h"
#include "dsp/DrumParameters.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace DSP
{

// Position of a field in drumParameterFields, found at compile time, or -1.
constexpr int drumParameterFieldPosition (std::string_view name) noexcept
{
    // A linear search that returns the first match. make() runs it while the constexpr table is
    // built, so it costs nothing at run time.
    for (std::size_t i = 0; i < drumParameterFields.size(); ++i)
        if (name == std::string_view (drumParameterFields[i].name))
            return static_cast<int> (i);
    return -1;
}

// A parameter that automation lanes can drive: its unprefixed id, the name the
// editors show, and the record field it moves (offset and kind come from the
// record's field table, so a target cannot drift from the record).
struct AutomationTarget
{
    // Both the key that findAutomationTarget() compares and the field name that make() looks up,
    // so it has to match the field table's spelling exactly.
    const char* id;
    const char* displayName;
    const DrumParameterField* field;

    // An id with no matching field gives a null pointer instead of an error here; the check after
    // the table then rejects the row.
    static constexpr AutomationTarget make (const char* targetId, const char* name) noexcept
    {
        const auto position = drumParameterFieldPosition (targetId);
        return { targetId, name, position >= 0 ? &drumParameterFields[static_cast<std::size_t> (position)] : nullptr };
    }
};

// Must match the number of rows below. With too many rows the array does not compile; with too
// few, the remaining entries have a null field and fail the static_assert.
inline constexpr int numAutomationTargets = 85;

// The order is fixed: saved lanes, the live recording value and the processor's
// caches all address targets by row.
inline constexpr std::array<AutomationTarget, numAutomationTargets> automationTargets {
    AutomationTarget::make ("sourceMix", "Osc / Noise Mix"),
    AutomationTarget::make ("oscPitch", "Osc Pitch"),
    AutomationTarget::make ("oscDecay", "Osc Decay"),
    AutomationTarget::make ("oscShape", "Osc Shape"),
    AutomationTarget::make ("xModAmount", "Osc FM"),
    AutomationTarget::make ("oscWaveform", "Osc Waveform"),
    AutomationTarget::make ("noiseAttack", "Noise Attack"),
    AutomationTarget::make ("noiseDecay", "Noise Decay"),
    AutomationTarget::make ("noiseShape", "Noise Shape"),
    AutomationTarget::make ("noiseFilterCutoff", "Noise Colour"),
    AutomationTarget::make ("noiseStereo", "Noise Stereo"),
    AutomationTarget::make ("pitchEnvAmount", "Pitch Env Amount"),
    AutomationTarget::make ("pitchEnvAttack", "Pitch Env Attack"),
    AutomationTarget::make ("pitchEnvDecay", "Pitch Env Decay"),
    AutomationTarget::make ("pitchEnvShape", "Pitch Env Shape"),
    AutomationTarget::make ("pitchFollow", "Pitch Follow"),
    AutomationTarget::make ("stutterLength", "Clapper Length"),
    AutomationTarget::make ("stutterStrength", "Clapper Strength"),
    AutomationTarget::make ("filterCutoff", "Filter Cutoff"),
    AutomationTarget::make ("filterRes", "Filter Resonance"),
    AutomationTarget::make ("filterType", "Filter Type"),
    AutomationTarget::make ("filterEnvAmount", "Filter Env"),
    AutomationTarget::make ("distDrive", "Drive"),
    AutomationTarget::make ("eqFreq", "EQ Frequency"),
    AutomationTarget::make ("eqGain", "EQ Gain"),
    AutomationTarget::make ("eqQ", "EQ Q"),
    AutomationTarget::make ("masterVol", "Level"),
    AutomationTarget::make ("pan", "Pan"),
    AutomationTarget::make ("metalDispDelay", "Dispersion Delay"),
    AutomationTarget::make ("metalDispBypass", "Dispersion Bypass"),
    AutomationTarget::make ("metalFeedbackDb", "Dispersion Feedback"),
    AutomationTarget::make ("metalDispMix", "Dispersion Mix"),
    AutomationTarget::make ("metalAllpassDelay", "Diffusion Time"),
    AutomationTarget::make ("metalAllpass1", "Diffuse A"),
    AutomationTarget::make ("metalAllpass2", "Diffuse B"),
    AutomationTarget::make ("metalVibratoDepth", "Motion Depth"),
    AutomationTarget::make ("metalVibratoSpeed", "Motion Rate"),
    AutomationTarget::make ("metalPhaseDistortion", "Phase Warp"),
    AutomationTarget::make ("metalCombMix", "Resonator Mix"),
    AutomationTarget::make ("metalCombBypass", "Resonator Bypass"),
    AutomationTarget::make ("metalBankLevel1", "Resonator 1 Level"),
    AutomationTarget::make ("metalBankLevel2", "Resonator 2 Level"),
    AutomationTarget::make ("metalBankLevel3", "Resonator 3 Level"),
    AutomationTarget::make ("metalBankShift1", "Resonator 1 Shift"),
    AutomationTarget::make ("metalBankShift2", "Resonator 2 Shift"),
    AutomationTarget::make ("metalBankShift3", "Resonator 3 Shift"),
    AutomationTarget::make ("metalBankHighpassCutoff1", "Resonator 1 HP"),
    AutomationTarget::make ("metalBankHighpassCutoff2", "Resonator 2 HP"),
    AutomationTarget::make ("metalBankHighpassCutoff3", "Resonator 3 HP"),
    AutomationTarget::make ("metalBankPan1", "Resonator 1 Pan"),
    AutomationTarget::make ("metalBankPan2", "Resonator 2 Pan"),
    AutomationTarget::make ("metalBankPan3", "Resonator 3 Pan"),
    AutomationTarget::make ("metalCombFrequency1", "Comb 1 Frequency"),
    AutomationTarget::make ("metalCombFrequency2", "Comb 2 Frequency"),
    AutomationTarget::make ("metalCombFrequency3", "Comb 3 Frequency"),
    AutomationTarget::make ("metalCombFrequency4", "Comb 4 Frequency"),
    AutomationTarget::make ("metalCombFrequency5", "Comb 5 Frequency"),
    AutomationTarget::make ("metalCombFrequency6", "Comb 6 Frequency"),
    AutomationTarget::make ("metalCombFrequency7", "Comb 7 Frequency"),
    AutomationTarget::make ("metalCombFrequency8", "Comb 8 Frequency"),
    AutomationTarget::make ("metalCombFrequency9", "Comb 9 Frequency"),
    AutomationTarget::make ("metalCombFrequency10", "Comb 10 Frequency"),
    AutomationTarget::make ("metalCombFrequency11", "Comb 11 Frequency"),
    AutomationTarget::make ("metalCombFrequency12", "Comb 12 Frequency"),
    AutomationTarget::make ("metalCombFeedbackTrim1", "Comb 1 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim2", "Comb 2 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim3", "Comb 3 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim4", "Comb 4 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim5", "Comb 5 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim6", "Comb 6 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim7", "Comb 7 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim8", "Comb 8 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim9", "Comb 9 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim10", "Comb 10 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim11", "Comb 11 Feedback"),
    AutomationTarget::make ("metalCombFeedbackTrim12", "Comb 12 Feedback"),
    AutomationTarget::make ("outputBus", "Output Bus"),
    AutomationTarget::make ("chokeGroup", "Choke Group"),
    AutomationTarget::make ("velVol", "Velocity Volume"),
    AutomationTarget::make ("velCut", "Velocity Cutoff"),
    AutomationTarget::make ("velPitch", "Velocity Pitch"),
    AutomationTarget::make ("velNoise", "Velocity Noise"),
    AutomationTarget::make ("velOsc", "Velocity Osc"),
    AutomationTarget::make ("velDecay", "Velocity Decay"),
    AutomationTarget::make ("velAttack", "Velocity Attack"),
};

// Compares each row with all rows before it, 3570 pairs for 85 rows, all during compilation when
// used in the static_assert.
constexpr bool automationTargetsAreWellFormed() noexcept
{
    for (std::size_t i = 0; i < automationTargets.size(); ++i)
    {
        // Tested before the ids are compared, so an entry left empty by a missing row returns here
        // and its null id is never turned into a string_view.
        if (automationTargets[i].field == nullptr)
            return false;
        for (std::size_t j = 0; j < i; ++j)
            if (std::string_view (automationTargets[i].id) == std::string_view (automationTargets[j].id))
                return false;
    }
    return true;
}

// Adding a target whose id is misspelt or already listed stops the build here, before any lane can
// refer to it.
static_assert (automationTargetsAreWellFormed(), "every target names one record field, once");

// Row of the target with exactly this id (same length, same bytes), or -1.
constexpr int findAutomationTarget (std::string_view id) noexcept
{
    // Scans the rows in order; ids are unique, so at most one can match. The -1 for an unknown id
    // is also the value AutomationLane::targetIndex starts with, so callers must test for it
    // before indexing the table.
    for (std::size_t i = 0; i < automationTargets.size(); ++i)
        if (id == std::string_view (automationTargets[i].id))
            return static_cast<int> (i);
    return -1;
}

// Stores a value in host units into the target's field: floats as they are,
// integers rounded with halves away from zero, flags set from 0.5 on. A value
// that is not finite leaves the field untouched.
inline void storeAutomationTargetValue (DrumParameters& record, const AutomationTarget& target, float value) noexcept
{
    // Comes first because the integer branch could not round a NaN to a meaningful number, and a
    // NaN written to a float field would spread through later arithmetic.
    if (! std::isfinite (value))
        return;

    // Addresses the field by its byte offset in the record. The kind then decides how many bytes
    // are written and in what form, so offset and kind have to describe the same field. The values
    // go in through memcpy, which avoids accessing the record through a pointer of the wrong type.
    auto* slot = reinterpret_cast<unsigned char*> (&record) + target.field->offset;
    switch (target.field->kind)
    {
        case FieldKind::floatValue:
            std::memcpy (slot, &value, sizeof value);
            return;
        case FieldKind::intValue:
        {
            // Limits the value before rounding so that the result fits 32 bits, also where long is
            // only 32 bits wide. A value of 3e9 is stored as 1000000000, while 2.5 becomes 3 and
            // -2.5 becomes -3.
            const auto clamped = std::fmax (-1.0e9, std::fmin (1.0e9, static_cast<double> (value)));
            const auto whole = static_cast<std::int32_t> (std::lround (clamped));
            std::memcpy (slot, &whole, sizeof whole);
            return;
        }
        case FieldKind::flagValue:
        {
            // The field receives exactly 0 or 1, whatever the size of the value: 0.49 clears it,
            // 0.5 and 7 set it.
            const DrumParameters::Flag flag = value >= 0.5f ? 1u : 0u;
            std::memcpy (slot, &flag, sizeof flag);
            return;
        }
    }
}

// Copies the one field a target drives from one record into another, unchanged.
inline void copyAutomationTarget (const DrumParameters& from, DrumParameters& to, const AutomationTarget& target) noexcept
{
    // Copies the bytes without looking at the kind, so every kind of field a target can name must
    // be as wide as a float. A new kind of another size would need its own case here. The two
    // records must be different objects, because memcpy does not allow overlapping memory.
    std::memcpy (reinterpret_cast<unsigned char*> (&to) + target.field->offset,
                 reinterpret_cast<const unsigned char*> (&from) + target.field->offset,
                 sizeof (float));
}

} // namespace DSP
