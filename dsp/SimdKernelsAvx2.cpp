// Compiled with AVX2 (and without contraction into fused multiply-adds): only the
// kernels of SimdKernels.h live here, and nothing else may, see there.
#include "dsp/SimdKernels.h"

#if defined (__AVX2__)
 #include <immintrin.h>
#endif

namespace DSP::Avx2
{

#if defined (__AVX2__)
bool kernelsBuilt() noexcept { return true; }

namespace
{
// The same clamp to [-1, 1] (NaN to -1) and flush below 1e-15 as the scalar code's,
// lane by lane.
__m256 clampUnit8 (__m256 v) noexcept
{
    return _mm256_min_ps (_mm256_max_ps (v, _mm256_set1_ps (-1.0f)), _mm256_set1_ps (1.0f));
}

__m256 flushTiny8 (__m256 v) noexcept
{
    const __m256 magnitude = _mm256_and_ps (v, _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff)));
    return _mm256_andnot_ps (_mm256_cmp_ps (magnitude, _mm256_set1_ps (1.0e-15f), _CMP_LT_OS), v);
}

__m128 clampUnit4 (__m128 v) noexcept
{
    return _mm_min_ps (_mm_max_ps (v, _mm_set1_ps (-1.0f)), _mm_set1_ps (1.0f));
}

__m128 flushTiny4 (__m128 v) noexcept
{
    const __m128 magnitude = _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff)));
    return _mm_andnot_ps (_mm_cmplt_ps (magnitude, _mm_set1_ps (1.0e-15f)), v);
}

float clampUnit (float v) noexcept
{
    return _mm_cvtss_f32 (_mm_min_ss (_mm_max_ss (_mm_set_ss (v), _mm_set_ss (-1.0f)), _mm_set_ss (1.0f)));
}

float flushTiny (float v) noexcept
{
    return __builtin_fabsf (v) < 1.0e-15f ? 0.0f : v;
}

int least (int a, int b) noexcept
{
    return a < b ? a : b;
}

// Eight consecutive steps at once: a delay longer than eight samples means their reads
// only meet slots written before the first of them.
bool canTakeEight (const CombLine& l) noexcept
{
    const std::int32_t r = (l.write - l.delayWhole) & l.mask;
    return l.delayWhole > 8 && l.write <= l.mask - 7 && r <= l.mask - 8;
}

float step (CombLine& l, float input) noexcept
{
    const std::int32_t r = (l.write - l.delayWhole) & l.mask;
    const float a = l.data[r];
    const float o = a + (l.data[(r + 1) & l.mask] - a) * l.fraction;
    l.data[l.write] = flushTiny (clampUnit (l.trim * o + input));
    l.write = (l.write + 1) & l.mask;
    return o;
}

__m128 four (CombLine& l, const float* x, __m128 sum) noexcept
{
    const std::int32_t r = (l.write - l.delayWhole) & l.mask;
    if (l.delayWhole > 4 && l.write <= l.mask - 3 && r <= l.mask - 4)
    {
        const __m128 a = _mm_loadu_ps (l.data + r);
        const __m128 o = _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (_mm_loadu_ps (l.data + r + 1), a), _mm_set1_ps (l.fraction)));
        const __m128 v = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (l.trim), o), _mm_loadu_ps (x));
        _mm_storeu_ps (l.data + l.write, flushTiny4 (clampUnit4 (v)));
        l.write = (l.write + 4) & l.mask;
        return _mm_add_ps (sum, o);
    }
    const float o0 = step (l, x[0]);
    const float o1 = step (l, x[1]);
    const float o2 = step (l, x[2]);
    const float o3 = step (l, x[3]);
    return _mm_add_ps (sum, _mm_setr_ps (o0, o1, o2, o3));
}
} // namespace

int combGroups (CombLine& line, const float* x, float* sum, int count) noexcept
{
    // In locals: the line's samples are floats too, so the fields would be reloaded
    // after every store.
    float* const data = line.data;
    const std::int32_t mask = line.mask, delayWhole = line.delayWhole;
    std::int32_t write = line.write;
    const __m256 f = _mm256_set1_ps (line.fraction);
    const __m256 g = _mm256_set1_ps (line.trim);
    if (delayWhole <= 8)
        return 0;

    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const std::int32_t r = (write - delayWhole) & mask;
        if (write > mask - 7 || r > mask - 8)
            break;
        const __m256 a = _mm256_loadu_ps (data + r);
        const __m256 o = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (data + r + 1), a), f));
        const __m256 v = _mm256_add_ps (_mm256_mul_ps (g, o), _mm256_loadu_ps (x + i));
        _mm256_storeu_ps (data + write, flushTiny8 (clampUnit8 (v)));
        _mm256_storeu_ps (sum + i, _mm256_add_ps (_mm256_loadu_ps (sum + i), o));
        write = (write + 8) & mask;
    }
    line.write = write;
    return i;
}

