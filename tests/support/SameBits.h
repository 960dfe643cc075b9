// The lane tests hold vector code to the scalar code's results bit for bit.
#pragma once

#include <cmath>
#include <cstring>

namespace TestSupport
{
// Bit for bit, except that any two NaNs match: which payload survives an operation on two
// of them depends on the order the compiler picks for the operands.
inline bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b));
}
} // namespace TestSupport
