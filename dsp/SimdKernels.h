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

// runBankTogether's groups for the four combs of a bank, eight samples at a time; near
// the end of a line the combs take two groups of four (or single steps) as
// runBankTogether does. Takes nothing from a bank with a comb of eight samples or less.
// Returns how many samples it took (a multiple of 8).
int bankGroups (CombLine* lines, const float* x, float* bank, int count) noexcept;

// The comb banks of one resonator (1 to 3, four lines each, in bank order) whose
// combs all have delays of 2 to 8 samples, over a whole run of at most 64 samples,
// each bank's sum written to banks[b]. Each comb keeps its last eight outputs in a
// register, so a comb that waits on its own recent output never waits on a store for
// it; each bank's steps take as many samples at once as its shortest delay allows,
// and the banks' steps interleave. Writes the lines and their write positions;
// returns count, or 0 (nothing done) for banks it does not take.
int shortBanksRun (CombLine* lines, int numBanks, const float* x, float* const* banks, int count) noexcept;

// Four cores' filters in the eight lanes of one register, lanes 2c and 2c + 1 the
// left and right of core c, for the filter lanes' chunks (SoundCore::renderFilters).
struct FilterRegister
{
    static constexpr int chunk = 64;
    alignas (32) float previous[8], low[8], band[8], high[8];
    alignas (32) float firstWeight[8], secondWeight[8];
    // All bits set in the lanes whose response term is low, band, high or notch.
    alignas (32) std::int32_t firstIs[4][8], secondIs[4][8];
    const float* frequencies[4];
    const float* dampings[4];
    // True when every lane's coefficients stay the same over the chunk.
    bool steady = false;
    // The inputs of a chunk sample by sample, overwritten by the outputs.
    alignas (32) float samples[chunk][8];
};

// renderFilter's step and response on every lane of numRegisters registers (1 to 4)
// for count samples of the chunk.
void filterChunk (FilterRegister* registers, int numRegisters, int count) noexcept;

// Eight resonators' finishBanks in the lanes of one register (finishBanksTogether):
// their banks' high-passes, levels, sum, DC blocker and wet mix.
struct BankRegister
{
    static constexpr int numBanks = 3;
    static constexpr int chunk = 64;
    alignas (32) float previousInput[numBanks][8], previousOutput[numBanks][8];
    alignas (32) float coefficient[numBanks][8], level[numBanks][8];
    // All bits set where the bank is audible.
    alignas (32) std::int32_t audible[numBanks][8];
    alignas (32) float mix[8], dcOutput[8], sumPrevious[8];
    const float* x[8];
    float* output[8];
    float (*banks[8])[chunk];
};

void finishBanks (BankRegister& r, int count) noexcept;

// SourceKernels::evaluate's four-sample groups, eight samples at a time, for waveform
// 0 to 3 (sine, triangle, saw, square); returns how many samples it took.
int evaluateWaveform (int waveform, bool accumulate, const float* phase, const float* phi, const double* increment,
                      float* x, int count) noexcept;

// The voice's own per-sample stages, eight samples at a time; each returns how many
// samples it took (a multiple of 8), the caller does the rest.

// Oscillators' phase sums side by side, four to a register, each oscillator's in its
// own order: count times phase += increment[i], less 1 where that reaches 1, the phase
// as a float into out[i] (the voice's advancePhases). Where steady, increment[0]
// serves every sample. Takes every sample of a chunk of at most 64.
struct PhaseLanes
{
    static constexpr int most = 24;
    int numOscillators = 0;
    bool steady = false;
    double phase[most];
    const double* increment[most];
    float* out[most];
};

void advancePhases (PhaseLanes& lanes, int count) noexcept;

// Up to eight envelopes' decay ramps side by side over a chunk of at most 64 samples:
// for each, count times value -= decrement into out[i], each lane's subtractions in
// order, as ShapedEnvelope's decay loop does while it cannot end (decaysThrough).
// Leaves each ramp's last value in value.
struct RampLanes
{
    static constexpr int most = 8;
    int numRamps = 0;
    float value[most];
    float decrement[most];
    float* out[most];
};

void decayRamps (RampLanes& ramps, int count) noexcept;

// SoundCore::driveBlock: driveCurve (x * drive) in place, the clamps as masks.
int driveGroups (float* data, int count, float drive) noexcept;

// An oscillator's increments for a moving frequency: increment[i] = frequency[i] / rate.
int phaseIncrements (const float* frequency, double rate, double* increment, int count) noexcept;

// Asks for the cache lines of a delay line's next 64 slots from a position on, as
// prefetchChunk does, but ready to be written (PREFETCHW). Call it only where
// writePrefetchSupported() holds too.
void prefetchChunkForWriting (const float* line, std::int32_t mask, std::int32_t from) noexcept;

} // namespace DSP::Avx2