int bankGroups (CombLine* lines, const float* x, float* bank, int count) noexcept
{
    // A comb of eight samples or less would wait on its own last four outputs between
    // the two halves: such banks keep the groups of four, one comb after another.
    for (int c = 0; c < 4; ++c)
        if (lines[c].delayWhole <= 8)
            return 0;

    int i = 0;
    while (i + 8 <= count)
    {
        // How many groups of eight every comb takes before its write or its read comes
        // to the end of its line: those run without a check, their positions in locals
        // (the lines' samples are floats, so fields would be reloaded after every store).
        int groups = (count - i) / 8;
        for (int c = 0; c < 4 && groups > 0; ++c)
        {
            const auto& l = lines[c];
            const std::int32_t r = (l.write - l.delayWhole) & l.mask;
            groups = canTakeEight (l) ? least (least (groups, (l.mask - 7 - l.write) / 8 + 1), (l.mask - 8 - r) / 8 + 1) : 0;
        }

        if (groups > 0)
        {
            float* data[4];
            std::int32_t write[4], read[4];
            __m256 fraction[4], trim[4];
            for (int c = 0; c < 4; ++c)
            {
                data[c] = lines[c].data;
                write[c] = lines[c].write;
                read[c] = (lines[c].write - lines[c].delayWhole) & lines[c].mask;
                fraction[c] = _mm256_set1_ps (lines[c].fraction);
                trim[c] = _mm256_set1_ps (lines[c].trim);
            }
            for (int g = 0; g < groups; ++g, i += 8)
            {
                const __m256 input = _mm256_loadu_ps (x + i);
                __m256 sum = _mm256_setzero_ps();
                for (int c = 0; c < 4; ++c)
                {
                    const float* from = data[c] + read[c] + 8 * g;
                    const __m256 a = _mm256_loadu_ps (from);
                    const __m256 o = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (_mm256_loadu_ps (from + 1), a), fraction[c]));
                    const __m256 v = _mm256_add_ps (_mm256_mul_ps (trim[c], o), input);
                    _mm256_storeu_ps (data[c] + write[c] + 8 * g, flushTiny8 (clampUnit8 (v)));
                    sum = _mm256_add_ps (sum, o);
                }
                _mm256_storeu_ps (bank + i, sum);
            }
            for (int c = 0; c < 4; ++c)
                lines[c].write = (write[c] + 8 * groups) & lines[c].mask;
            continue;
        }

        // Near the end of a line: the groups of four, the combs in turn for each.
        for (int half = 0; half < 8; half += 4)
        {
            __m128 sum = _mm_setzero_ps();
            for (int c = 0; c < 4; ++c)
                sum = four (lines[c], x + i + half, sum);
            _mm_storeu_ps (bank + i + half, sum);
        }
        i += 8;
    }
    return i;
}
int shortBanksRun (CombLine* lines, int numBanks, const float* x, float* const* banks, int count) noexcept
{
    constexpr int combs = 4, chunk = 64, longest = 8, mostBanks = 3;
    if (count <= 0 || count > chunk || numBanks <= 0 || numBanks > mostBanks)
        return 0;

    // Each step of a bank takes the samples that read only outputs from before it:
    // one less than its shortest delay.
    int step[mostBanks];
    for (int b = 0; b < numBanks; ++b)
    {
        step[b] = longest;
        for (int c = 0; c < combs; ++c)
        {
            const auto d = lines[b * combs + c].delayWhole;
            if (d < 2 || d > longest)
                return 0;
            step[b] = least (step[b], d - 1);
        }
    }

    // Past count the inputs are zero and what the steps compute there goes nowhere.
    alignas (32) float input[chunk + 8];
    alignas (32) float sums[mostBanks][chunk + 8];
    for (int i = 0; i < chunk + 8; ++i)
        input[i] = i < count ? x[i] : 0.0f;

    // A step writes all eight lanes, its last ones wrongly, and the next step writes
    // them again; a step that reaches past the run writes only its lanes inside it.
    // Written straight into the lines where the run does not cross the end of a line,
    // else through a scratch copy.
    const int numLines = numBanks * combs;
    bool direct = true;
    for (int k = 0; k < numLines; ++k)
        direct = direct && lines[k].write + count <= lines[k].mask + 1;
    alignas (32) float scratch[mostBanks * combs][chunk + 8];
    float* target[mostBanks * combs];

    // Each comb's last eight outputs, oldest first, and where sample j of a step reads:
    // delayWhole and delayWhole - 1 outputs before it.
    const __m256i lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
    alignas (32) float last[mostBanks * combs][longest];
    alignas (32) std::int32_t readA[mostBanks * combs][8];
    for (int k = 0; k < numLines; ++k)
    {
        const auto& l = lines[k];
        target[k] = direct ? l.data + l.write : scratch[k];
        if (l.write >= longest)
            _mm256_store_ps (last[k], _mm256_loadu_ps (l.data + l.write - longest));
        else
            for (int j = 0; j < longest; ++j)
                last[k][j] = l.data[(l.write - longest + j) & l.mask];
        _mm256_store_si256 (reinterpret_cast<__m256i*> (readA[k]),
                            _mm256_add_epi32 (lanes, _mm256_set1_epi32 (longest - l.delayWhole)));
    }

    // One step of bank b from sample n; after it the last eight outputs of each comb
    // move on by the step's count.
    const auto bankStep = [&] (int b, int n) noexcept
    {
        const __m256i shifted = _mm256_add_epi32 (lanes, _mm256_set1_epi32 (step[b]));
        const __m256 fromStep = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (shifted, _mm256_set1_epi32 (7)));
        const __m256 in = _mm256_loadu_ps (input + n);
        const bool whole = n + 8 <= count;
        const __m256i inside = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (count - n), lanes);
        __m256 sum = _mm256_setzero_ps();
        for (int c = 0; c < combs; ++c)
        {
            const int k = b * combs + c;
            const auto& l = lines[k];
            const __m256 history = _mm256_load_ps (last[k]);
            const __m256i ia = _mm256_load_si256 (reinterpret_cast<const __m256i*> (readA[k]));
            const __m256 a = _mm256_permutevar8x32_ps (history, ia);
            const __m256 bb = _mm256_permutevar8x32_ps (history, _mm256_add_epi32 (ia, _mm256_set1_epi32 (1)));
            const __m256 o = _mm256_add_ps (a, _mm256_mul_ps (_mm256_sub_ps (bb, a), _mm256_set1_ps (l.fraction)));
            const __m256 v = flushTiny8 (clampUnit8 (_mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (l.trim), o), in)));
            if (whole)
                _mm256_storeu_ps (target[k] + n, v);
            else
                _mm256_maskstore_ps (target[k] + n, inside, v);
            sum = _mm256_add_ps (sum, o);
            _mm256_store_ps (last[k], _mm256_blendv_ps (_mm256_permutevar8x32_ps (history, shifted),
                                                        _mm256_permutevar8x32_ps (v, shifted), fromStep));
        }
        _mm256_storeu_ps (sums[b] + n, sum);
    };

    // The banks' steps interleaved, so that each bank's wait on its own outputs is
    // filled with the others' work.
    int next[mostBanks] { 0, 0, 0 };
    for (bool going = true; going;)
    {
        going = false;
        for (int b = 0; b < numBanks; ++b)
        {
            if (next[b] >= count)
                continue;
            bankStep (b, next[b]);
            next[b] += step[b];
            going = true;
        }
    }

    for (int k = 0; k < numLines; ++k)
    {
        auto& l = lines[k];
        if (! direct)
            for (int i = 0; i < count; ++i)
                l.data[(l.write + i) & l.mask] = scratch[k][i];
        l.write = (l.write + count) & l.mask;
    }
    for (int b = 0; b < numBanks; ++b)
    {
        int i = 0;
        for (; i + 8 <= count; i += 8)
            _mm256_storeu_ps (banks[b] + i, _mm256_load_ps (sums[b] + i));
        for (; i < count; ++i)
            banks[b][i] = sums[b][i];
    }
    return count;
}
namespace
{
__m256 pick (const std::int32_t (*is)[8], __m256 lowValue, __m256 bandValue, __m256 highValue, __m256 notchValue) noexcept
{
    const auto mask = [is] (int k) { return _mm256_load_ps (reinterpret_cast<const float*> (is[k])); };
    return _mm256_or_ps (_mm256_or_ps (_mm256_and_ps (mask (0), lowValue), _mm256_and_ps (mask (1), bandValue)),
                         _mm256_or_ps (_mm256_and_ps (mask (2), highValue), _mm256_and_ps (mask (3), notchValue)));
}

__m256 pairs (const float* const* values, int i) noexcept
{
    return _mm256_setr_ps (values[0][i], values[0][i], values[1][i], values[1][i],
                           values[2][i], values[2][i], values[3][i], values[3][i]);
}

// With steady coefficients, each register's are gathered once for the chunk rather
// than lane by lane at every sample.
template <int numRegisters, bool steady>
void filterRegisters (FilterRegister* registers, int count) noexcept
{
    const __m256 half = _mm256_set1_ps (0.5f);
    __m256 previous[numRegisters], lowState[numRegisters], bandState[numRegisters], highState[numRegisters];
    __m256 firstWeight[numRegisters], secondWeight[numRegisters];
    for (int k = 0; k < numRegisters; ++k)
    {
        previous[k] = _mm256_load_ps (registers[k].previous);
        lowState[k] = _mm256_load_ps (registers[k].low);
        bandState[k] = _mm256_load_ps (registers[k].band);
        highState[k] = _mm256_load_ps (registers[k].high);
        firstWeight[k] = _mm256_load_ps (registers[k].firstWeight);
        secondWeight[k] = _mm256_load_ps (registers[k].secondWeight);
    }
    __m256 steadyFrequency[numRegisters], steadyDamping[numRegisters];
    for (int k = 0; k < numRegisters; ++k)
    {
        steadyFrequency[k] = steady ? pairs (registers[k].frequencies, 0) : _mm256_setzero_ps();
        steadyDamping[k] = steady ? pairs (registers[k].dampings, 0) : _mm256_setzero_ps();
    }

    for (int i = 0; i < count; ++i)
    {
        for (int k = 0; k < numRegisters; ++k)
        {
            auto& r = registers[k];
            const __m256 x = _mm256_load_ps (r.samples[i]);
            const __m256 f = steady ? steadyFrequency[k] : pairs (r.frequencies, i);
            const __m256 q = steady ? steadyDamping[k] : pairs (r.dampings, i);

            lowState[k] = _mm256_add_ps (lowState[k], _mm256_mul_ps (f, bandState[k]));
            highState[k] = _mm256_sub_ps (_mm256_sub_ps (_mm256_mul_ps (half, _mm256_add_ps (x, previous[k])),
                                                         _mm256_mul_ps (q, bandState[k])),
                                          lowState[k]);
            bandState[k] = _mm256_add_ps (bandState[k], _mm256_mul_ps (f, highState[k]));

            lowState[k] = _mm256_add_ps (lowState[k], _mm256_mul_ps (f, bandState[k]));
            highState[k] = _mm256_sub_ps (_mm256_sub_ps (x, _mm256_mul_ps (q, bandState[k])), lowState[k]);
            bandState[k] = _mm256_add_ps (bandState[k], _mm256_mul_ps (f, highState[k]));
            previous[k] = x;

            const __m256 notchValue = _mm256_add_ps (lowState[k], highState[k]);
            const __m256 first = pick (r.firstIs, lowState[k], bandState[k], highState[k], notchValue);
            const __m256 second = pick (r.secondIs, lowState[k], bandState[k], highState[k], notchValue);
            _mm256_store_ps (r.samples[i], _mm256_add_ps (_mm256_mul_ps (first, firstWeight[k]), _mm256_mul_ps (second, secondWeight[k])));
        }
    }

    for (int k = 0; k < numRegisters; ++k)
    {
        _mm256_store_ps (registers[k].previous, previous[k]);
        _mm256_store_ps (registers[k].low, lowState[k]);
        _mm256_store_ps (registers[k].band, bandState[k]);
        _mm256_store_ps (registers[k].high, highState[k]);
    }
}
} // namespace

