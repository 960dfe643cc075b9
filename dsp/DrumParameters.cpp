#include "dsp/DrumParameters.h"
#include "dsp/DrumParameterFields.h"

#include <cstring>

#if defined (__SSE2__) || defined (_M_X64)
 #include <emmintrin.h>
#endif

namespace DSP
{
namespace
{
// Record positions (0-based) of the resonator tables, which compare exactly.
constexpr std::size_t firstExactTable = 29;
constexpr std::size_t lastExactTable = 76;
constexpr float tolerance = 1.0e-5f;
constexpr std::size_t numSlots = drumParameterFields.size();

enum class SlotRule : unsigned char
{
    exactFloat,
    nearFloat,
    exactInteger,
    nearInteger,
    flag
};

constexpr std::array<SlotRule, numSlots> slotRules = []
{
    std::array<SlotRule, numSlots> rules {};
    for (std::size_t i = 0; i < numSlots; ++i)
    {
        const auto& field = drumParameterFields[i];
        if (field.kind == FieldKind::floatValue)
            rules[i] = i >= firstExactTable && i <= lastExactTable ? SlotRule::exactFloat : SlotRule::nearFloat;
        else if (field.kind == FieldKind::flagValue)
            rules[i] = SlotRule::flag;
        else
            rules[i] = field.offset == offsetof (DrumParameters, outputBus) ? SlotRule::nearInteger : SlotRule::exactInteger;
    }
    return rules;
}();

// Slot i sits at byte 4 i, so the record can be walked as 32-bit words.
constexpr bool slotsAreInRecordOrder()
{
    for (std::size_t i = 0; i < numSlots; ++i)
        if (drumParameterFields[i].offset != i * sizeof (std::uint32_t))
            return false;
    return true;
}
static_assert (slotsAreInRecordOrder());
static_assert (sizeof (DrumParameters) == numSlots * sizeof (std::uint32_t));

// Words whose bits match are equal under every rule, except for a float that is
// not finite: a NaN equals nothing, and an infinity is never near anything.
constexpr std::array<std::uint32_t, numSlots> finiteCheckMasks = []
{
    std::array<std::uint32_t, numSlots> masks {};
    for (std::size_t i = 0; i < numSlots; ++i)
        masks[i] = slotRules[i] == SlotRule::exactFloat || slotRules[i] == SlotRule::nearFloat ? 0x7f800000u : 0u;
    return masks;
}();

std::uint32_t wordAt (const DrumParameters& record, std::size_t i) noexcept
{
    std::uint32_t word;
    std::memcpy (&word, reinterpret_cast<const unsigned char*> (&record) + i * sizeof word, sizeof word);
    return word;
}

float asFloat (std::uint32_t word) noexcept
{
    float f;
    std::memcpy (&f, &word, sizeof f);
    return f;
}

float integerAsFloat (std::uint32_t word) noexcept
{
    std::int32_t v;
    std::memcpy (&v, &word, sizeof v);
    return static_cast<float> (v);
}

bool slotsMatch (SlotRule rule, std::uint32_t a, std::uint32_t b) noexcept
{
    switch (rule)
    {
        case SlotRule::exactFloat:   return asFloat (a) == asFloat (b);
        case SlotRule::nearFloat:    return std::fabs (asFloat (a) - asFloat (b)) < tolerance;
        case SlotRule::exactInteger: return integerAsFloat (a) == integerAsFloat (b);
        case SlotRule::nearInteger:  return std::fabs (integerAsFloat (a) - integerAsFloat (b)) < tolerance;
        case SlotRule::flag:         return (a != 0) == (b != 0);
    }
    return false;
}
} // namespace

// Runs for every sound in every block, and most words of two records match bit for
// bit. Four words at a time are checked for that at once; only a group holding a
// differing word, or a float that is not finite, is walked slot by slot under each
// field's rule.
bool DrumParameters::operator== (const DrumParameters& other) const noexcept
{
    constexpr std::size_t group = 4;

    const auto notFinite = [] (std::size_t i, std::uint32_t word)
    {
        return finiteCheckMasks[i] != 0 && (word & finiteCheckMasks[i]) == finiteCheckMasks[i];
    };

    const auto slotsFollowRules = [&] (std::size_t first, std::size_t count)
    {
        for (std::size_t i = first; i < first + count; ++i)
        {
            const auto a = wordAt (*this, i);
            const auto b = wordAt (other, i);
            if (! ((a == b && ! notFinite (i, a)) || slotsMatch (slotRules[i], a, b)))
                return false;
        }
        return true;
    };

    const auto sameAndFinite = [&] (std::size_t first)
    {
#if defined (__SSE2__) || defined (_M_X64)
        const auto* x = reinterpret_cast<const unsigned char*> (this);
        const auto* y = reinterpret_cast<const unsigned char*> (&other);
        const auto a = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (x + first * 4));
        const auto b = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (y + first * 4));
        const auto mask = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (finiteCheckMasks.data() + first));
        const auto zero = _mm_setzero_si128();
        const auto allOnesExponent = _mm_andnot_si128 (_mm_cmpeq_epi32 (mask, zero),
                                                       _mm_cmpeq_epi32 (_mm_and_si128 (a, mask), mask));
        const auto suspect = _mm_or_si128 (_mm_xor_si128 (a, b), allOnesExponent);
        return _mm_movemask_epi8 (_mm_cmpeq_epi32 (suspect, zero)) == 0xffff;
#else
        std::uint32_t suspect = 0;
        for (std::size_t i = first; i < first + group; ++i)
        {
            const auto a = wordAt (*this, i);
            suspect |= (a ^ wordAt (other, i)) | (notFinite (i, a) ? 1u : 0u);
        }
        return suspect == 0;
#endif
    };

    constexpr std::size_t whole = numSlots - numSlots % group;
    for (std::size_t first = 0; first < whole; first += group)
        if (! sameAndFinite (first) && ! slotsFollowRules (first, group))
            return false;
    return slotsFollowRules (whole, numSlots - whole);
}

} // namespace DSP
