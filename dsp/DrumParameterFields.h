/*
 * Maps string ids to byte positions inside a DrumParameters record and moves values in and out of
 * those positions as plain floats. A caller looks an id up once, by pointer or by index, and then
 * hands the table entry to the getter or setter, which adds the entry's offset to the record's
 * address and copies four bytes according to the entry's kind. The table is constant and the
 * functions keep no state, so the record passed in is the only thing that changes. The record's
 * equality operator depends on the same table: it derives a comparison rule for each slot from the
 * entry's kind and position, so an edit here also changes how two records compare.
 */
#pragma once

#include "dsp/DrumParameters.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace DSP
{

// Every field of the parameter record, named once, in record order. The host
// parameters, the step locks and the automation targets all address the record
// through this table.
enum class FieldKind
{
    // Four bytes copied as they are, with no rounding or limiting. In record comparison this kind
    // is matched exactly at table positions 29 to 76 and within a tolerance of 1.0e-5 elsewhere.
    floatValue,
    // A signed 32-bit integer in the record, converted to and from float on the way. Only
    // oscWaveform, outputBus and chokeGroup use it; filterType is stored as a float in spite of
    // its name, so its fractional part survives.
    intValue,
    // A DrumParameters::Flag, which is a 32-bit word and not a bool. Any nonzero word counts as
    // on, both when it is read here and when records are compared.
    flagValue
};

// One table row: enough to reach a field without knowing its C++ member. The kind must agree with
// the member's declared type, because the accessors reinterpret the bytes by kind alone and the
// compiler can't check the match. Marking oscWaveform as a float, for instance, would read the
// integer 1 as a tiny denormal number instead of 1.0.
struct DrumParameterField
{
    // Points to a string literal, so it stays valid for the whole run and can be kept without
    // copying. Lookup compares it in full and case-sensitively.
    const char* name;
    FieldKind kind;
    // Distance in bytes, not in slots, from the start of the record. Entry i must hold 4 * i,
    // which a static_assert in DrumParameters.cpp enforces.
    std::size_t offset;
};

// Order matters: an entry's index is also its four-byte slot number, and the comparison code walks
// the record on that basis. Array families are spelled out one element per row, with ids counted
// from 1 and elements from 0: metalCombLevel3 is element 2, at byte 116 + 2 * 4 = 124, which is
// slot 31. A new field needs a row at the same position as its member, a new count here and in the
// record's size check, and, if it lands before or among slots 29 to 76, new bounds for the exactly
// compared range in DrumParameters.cpp.
inline constexpr std::array<DrumParameterField, 110> drumParameterFields {
    DrumParameterField { "oscWaveform", FieldKind::intValue, offsetof (DrumParameters, oscWaveform) },
    DrumParameterField { "oscPitch", FieldKind::floatValue, offsetof (DrumParameters, oscPitch) },
    DrumParameterField { "oscDecay", FieldKind::floatValue, offsetof (DrumParameters, oscDecay) },
    DrumParameterField { "oscShape", FieldKind::floatValue, offsetof (DrumParameters, oscShape) },
    DrumParameterField { "xModAmount", FieldKind::floatValue, offsetof (DrumParameters, xModAmount) },
    DrumParameterField { "cymbalStrike", FieldKind::floatValue, offsetof (DrumParameters, cymbalStrike) },
    DrumParameterField { "cymbalDecay", FieldKind::floatValue, offsetof (DrumParameters, cymbalDecay) },
    DrumParameterField { "cymbalSize", FieldKind::floatValue, offsetof (DrumParameters, cymbalSize) },
    DrumParameterField { "cymbalBrightness", FieldKind::floatValue, offsetof (DrumParameters, cymbalBrightness) },
    DrumParameterField { "cymbalWash", FieldKind::floatValue, offsetof (DrumParameters, cymbalWash) },
    DrumParameterField { "metalDispDelay", FieldKind::floatValue, offsetof (DrumParameters, metalDispDelay) },
    DrumParameterField { "metalDispFeedback", FieldKind::floatValue, offsetof (DrumParameters, metalDispFeedback) },
    DrumParameterField { "metalAllpass", FieldKind::floatValue, offsetof (DrumParameters, metalAllpass) },
    DrumParameterField { "metalDrive", FieldKind::floatValue, offsetof (DrumParameters, metalDrive) },
    DrumParameterField { "metalCombFeedback", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedback) },
    DrumParameterField { "metalDamping", FieldKind::floatValue, offsetof (DrumParameters, metalDamping) },
    DrumParameterField { "metalSpread", FieldKind::floatValue, offsetof (DrumParameters, metalSpread) },
    DrumParameterField { "metalDispBypass", FieldKind::flagValue, offsetof (DrumParameters, metalDispBypass) },
    DrumParameterField { "metalDispMix", FieldKind::floatValue, offsetof (DrumParameters, metalDispMix) },
    DrumParameterField { "metalVibratoDepth", FieldKind::floatValue, offsetof (DrumParameters, metalVibratoDepth) },
    DrumParameterField { "metalVibratoSpeed", FieldKind::floatValue, offsetof (DrumParameters, metalVibratoSpeed) },
    DrumParameterField { "metalVibratoSmoothing", FieldKind::floatValue, offsetof (DrumParameters, metalVibratoSmoothing) },
    DrumParameterField { "metalAllpassDelay", FieldKind::floatValue, offsetof (DrumParameters, metalAllpassDelay) },
    DrumParameterField { "metalAllpass1", FieldKind::floatValue, offsetof (DrumParameters, metalAllpass1) },
    DrumParameterField { "metalAllpass2", FieldKind::floatValue, offsetof (DrumParameters, metalAllpass2) },
    DrumParameterField { "metalPhaseDistortion", FieldKind::floatValue, offsetof (DrumParameters, metalPhaseDistortion) },
    DrumParameterField { "metalFeedbackDb", FieldKind::floatValue, offsetof (DrumParameters, metalFeedbackDb) },
    DrumParameterField { "metalCombBypass", FieldKind::flagValue, offsetof (DrumParameters, metalCombBypass) },
    DrumParameterField { "metalCombMix", FieldKind::floatValue, offsetof (DrumParameters, metalCombMix) },
    DrumParameterField { "metalCombLevel1", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 0 * sizeof (float) },
    DrumParameterField { "metalCombLevel2", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 1 * sizeof (float) },
    DrumParameterField { "metalCombLevel3", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 2 * sizeof (float) },
    DrumParameterField { "metalCombLevel4", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 3 * sizeof (float) },
    DrumParameterField { "metalCombLevel5", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 4 * sizeof (float) },
    DrumParameterField { "metalCombLevel6", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 5 * sizeof (float) },
    DrumParameterField { "metalCombLevel7", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 6 * sizeof (float) },
    DrumParameterField { "metalCombLevel8", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 7 * sizeof (float) },
    DrumParameterField { "metalCombLevel9", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 8 * sizeof (float) },
    DrumParameterField { "metalCombLevel10", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 9 * sizeof (float) },
    DrumParameterField { "metalCombLevel11", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 10 * sizeof (float) },
    DrumParameterField { "metalCombLevel12", FieldKind::floatValue, offsetof (DrumParameters, metalCombLevel) + 11 * sizeof (float) },
    DrumParameterField { "metalCombFrequency1", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 0 * sizeof (float) },
    DrumParameterField { "metalCombFrequency2", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 1 * sizeof (float) },
    DrumParameterField { "metalCombFrequency3", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 2 * sizeof (float) },
    DrumParameterField { "metalCombFrequency4", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 3 * sizeof (float) },
    DrumParameterField { "metalCombFrequency5", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 4 * sizeof (float) },
    DrumParameterField { "metalCombFrequency6", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 5 * sizeof (float) },
    DrumParameterField { "metalCombFrequency7", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 6 * sizeof (float) },
    DrumParameterField { "metalCombFrequency8", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 7 * sizeof (float) },
    DrumParameterField { "metalCombFrequency9", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 8 * sizeof (float) },
    DrumParameterField { "metalCombFrequency10", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 9 * sizeof (float) },
    DrumParameterField { "metalCombFrequency11", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 10 * sizeof (float) },
    DrumParameterField { "metalCombFrequency12", FieldKind::floatValue, offsetof (DrumParameters, metalCombFrequency) + 11 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim1", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 0 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim2", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 1 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim3", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 2 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim4", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 3 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim5", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 4 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim6", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 5 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim7", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 6 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim8", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 7 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim9", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 8 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim10", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 9 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim11", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 10 * sizeof (float) },
    DrumParameterField { "metalCombFeedbackTrim12", FieldKind::floatValue, offsetof (DrumParameters, metalCombFeedbackTrim) + 11 * sizeof (float) },
    DrumParameterField { "metalBankShift1", FieldKind::floatValue, offsetof (DrumParameters, metalBankShift) + 0 * sizeof (float) },
    DrumParameterField { "metalBankShift2", FieldKind::floatValue, offsetof (DrumParameters, metalBankShift) + 1 * sizeof (float) },
    DrumParameterField { "metalBankShift3", FieldKind::floatValue, offsetof (DrumParameters, metalBankShift) + 2 * sizeof (float) },
    DrumParameterField { "metalBankHighpassCutoff1", FieldKind::floatValue, offsetof (DrumParameters, metalBankHighpassCutoff) + 0 * sizeof (float) },
    DrumParameterField { "metalBankHighpassCutoff2", FieldKind::floatValue, offsetof (DrumParameters, metalBankHighpassCutoff) + 1 * sizeof (float) },
    DrumParameterField { "metalBankHighpassCutoff3", FieldKind::floatValue, offsetof (DrumParameters, metalBankHighpassCutoff) + 2 * sizeof (float) },
    DrumParameterField { "metalBankLevel1", FieldKind::floatValue, offsetof (DrumParameters, metalBankLevel) + 0 * sizeof (float) },
    DrumParameterField { "metalBankLevel2", FieldKind::floatValue, offsetof (DrumParameters, metalBankLevel) + 1 * sizeof (float) },
    DrumParameterField { "metalBankLevel3", FieldKind::floatValue, offsetof (DrumParameters, metalBankLevel) + 2 * sizeof (float) },
    DrumParameterField { "metalBankPan1", FieldKind::floatValue, offsetof (DrumParameters, metalBankPan) + 0 * sizeof (float) },
    DrumParameterField { "metalBankPan2", FieldKind::floatValue, offsetof (DrumParameters, metalBankPan) + 1 * sizeof (float) },
    DrumParameterField { "metalBankPan3", FieldKind::floatValue, offsetof (DrumParameters, metalBankPan) + 2 * sizeof (float) },
    DrumParameterField { "sourceMix", FieldKind::floatValue, offsetof (DrumParameters, sourceMix) },
    DrumParameterField { "noiseAttack", FieldKind::floatValue, offsetof (DrumParameters, noiseAttack) },
    DrumParameterField { "noiseDecay", FieldKind::floatValue, offsetof (DrumParameters, noiseDecay) },
    DrumParameterField { "noiseShape", FieldKind::floatValue, offsetof (DrumParameters, noiseShape) },
    DrumParameterField { "noiseFilterCutoff", FieldKind::floatValue, offsetof (DrumParameters, noiseFilterCutoff) },
    DrumParameterField { "pitchEnvAmount", FieldKind::floatValue, offsetof (DrumParameters, pitchEnvAmount) },
    DrumParameterField { "pitchEnvAttack", FieldKind::floatValue, offsetof (DrumParameters, pitchEnvAttack) },
    DrumParameterField { "pitchEnvDecay", FieldKind::floatValue, offsetof (DrumParameters, pitchEnvDecay) },
    DrumParameterField { "pitchEnvShape", FieldKind::floatValue, offsetof (DrumParameters, pitchEnvShape) },
    DrumParameterField { "noiseFilterEnv", FieldKind::floatValue, offsetof (DrumParameters, noiseFilterEnv) },
    DrumParameterField { "noiseStereo", FieldKind::floatValue, offsetof (DrumParameters, noiseStereo) },
    DrumParameterField { "pitchFollow", FieldKind::floatValue, offsetof (DrumParameters, pitchFollow) },
    DrumParameterField { "filterCutoff", FieldKind::floatValue, offsetof (DrumParameters, filterCutoff) },
    DrumParameterField { "filterRes", FieldKind::floatValue, offsetof (DrumParameters, filterRes) },
    DrumParameterField { "filterType", FieldKind::floatValue, offsetof (DrumParameters, filterType) },
    DrumParameterField { "filterEnvAmount", FieldKind::floatValue, offsetof (DrumParameters, filterEnvAmount) },
    DrumParameterField { "distDrive", FieldKind::floatValue, offsetof (DrumParameters, distDrive) },
    DrumParameterField { "eqFreq", FieldKind::floatValue, offsetof (DrumParameters, eqFreq) },
    DrumParameterField { "eqGain", FieldKind::floatValue, offsetof (DrumParameters, eqGain) },
    DrumParameterField { "eqQ", FieldKind::floatValue, offsetof (DrumParameters, eqQ) },
    DrumParameterField { "stutterLength", FieldKind::floatValue, offsetof (DrumParameters, stutterLength) },
    DrumParameterField { "stutterStrength", FieldKind::floatValue, offsetof (DrumParameters, stutterStrength) },
    DrumParameterField { "masterVol", FieldKind::floatValue, offsetof (DrumParameters, masterVol) },
    DrumParameterField { "pan", FieldKind::floatValue, offsetof (DrumParameters, pan) },
    DrumParameterField { "outputBus", FieldKind::intValue, offsetof (DrumParameters, outputBus) },
    DrumParameterField { "velVol", FieldKind::floatValue, offsetof (DrumParameters, velVol) },
    DrumParameterField { "velCut", FieldKind::floatValue, offsetof (DrumParameters, velCut) },
    DrumParameterField { "velPitch", FieldKind::floatValue, offsetof (DrumParameters, velPitch) },
    DrumParameterField { "velNoise", FieldKind::floatValue, offsetof (DrumParameters, velNoise) },
    DrumParameterField { "velOsc", FieldKind::floatValue, offsetof (DrumParameters, velOsc) },
    DrumParameterField { "velDecay", FieldKind::floatValue, offsetof (DrumParameters, velDecay) },
    DrumParameterField { "velAttack", FieldKind::floatValue, offsetof (DrumParameters, velAttack) },
    DrumParameterField { "chokeGroup", FieldKind::intValue, offsetof (DrumParameters, chokeGroup) },
};

// The field with this id (without the sound prefix), or nullptr.
inline const DrumParameterField* findDrumParameterField (std::string_view name) noexcept
{
    // A linear scan of up to 110 string comparisons, so code that touches a field often does
    // better to keep the returned pointer or index. The loop variable has to be a reference: a
    // copy would make the returned address dangle, and would break the pointer subtraction in
    // drumParameterFieldIndex.
    for (const auto& field : drumParameterFields)
        if (name == field.name)
            return &field;
    // An empty or unknown name ends up here, since no row has an empty id. An id that still
    // carries a prefix also fails, because partial matches don't count.
    return nullptr;
}

// Position of the field in the record, or -1.
inline int drumParameterFieldIndex (std::string_view name) noexcept
{
    const auto* field = findDrumParameterField (name);
    // The pointer lies inside the table, so subtracting the table's start gives a count of
    // elements, not bytes: oscWaveform gives 0, oscPitch 1 and metalCombLevel1 29. Test for -1
    // before using the result as an index, as a cast to an unsigned type would turn it into a huge
    // position.
    return field != nullptr ? static_cast<int> (field - drumParameterFields.data()) : -1;
}

// A field's value as a float: integers convert exactly in their ranges, flags read 0 or 1.
inline float getFieldValue (const DrumParameters& record, const DrumParameterField& field) noexcept
{
    // Offsets count bytes, so the record is viewed as unsigned char before adding; adding to a
    // DrumParameters pointer would step by whole records. The offset isn't checked, so the field
    // must describe this record type, as the rows of the table do.
    const auto* base = reinterpret_cast<const unsigned char*> (&record) + field.offset;
    switch (field.kind)
    {
        // Copying through memcpy instead of dereferencing a cast pointer keeps the access within
        // the language's aliasing rules. Compilers normally reduce it to a single load.
        case FieldKind::floatValue: { float v; std::memcpy (&v, base, sizeof v); return v; }
        // A float holds every integer exactly only up to 16777216 in magnitude; 16777217 would
        // come back as 16777216.
        case FieldKind::intValue:   { std::int32_t v; std::memcpy (&v, base, sizeof v); return static_cast<float> (v); }
        // Normalises the word, so a stored 5 reads as 1.0, and passing the result to setFieldValue
        // would then store 1.
        case FieldKind::flagValue:  { DrumParameters::Flag v; std::memcpy (&v, base, sizeof v); return v != 0 ? 1.0f : 0.0f; }
    }
    // Reached only if kind holds something other than the three enumerators. With no default
    // label, compilers can warn when a new kind is added without a case.
    return 0.0f;
}

// Stores a float into a field: integers round to nearest with halves away from
// zero, flags are on above 0.5. A value that is not finite leaves the field as it was.
inline void setFieldValue (DrumParameters& record, const DrumParameterField& field, float value) noexcept
{
    // This has to come before the conversions. A NaN would otherwise turn a flag off, since NaN >
    // 0.5 is false, and would store 1000000000 in an integer, since fmin returns its other
    // argument. In a float field it would make the record compare unequal even to itself. The
    // caller gets no sign that the value was dropped.
    if (! std::isfinite (value))
        return;

    auto* base = reinterpret_cast<unsigned char*> (&record) + field.offset;
    switch (field.kind)
    {
        case FieldKind::floatValue:
            // No range is applied, so a caller that needs the value within limits must apply them
            // first.
            std::memcpy (base, &value, sizeof value);
            return;
        case FieldKind::intValue:
        {
            // Keeps the value well inside the 32-bit range, whose top is 2147483647, because
            // lround has no defined result when its answer doesn't fit in a long, and long is only
            // 32 bits on some platforms. An input of 3.0e9 is stored as 1000000000. This protects
            // the conversion only and says nothing about which values suit a particular field.
            const auto clamped = std::fmax (-1.0e9, std::fmin (1.0e9, static_cast<double> (value)));
            // 2.4 becomes 2, 2.5 becomes 3 and -2.5 becomes -3. The cast to 32 bits matters for
            // the copy that follows: where long has eight bytes, copying it whole would overwrite
            // the next slot too.
            const auto v = static_cast<std::int32_t> (std::lround (clamped));
            std::memcpy (base, &v, sizeof v);
            return;
        }
        case FieldKind::flagValue:
        {
            // Exactly 0.5 is off, and so is any negative value. The variable is a full Flag so
            // that all four bytes of the slot are replaced and nothing of an earlier word remains.
            const DrumParameters::Flag v = value > 0.5f ? 1u : 0u;
            std::memcpy (base, &v, sizeof v);
            return;
        }
    }
}

} // namespace DSP