void filterChunk (FilterRegister* registers, int numRegisters, int count) noexcept
{
    bool steady = true;
    for (int k = 0; k < numRegisters; ++k)
        steady = steady && registers[k].steady;
    if (steady)
    {
        switch (numRegisters)
        {
            case 1:  filterRegisters<1, true> (registers, count); break;
            case 2:  filterRegisters<2, true> (registers, count); break;
            case 3:  filterRegisters<3, true> (registers, count); break;
            default: filterRegisters<4, true> (registers, count); break;
        }
        return;
    }
    switch (numRegisters)
    {
        case 1:  filterRegisters<1, false> (registers, count); break;
        case 2:  filterRegisters<2, false> (registers, count); break;
        case 3:  filterRegisters<3, false> (registers, count); break;
        default: filterRegisters<4, false> (registers, count); break;
    }
}
namespace
{
__m256 select8 (__m256 mask, __m256 yes, __m256 no) noexcept
{
    return _mm256_or_ps (_mm256_and_ps (mask, yes), _mm256_andnot_ps (mask, no));
}

// Four samples of eight channels (four pointers to each half), turned into one
// vector of eight lanes per sample.
void loadTurned (const float* const* channels, int i, __m256* samples) noexcept
{
    __m128 a0 = _mm_loadu_ps (channels[0] + i), a1 = _mm_loadu_ps (channels[1] + i);
    __m128 a2 = _mm_loadu_ps (channels[2] + i), a3 = _mm_loadu_ps (channels[3] + i);
    __m128 b0 = _mm_loadu_ps (channels[4] + i), b1 = _mm_loadu_ps (channels[5] + i);
    __m128 b2 = _mm_loadu_ps (channels[6] + i), b3 = _mm_loadu_ps (channels[7] + i);
    _MM_TRANSPOSE4_PS (a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS (b0, b1, b2, b3);
    samples[0] = _mm256_set_m128 (b0, a0);
    samples[1] = _mm256_set_m128 (b1, a1);
    samples[2] = _mm256_set_m128 (b2, a2);
    samples[3] = _mm256_set_m128 (b3, a3);
}

void storeTurned (float* const* channels, int i, const __m256* samples) noexcept
{
    __m128 a0 = _mm256_castps256_ps128 (samples[0]), a1 = _mm256_castps256_ps128 (samples[1]);
    __m128 a2 = _mm256_castps256_ps128 (samples[2]), a3 = _mm256_castps256_ps128 (samples[3]);
    __m128 b0 = _mm256_extractf128_ps (samples[0], 1), b1 = _mm256_extractf128_ps (samples[1], 1);
    __m128 b2 = _mm256_extractf128_ps (samples[2], 1), b3 = _mm256_extractf128_ps (samples[3], 1);
    _MM_TRANSPOSE4_PS (a0, a1, a2, a3);
    _MM_TRANSPOSE4_PS (b0, b1, b2, b3);
    _mm_storeu_ps (channels[0] + i, a0);
    _mm_storeu_ps (channels[1] + i, a1);
    _mm_storeu_ps (channels[2] + i, a2);
    _mm_storeu_ps (channels[3] + i, a3);
    _mm_storeu_ps (channels[4] + i, b0);
    _mm_storeu_ps (channels[5] + i, b1);
    _mm_storeu_ps (channels[6] + i, b2);
    _mm_storeu_ps (channels[7] + i, b3);
}
} // namespace

void finishBanks (BankRegister& r, int count) noexcept
{
    constexpr int numBanks = BankRegister::numBanks;
    __m256 previousInput[numBanks], previousOutput[numBanks], coefficient[numBanks], level[numBanks], audible[numBanks];
    for (int b = 0; b < numBanks; ++b)
    {
        previousInput[b] = _mm256_load_ps (r.previousInput[b]);
        previousOutput[b] = _mm256_load_ps (r.previousOutput[b]);
        coefficient[b] = _mm256_load_ps (r.coefficient[b]);
        level[b] = _mm256_load_ps (r.level[b]);
        audible[b] = _mm256_load_ps (reinterpret_cast<const float*> (r.audible[b]));
    }
    const __m256 mix = _mm256_load_ps (r.mix);
    __m256 dcOut = _mm256_load_ps (r.dcOutput);
    __m256 sumPrevious = _mm256_load_ps (r.sumPrevious);
    const __m256 pole = _mm256_set1_ps (0.995f);

    // One sample of every lane, in finishBanks' operations and their order.
    const auto step = [&] (const __m256* sums, __m256 in, __m256* values) noexcept
    {
        __m256 s = _mm256_setzero_ps();
        for (int b = 0; b < numBanks; ++b)
        {
            const __m256 h = flushTiny8 (_mm256_mul_ps (_mm256_sub_ps (_mm256_add_ps (previousOutput[b], sums[b]), previousInput[b]),
                                                        coefficient[b]));
            previousOutput[b] = select8 (audible[b], h, previousOutput[b]);
            previousInput[b] = select8 (audible[b], sums[b], previousInput[b]);
            values[b] = _mm256_and_ps (audible[b], _mm256_mul_ps (level[b], previousOutput[b]));
            s = _mm256_add_ps (s, values[b]);
        }
        dcOut = flushTiny8 (_mm256_add_ps (_mm256_mul_ps (pole, dcOut), _mm256_sub_ps (s, sumPrevious)));
        sumPrevious = s;
        return flushTiny8 (_mm256_add_ps (in, _mm256_mul_ps (_mm256_sub_ps (dcOut, in), mix)));
    };

    const float* bankIn[numBanks][8];
    float* bankOut[numBanks][8];
    for (int b = 0; b < numBanks; ++b)
        for (int k = 0; k < 8; ++k)
            bankIn[b][k] = bankOut[b][k] = r.banks[k][b];

    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        __m256 sums[numBanks][4], in[4], values[numBanks][4], out[4];
        for (int b = 0; b < numBanks; ++b)
            loadTurned (bankIn[b], i, sums[b]);
        loadTurned (r.x, i, in);
        for (int j = 0; j < 4; ++j)
        {
            const __m256 sampleSums[numBanks] { sums[0][j], sums[1][j], sums[2][j] };
            __m256 sampleValues[numBanks];
            out[j] = step (sampleSums, in[j], sampleValues);
            for (int b = 0; b < numBanks; ++b)
                values[b][j] = sampleValues[b];
        }
        for (int b = 0; b < numBanks; ++b)
            storeTurned (bankOut[b], i, values[b]);
        storeTurned (r.output, i, out);
    }

