#pragma once

// Kernels compiled for AVX2 in a file of their own (dsp/SimdKernelsAvx2.cpp). Call them
// only where activeSimdPath() is SimdPath::avx2. This header declares plain data and
// functions only: an inline function here would be compiled for AVX2 in that file and
// could be the copy the linker keeps for everyone.
#include <cstdint>

namespace DSP::Avx2
{

// True when the file was compiled with AVX2 at all.
bool kernelsBuilt() noexcept;

// One comb's delay line, as runComb and runBankTogether walk it.
struct CombLine
{
    float* data;
    std::int32_t mask, write, delayWhole;
    float fraction, trim;
};

// runComb's four-sample groups, eight samples at a time, for a comb whose delay is
// longer than eight samples: from x[0] and sum[0] while neither the write nor the read
// runs across the end of the line. Returns how many samples it took (a multiple of 8).
int combGroups (CombLine& line, const float* x, float* sum, int count) noexcept;

// runBankTogether's groups for the four combs of a bank, eight samples at a time; a
// comb that cannot take eight at once takes two groups of four, or single steps, as
// runBankTogether does. Returns how many samples it took (a multiple of 8).
int bankGroups (CombLine* lines, const float* x, float* bank, int count) noexcept;

} // namespace DSP::Avx2
