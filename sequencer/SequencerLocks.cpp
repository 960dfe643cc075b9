/*
 * Applies one step's parameter locks to a sound's parameter record. The set bits of the snapshot
 * are walked in ascending order, and for each one the field table gives the byte offset and type
 * of the record field to change. Relative locks first read the value already in the record, so the
 * record must hold the sound's base values on entry, and applying the same relative locks twice
 * would shift them twice.
 */
#include "sequencer/SequencerLocks.h"

#include <cmath>
#include <cstring>

namespace
{
float snapThrough (const juce::RangedAudioParameter* parameter, float value) noexcept
{
    return parameter != nullptr ? parameter->getNormalisableRange().snapToLegalValue (value) : value;
}

// Halves away from zero; the clamp keeps the conversion defined for any finite value.
std::int32_t roundToWhole (float value) noexcept
{
    // The limit of 1.0e9 lies inside the 32-bit range, so neither the rounding nor the cast can
    // overflow. 2.5 becomes 3 and -2.5 becomes -3.
    const auto clamped = std::fmax (-1.0e9, std::fmin (1.0e9, static_cast<double> (value)));
    return static_cast<std::int32_t> (std::lround (clamped));
}

// Copies bytes instead of dereferencing a cast pointer, which avoids aliasing and alignment
// trouble. T has to be the exact type stored at the offset, because its size decides how many
// bytes are read.
template <typename T>
T readSlot (const DSP::DrumParameters& record, std::size_t offset) noexcept
{
    T value;
    std::memcpy (&value, reinterpret_cast<const unsigned char*> (&record) + offset, sizeof value);
    return value;
}

template <typename T>
void writeSlot (DSP::DrumParameters& record, std::size_t offset, T value) noexcept
{
    std::memcpy (reinterpret_cast<unsigned char*> (&record) + offset, &value, sizeof value);
}
} // namespace

void applySequencerLocks (DSP::DrumParameters& record,
                          const SequencerState::SequencerLockSnapshot& locks,
                          const SequencerLockParameterArray& parameters) noexcept
{
    using Lock = SequencerState::SequencerLockParameter;

    if (! locks.hasLocks())
        return;

    // A step locks a handful of the parameters: walk the set bits, lowest first, rather
    // than test every one of them.
    for (int k = locks.locked().nextFrom (0); k < SequencerState::numLockParameters; k = locks.locked().nextFrom (k + 1))
    {
        const auto v = locks.values[(size_t) k];
        // Skips this lock alone; the loop goes on with the next set bit.
        if (! std::isfinite (v))
            continue;

        const auto lock = static_cast<Lock> (k);
        const auto& field = SequencerState::sequencerLockField (lock);
        const auto relative = locks.isRelative (k);
        const auto* parameter = parameters[(size_t) k];

        switch (field.kind)
        {
            case DSP::FieldKind::floatValue:
            {
                auto value = v;
                if (relative)
                {
                    // Only the relative result is snapped. A ratio lock of 1.5 on a decay of 0.4
                    // gives 0.6 before snapping.
                    value = snapThrough (parameter, SequencerState::resolveRelativeSequencerLockValue (lock, v, readSlot<float> (record, field.offset)));
                    if (! std::isfinite (value))
                        continue;
                }
                writeSlot (record, field.offset, value);
                break;
            }

            case DSP::FieldKind::intValue:
            {
                // Whole-number fields add the offset directly and do not use the parameter's
                // relative law: 2 with a relative lock of 1 gives 3.
                const auto x = snapThrough (parameter, relative ? static_cast<float> (readSlot<std::int32_t> (record, field.offset)) + v : v);
                if (std::isfinite (x))
                    writeSlot (record, field.offset, roundToWhole (x));
                break;
            }

            case DSP::FieldKind::flagValue:
            {
                // Any nonzero flag counts as 1, so a relative lock of -1 on a set flag gives 0 and
                // clears it.
                const auto current = readSlot<DSP::DrumParameters::Flag> (record, field.offset) != 0 ? 1.0f : 0.0f;
                const auto x = snapThrough (parameter, relative ? current + v : v);
                if (std::isfinite (x))
                    writeSlot (record, field.offset, DSP::DrumParameters::Flag { roundToWhole (x) != 0 ? 1u : 0u });
                break;
            }
        }
    }
}