    for (; i < count; ++i)
    {
        __m256 sums[numBanks], values[numBanks];
        for (int b = 0; b < numBanks; ++b)
            sums[b] = _mm256_setr_ps (bankIn[b][0][i], bankIn[b][1][i], bankIn[b][2][i], bankIn[b][3][i],
                                      bankIn[b][4][i], bankIn[b][5][i], bankIn[b][6][i], bankIn[b][7][i]);
        const __m256 in = _mm256_setr_ps (r.x[0][i], r.x[1][i], r.x[2][i], r.x[3][i], r.x[4][i], r.x[5][i], r.x[6][i], r.x[7][i]);
        alignas (32) float out[8], v[numBanks][8];
        _mm256_store_ps (out, step (sums, in, values));
        for (int b = 0; b < numBanks; ++b)
            _mm256_store_ps (v[b], values[b]);
        for (int k = 0; k < 8; ++k)
        {
            r.output[k][i] = out[k];
            for (int b = 0; b < numBanks; ++b)
                bankOut[b][k][i] = v[b][k];
        }
    }

    for (int b = 0; b < numBanks; ++b)
    {
        _mm256_store_ps (r.previousInput[b], previousInput[b]);
        _mm256_store_ps (r.previousOutput[b], previousOutput[b]);
    }
    _mm256_store_ps (r.dcOutput, dcOut);
    _mm256_store_ps (r.sumPrevious, sumPrevious);
}
namespace
{
// SourceKernels' SSE2 forms, lane for lane.
__m256 floorWithoutBranches8 (__m256 x) noexcept
{
    const __m256 absolute = _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x);
    const __m256 small = _mm256_cmp_ps (absolute, _mm256_set1_ps (8388608.0f), _CMP_LT_OS);
    const __m256 bounded = _mm256_and_ps (small, x);
    const __m256 truncated = _mm256_cvtepi32_ps (_mm256_cvttps_epi32 (bounded));
    const __m256 floored = _mm256_sub_ps (truncated, _mm256_and_ps (_mm256_cmp_ps (truncated, bounded, _CMP_GT_OS),
                                                                    _mm256_set1_ps (1.0f)));
    return select8 (small, floored, x);
}

