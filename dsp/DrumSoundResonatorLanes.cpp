#include "dsp/DrumSound.h"
#include "dsp/KvrDspProbe.h"

#include <algorithm>
#include <cmath>

namespace DSP
{
namespace
{
constexpr int chunk = MetalResonator::blockChunk;
constexpr int numBanks = MetalResonator::numBanks;
constexpr int coresAtOnce = 12;

// One core's renderResonator, its locals kept across the chunks that all cores take
// in step.
struct ResonatorWork
{
    DrumSound::SoundCore* core = nullptr;
    bool combsBypassed = false;
    float wet = 0.0f;
    float largest = 0.0f;
    bool banksPending = false;
    float input[chunk];
    float x[chunk];
    float mono[chunk];
    float banks[numBanks][chunk];
};
} // namespace

void DrumSound::SoundCore::renderResonators (const FilterJob* jobs, int numJobs, int n) noexcept
{
    // The probe times each core's stage on its own.
    if (numJobs < 2 || KvrDspProbe::enabled.load (std::memory_order_relaxed))
    {
        for (int j = 0; j < numJobs; ++j)
        {
            jobs[j].core->renderResonator (*jobs[j].record, n);
            jobs[j].core->resonatorRendered = true;
        }
        return;
    }

    for (int first = 0; first < numJobs; first += coresAtOnce)
    {
        const int count = std::min (coresAtOnce, numJobs - first);
        ResonatorWork work[coresAtOnce];
        int numWorking = 0;

        for (int j = first; j < first + count; ++j)
        {
            auto& core = *jobs[j].core;
            const auto& p = *jobs[j].record;
            core.resonatorRendered = true;
            core.resonatorPeak = 0.0f;
            if (p.metalDispBypass != 0 && p.metalCombBypass != 0)
                continue;

            auto& w = work[numWorking++];
            w.core = &core;
            w.combsBypassed = p.metalCombBypass != 0;
            w.wet = juce::jlimit (0.0f, 1.0f, w.combsBypassed ? p.metalDispMix : p.metalCombMix);
        }

        for (int start = 0; start < n; start += chunk)
        {
            const int length = std::min (chunk, n - start);
            MetalResonator::BankJob bankJobs[coresAtOnce];
            int numBankJobs = 0;

            for (int k = 0; k < numWorking; ++k)
            {
                auto& w = work[k];
                const float* l = w.core->scratch.getReadPointer (0) + start;
                const float* r = w.core->scratch.getReadPointer (1) + start;
                for (int i = 0; i < length; ++i)
                    w.input[i] = (l[i] + r[i]) * 0.5f;

                w.banksPending = w.core->resonator.beginBlock (w.input, w.x, w.mono, w.banks, length);
                if (w.banksPending)
                    bankJobs[numBankJobs++] = { &w.core->resonator, w.x, w.mono, w.banks };
            }

            MetalResonator::finishBanksTogether (bankJobs, numBankJobs, length);

            // renderResonator's mix, core by core.
            for (int k = 0; k < numWorking; ++k)
            {
                auto& w = work[k];
                auto& core = *w.core;
                float* l = core.scratch.getWritePointer (0) + start;
                float* r = core.scratch.getWritePointer (1) + start;
                float largest = w.largest;
                for (int i = 0; i < length; ++i)
                {
                    float outL = w.mono[i], outR = w.mono[i];
                    if (! w.combsBypassed)
                    {
                        outL = outR = 0.0f;
                        for (size_t b = 0; b < 3; ++b)
                        {
                            outL += core.bankGainLeft[b] * w.banks[b][i];
                            outR += core.bankGainRight[b] * w.banks[b][i];
                        }
                    }
                    largest = std::max ({ largest, std::abs (w.input[i]), std::abs (outL), std::abs (outR) });
                    l[i] += (outL - l[i]) * w.wet;
                    r[i] += (outR - r[i]) * w.wet;
                }
                w.largest = largest;
            }
        }

        for (int k = 0; k < numWorking; ++k)
            work[k].core->resonatorPeak = work[k].largest;
    }
}

} // namespace DSP
