#include "dsp/DrumParameters.h"
#include "dsp/DrumParameterFields.h"

namespace DSP
{
namespace
{
// Record positions (0-based) of the resonator tables, which compare exactly.
constexpr std::size_t firstExactTable = 29;
constexpr std::size_t lastExactTable = 76;
constexpr float tolerance = 1.0e-5f;
} // namespace

bool DrumParameters::operator== (const DrumParameters& other) const noexcept
{
    for (std::size_t i = 0; i < drumParameterFields.size(); ++i)
    {
        const auto& field = drumParameterFields[i];
        const float a = getFieldValue (*this, field);
        const float b = getFieldValue (other, field);

        if (field.kind == FieldKind::floatValue && i >= firstExactTable && i <= lastExactTable)
        {
            if (! (a == b))
                return false;
        }
        else if (field.kind == FieldKind::floatValue || field.offset == offsetof (DrumParameters, outputBus))
        {
            if (! (std::fabs (a - b) < tolerance))
                return false;
        }
        else if (a != b)
        {
            return false;
        }
    }
    return true;
}

} // namespace DSP