__m256 wrapPhase8 (__m256 x) noexcept
{
    const __m256 t = _mm256_sub_ps (x, floorWithoutBranches8 (x));
    return _mm256_and_ps (_mm256_cmp_ps (t, _mm256_set1_ps (1.0f), _CMP_LT_OS), t);
}

__m256 polyBlep8 (__m256 t, __m256 dt) noexcept
{
    const __m256 one = _mm256_set1_ps (1.0f);
    const __m256 two = _mm256_set1_ps (2.0f);
    const __m256 rising = _mm256_cmp_ps (t, dt, _CMP_LT_OS);
    const __m256 falling = _mm256_cmp_ps (t, _mm256_sub_ps (one, dt), _CMP_GT_OS);
    const __m256 x = _mm256_div_ps (select8 (rising, t, _mm256_sub_ps (t, one)), dt);
    const __m256 xx = _mm256_mul_ps (x, x);
    const __m256 twoX = _mm256_mul_ps (two, x);
    const __m256 risingValue = _mm256_sub_ps (_mm256_sub_ps (twoX, xx), one);
    const __m256 fallingValue = _mm256_add_ps (_mm256_add_ps (xx, twoX), one);
    return select8 (rising, risingValue, _mm256_and_ps (falling, fallingValue));
}

template <int waveform>
inline __attribute__ ((always_inline)) __m256 waveformValue8 (__m256 t, __m256 dt) noexcept
{
    const __m256 half = _mm256_set1_ps (0.5f);
    const __m256 one = _mm256_set1_ps (1.0f);
    if constexpr (waveform == 0)
    {
        const __m256 secondHalf = _mm256_cmp_ps (t, half, _CMP_GT_OS);
        const __m256 u = select8 (secondHalf, _mm256_sub_ps (t, half), t);
        const __m256 h = _mm256_mul_ps (_mm256_sub_ps (half, u), u);
        const __m256 s = _mm256_div_ps (_mm256_mul_ps (_mm256_set1_ps (64.0f), h),
                                        _mm256_sub_ps (_mm256_set1_ps (5.0f), _mm256_mul_ps (_mm256_set1_ps (16.0f), h)));
        return _mm256_xor_ps (s, _mm256_and_ps (secondHalf, _mm256_set1_ps (-0.0f)));
    }
    else if constexpr (waveform == 1)
    {
        const __m256 four = _mm256_set1_ps (4.0f);
        const __m256 falling = _mm256_sub_ps (_mm256_mul_ps (four, _mm256_sub_ps (one, t)), one);
        const __m256 rising = _mm256_sub_ps (_mm256_mul_ps (four, t), one);
        return select8 (_mm256_cmp_ps (t, half, _CMP_GT_OS), falling, rising);
    }
    else if constexpr (waveform == 2)
    {
        return _mm256_sub_ps (_mm256_sub_ps (_mm256_mul_ps (_mm256_set1_ps (2.0f), t), one), polyBlep8 (t, dt));
    }
    else
    {
        const __m256 shifted = _mm256_add_ps (t, half);
        const __m256 wrapped = _mm256_sub_ps (shifted, _mm256_and_ps (_mm256_cmp_ps (shifted, one, _CMP_GE_OS), one));
        const __m256 level = select8 (_mm256_cmp_ps (t, half, _CMP_LT_OS), one, _mm256_set1_ps (-1.0f));
        // As in the SSE2 form: lane by lane, one correction gives what the two would.
        const __m256 upper = _mm256_sub_ps (one, dt);
        const __m256 nearRise = _mm256_or_ps (_mm256_cmp_ps (t, dt, _CMP_LT_OS), _mm256_cmp_ps (t, upper, _CMP_GT_OS));
        const __m256 nearFall = _mm256_or_ps (_mm256_cmp_ps (wrapped, dt, _CMP_LT_OS), _mm256_cmp_ps (wrapped, upper, _CMP_GT_OS));
        if (_mm256_movemask_ps (_mm256_and_ps (nearRise, nearFall)) == 0)
        {
            const __m256 correction = polyBlep8 (select8 (nearRise, t, wrapped), dt);
            return _mm256_sub_ps (_mm256_add_ps (level, _mm256_and_ps (nearRise, correction)), _mm256_andnot_ps (nearRise, correction));
        }
        return _mm256_sub_ps (_mm256_add_ps (level, polyBlep8 (t, dt)), polyBlep8 (wrapped, dt));
    }
}

template <int waveform, bool accumulate>
int evaluate8 (const float* phase, const float* phi, const double* increment, float* x, int count) noexcept
{
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 t = wrapPhase8 (_mm256_add_ps (_mm256_loadu_ps (phase + i), _mm256_loadu_ps (phi + i)));
        const __m256 dt = _mm256_set_m128 (_mm256_cvtpd_ps (_mm256_loadu_pd (increment + i + 4)),
                                           _mm256_cvtpd_ps (_mm256_loadu_pd (increment + i)));
        const __m256 v = waveformValue8<waveform> (t, dt);
        _mm256_storeu_ps (x + i, accumulate ? _mm256_add_ps (_mm256_loadu_ps (x + i), v) : v);
    }
    return i;
}
} // namespace

int evaluateWaveform (int waveform, bool accumulate, const float* phase, const float* phi, const double* increment,
                      float* x, int count) noexcept
{
    switch (waveform * 2 + (accumulate ? 1 : 0))
    {
        case 0: return evaluate8<0, false> (phase, phi, increment, x, count);
        case 1: return evaluate8<0, true> (phase, phi, increment, x, count);
        case 2: return evaluate8<1, false> (phase, phi, increment, x, count);
        case 3: return evaluate8<1, true> (phase, phi, increment, x, count);
        case 4: return evaluate8<2, false> (phase, phi, increment, x, count);
        case 5: return evaluate8<2, true> (phase, phi, increment, x, count);
        case 6: return evaluate8<3, false> (phase, phi, increment, x, count);
        case 7: return evaluate8<3, true> (phase, phi, increment, x, count);
        default: return 0;
    }
}
#else
bool kernelsBuilt() noexcept { return false; }
int evaluateWaveform (int, bool, const float*, const float*, const double*, float*, int) noexcept { return 0; }
void finishBanks (BankRegister&, int) noexcept {}
void filterChunk (FilterRegister*, int, int) noexcept {}
int combGroups (CombLine&, const float*, float*, int) noexcept { return 0; }
int bankGroups (CombLine*, const float*, float*, int) noexcept { return 0; }
int shortBanksRun (CombLine*, int, const float*, float* const*, int) noexcept { return 0; }
#endif

} // namespace DSP::Avx2

// The voice's own stages, apart from the resonator's kernels above.
namespace DSP::Avx2
{
#if defined (__AVX2__)
int driveGroups (float* data, int count, float drive) noexcept
{
    const __m256 gain = _mm256_set1_ps (drive);
    const __m256 nine = _mm256_set1_ps (9.0f), twentySeven = _mm256_set1_ps (27.0f);
    const __m256 lowEdge = _mm256_set1_ps (-4.0f), highEdge = _mm256_set1_ps (4.0f);
    const __m256 minusOne = _mm256_set1_ps (-1.0f), one = _mm256_set1_ps (1.0f);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        const __m256 u = _mm256_mul_ps (_mm256_loadu_ps (data + i), gain);
        const __m256 u2 = _mm256_mul_ps (u, u);
        const __m256 y = _mm256_div_ps (_mm256_mul_ps (u, _mm256_add_ps (u2, twentySeven)),
                                        _mm256_add_ps (_mm256_mul_ps (nine, u2), twentySeven));
        // Ordered comparisons: a NaN is neither below nor above, as in driveCurve.
        const __m256 below = _mm256_blendv_ps (y, minusOne, _mm256_cmp_ps (u, lowEdge, _CMP_LT_OQ));
        _mm256_storeu_ps (data + i, _mm256_blendv_ps (below, one, _mm256_cmp_ps (u, highEdge, _CMP_GT_OQ)));
    }
    return i;
}

namespace
{
// One sample of four phase sums: the scalar code's addition, its comparison and, where
// that holds, its subtraction, in double as there.
__m256d advance (__m256d phase, __m256d increment) noexcept
{
    const __m256d one = _mm256_set1_pd (1.0);
    const __m256d sum = _mm256_add_pd (phase, increment);
    return _mm256_blendv_pd (sum, _mm256_sub_pd (sum, one), _mm256_cmp_pd (sum, one, _CMP_GE_OQ));
}

template <int numRegisters>
void advanceRegisters (PhaseLanes& lanes, int count) noexcept
{
    constexpr int chunk = 64;
    static const double noIncrement[chunk] {};
    alignas (16) float discard[chunk + 4];
    const double* increment[numRegisters][4];
    float* out[numRegisters][4];
    __m256d phase[numRegisters], steadyIncrement[numRegisters];
    for (int g = 0; g < numRegisters; ++g)
    {
        alignas (32) double p[4], d[4];
        for (int k = 0; k < 4; ++k)
        {
            // Lanes past the oscillators advance a phase of 0 by 0 and write nowhere.
            const int o = 4 * g + k;
            const bool real = o < lanes.numOscillators;
            increment[g][k] = real ? lanes.increment[o] : noIncrement;
            out[g][k] = real ? lanes.out[o] : discard;
            p[k] = real ? lanes.phase[o] : 0.0;
            d[k] = increment[g][k][0];
        }
        phase[g] = _mm256_load_pd (p);
        steadyIncrement[g] = _mm256_load_pd (d);
    }

    const auto incrementAt = [&] (int g, int i) noexcept
    {
        return lanes.steady ? steadyIncrement[g]
                            : _mm256_setr_pd (increment[g][0][i], increment[g][1][i], increment[g][2][i], increment[g][3][i]);
    };

    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int g = 0; g < numRegisters; ++g)
        {
            __m128 v[4];
            for (int j = 0; j < 4; ++j)
            {
                phase[g] = advance (phase[g], incrementAt (g, i + j));
                v[j] = _mm256_cvtpd_ps (phase[g]);
            }
            _MM_TRANSPOSE4_PS (v[0], v[1], v[2], v[3]);
            for (int k = 0; k < 4; ++k)
                _mm_storeu_ps (out[g][k] + i, v[k]);
        }
    for (; i < count; ++i)
        for (int g = 0; g < numRegisters; ++g)
        {
            phase[g] = advance (phase[g], incrementAt (g, i));
            alignas (16) float v[4];
            _mm_store_ps (v, _mm256_cvtpd_ps (phase[g]));
            for (int k = 0; k < 4; ++k)
                out[g][k][i] = v[k];
        }

    for (int g = 0; g < numRegisters; ++g)
    {
        alignas (32) double p[4];
        _mm256_store_pd (p, phase[g]);
        for (int k = 0; k < 4 && 4 * g + k < lanes.numOscillators; ++k)
            lanes.phase[4 * g + k] = p[k];
    }
}
} // namespace

void decayRamps (RampLanes& ramps, int count) noexcept
{
    constexpr int chunk = 64;
    if (count <= 0 || count > chunk || ramps.numRamps <= 0 || ramps.numRamps > RampLanes::most)
        return;
    // Lanes past the ramps subtract nothing from 1 and write nowhere.
    alignas (32) float discard[chunk + 8];
    alignas (32) float v[8], d[8];
    float* out[8];
    for (int k = 0; k < 8; ++k)
    {
        const bool real = k < ramps.numRamps;
        v[k] = real ? ramps.value[k] : 1.0f;
        d[k] = real ? ramps.decrement[k] : 0.0f;
        out[k] = real ? ramps.out[k] : discard;
    }
    __m256 value = _mm256_load_ps (v);
    const __m256 decrement = _mm256_load_ps (d);

    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        // Eight samples of every ramp, then turned into eight samples per ramp.
        __m256 r[8];
        for (int j = 0; j < 8; ++j)
            r[j] = value = _mm256_sub_ps (value, decrement);
        const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
        const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
        const __m256 t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
        const __m256 t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
        const __m256 u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0)), u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0)), u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0)), u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
        const __m256 u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0)), u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
        _mm256_storeu_ps (out[0] + i, _mm256_permute2f128_ps (u0, u4, 0x20));
        _mm256_storeu_ps (out[1] + i, _mm256_permute2f128_ps (u1, u5, 0x20));
        _mm256_storeu_ps (out[2] + i, _mm256_permute2f128_ps (u2, u6, 0x20));
        _mm256_storeu_ps (out[3] + i, _mm256_permute2f128_ps (u3, u7, 0x20));
        _mm256_storeu_ps (out[4] + i, _mm256_permute2f128_ps (u0, u4, 0x31));
        _mm256_storeu_ps (out[5] + i, _mm256_permute2f128_ps (u1, u5, 0x31));
        _mm256_storeu_ps (out[6] + i, _mm256_permute2f128_ps (u2, u6, 0x31));
        _mm256_storeu_ps (out[7] + i, _mm256_permute2f128_ps (u3, u7, 0x31));
    }
    for (; i < count; ++i)
    {
        value = _mm256_sub_ps (value, decrement);
        alignas (32) float lanes[8];
        _mm256_store_ps (lanes, value);
        for (int k = 0; k < 8; ++k)
            out[k][i] = lanes[k];
    }

    _mm256_store_ps (v, value);
    for (int k = 0; k < ramps.numRamps; ++k)
        ramps.value[k] = v[k];
}

void advancePhases (PhaseLanes& lanes, int count) noexcept
{
    // Whole chunks only, as the voice hands them over.
    if (count <= 0 || count > 64)
        return;
    switch ((lanes.numOscillators + 3) / 4)
    {
        case 1: advanceRegisters<1> (lanes, count); break;
        case 2: advanceRegisters<2> (lanes, count); break;
        case 3: advanceRegisters<3> (lanes, count); break;
        case 4: advanceRegisters<4> (lanes, count); break;
        case 5: advanceRegisters<5> (lanes, count); break;
        case 6: advanceRegisters<6> (lanes, count); break;
        default: break;
    }
}

int phaseIncrements (const float* frequency, double rate, double* increment, int count) noexcept
{
    const __m256d rates = _mm256_set1_pd (rate);
    int i = 0;
    for (; i + 8 <= count; i += 8)
    {
        _mm256_storeu_pd (increment + i, _mm256_div_pd (_mm256_cvtps_pd (_mm_loadu_ps (frequency + i)), rates));
        _mm256_storeu_pd (increment + i + 4, _mm256_div_pd (_mm256_cvtps_pd (_mm_loadu_ps (frequency + i + 4)), rates));
    }
    return i;
}

__attribute__ ((target ("prfchw"))) void prefetchChunkForWriting (const float* line, std::int32_t mask, std::int32_t from) noexcept
{
    constexpr int chunk = 64, floatsPerCacheLine = 16;
    for (int ahead = 0; ahead < chunk; ahead += floatsPerCacheLine)
        __builtin_prefetch (line + ((from + ahead) & mask), 1);
    __builtin_prefetch (line + ((from + chunk - 1) & mask), 1);
}
#else
int driveGroups (float*, int, float) noexcept { return 0; }
void advancePhases (PhaseLanes&, int) noexcept {}
void decayRamps (RampLanes&, int) noexcept {}
int phaseIncrements (const float*, double, double*, int) noexcept { return 0; }
void prefetchChunkForWriting (const float*, std::int32_t, std::int32_t) noexcept {}
#endif
} // namespace DSP::Avx2
