/*
 * Compares equalising several sound cores together through renderEqualisers with leaving each core
 * to finishBlock alone. Two sets of cores are built from the same fixed seeds and given the same
 * noise. One set goes through renderEqualisers and then finishBlock, the other through finishBlock
 * only. Both the output samples and the equaliser states left behind must agree, so a drift that
 * would only be heard in a later block is caught too.
 */
#include <gtest/gtest.h>

#include "dsp/DrumSound.h"
#include "tests/support/SameBits.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Core = DSP::DrumSound::SoundCore;

// The two vectors run in parallel: records[c] holds the parameters of cores[c]. Jobs keep raw
// pointers into both, so neither may grow while a job list is in use.
struct Cores
{
    std::vector<std::unique_ptr<Core>> cores;
    std::vector<DSP::DrumParameters> records;
};

// Cores with their own equaliser (every third one flat, so that it skips the stage),
// drive, and equaliser states carried from an earlier block.
Cores makeCores (int count, int blockSize)
{
    Cores made;
    // The fixed seed makes two calls with the same arguments return identical cores, which the
    // comparison depends on.
    juce::Random random (777);
    for (int c = 0; c < count; ++c)
    {
        auto core = std::make_unique<Core>();
        core->prepare (48000.0, blockSize);
        DSP::DrumParameters record;
        record.distDrive = 3.0f * (float) (c % 4);
        record.eqFreq = 80.0f + 900.0f * (float) c;
        // Core 0 gets -12, core 1 gets -9 and core 2 is flat. Core 4 also lands on 0, since -12 +
        // 3 * 4 = 0. The drive repeats every four cores and this pattern every three, so the
        // pairings vary.
        record.eqGain = c % 3 == 2 ? 0.0f : -12.0f + 3.0f * (float) c;
        record.eqQ = 0.3f + 0.4f * (float) c;
        core->updateEqualiserCoefficients (record.eqFreq, record.eqGain, record.eqQ);
        for (auto* state : { &core->eqStateLeft, &core->eqStateRight })
            for (auto& value : *state)
                value = random.nextFloat() - 0.5f;
        made.records.push_back (record);
        made.cores.push_back (std::move (core));
    }
    return made;
}

void fillInputs (Cores& cores, int n, int block)
{
    for (size_t c = 0; c < cores.cores.size(); ++c)
    {
        // Seeding from core and block gives both sets the same noise, while the factor 131 keeps
        // the seeds of neighbouring cores apart over the three blocks used.
        juce::Random random ((juce::int64) (c * 131 + (size_t) block));
        auto& scratch = cores.cores[c]->scratch;
        for (int i = 0; i < n; ++i)
        {
            scratch.setSample (0, i, 2.0f * random.nextFloat() - 1.0f);
            // Even cores carry the same signal in both channels, odd ones a separate draw for the
            // right.
            scratch.setSample (1, i, c % 2 == 0 ? scratch.getSample (0, i) : 2.0f * random.nextFloat() - 1.0f);
        }
    }
}

using TestSupport::sameBits;

// A failed ASSERT leaves only this function, so the calling loop still goes on to the next core;
// the text in what tells the failures apart.
void expectSame (const juce::AudioBuffer<float>& lanes, const juce::AudioBuffer<float>& scalar, const Core& lanesCore,
                 const Core& scalarCore, int n, const std::string& what)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (sameBits (lanes.getSample (ch, i), scalar.getSample (ch, i)))
                << what << ": channel " << ch << " sample " << i;
    for (size_t k = 0; k < 4; ++k)
    {
        ASSERT_TRUE (sameBits (lanesCore.eqStateLeft[k], scalarCore.eqStateLeft[k])) << what << ": left state " << k;
        ASSERT_TRUE (sameBits (lanesCore.eqStateRight[k], scalarCore.eqStateRight[k])) << what << ": right state " << k;
    }
}
} // namespace

// Every count of cores from one to more than a group, over blocks that are not whole
// groups of four samples, with the states carried from block to block: each core's
// output comes out of the lanes bit for bit as out of its own finishBlock.
TEST (SoundCoreEqualiserLanes, EveryCoreMatchesItsOwnEqualiserBitForBit)
{
    // 7 and 131 both leave three samples over after groups of four, 1 never fills a group, and 64
    // divides evenly.
    for (const int n : { 1, 7, 64, 131 })
        for (int count = 1; count <= 11; ++count)
        {
            auto lanes = makeCores (count, n);
            auto scalar = makeCores (count, n);
            juce::AudioBuffer<float> lanesOut (2, n), scalarOut (2, n);

            for (int block = 0; block < 3; ++block)
            {
                fillInputs (lanes, n, block);
                fillInputs (scalar, n, block);

                // Rebuilt for each block, while the cores themselves live on and carry their
                // equaliser states into the next one.
                std::vector<Core::FilterJob> jobs;
                for (int c = 0; c < count; ++c)
                    jobs.push_back ({ lanes.cores[(size_t) c].get(), &lanes.records[(size_t) c], false });
                Core::renderEqualisers (jobs.data(), count, n);

                for (int c = 0; c < count; ++c)
                {
                    // Both buffers are shared by all cores, so the previous core's output is wiped
                    // first.
                    lanesOut.clear();
                    scalarOut.clear();
                    lanes.cores[(size_t) c]->finishBlock (lanesOut, 0, n, lanes.records[(size_t) c]);
                    scalar.cores[(size_t) c]->finishBlock (scalarOut, 0, n, scalar.records[(size_t) c]);
                    expectSame (lanesOut, scalarOut, *lanes.cores[(size_t) c], *scalar.cores[(size_t) c], n,
                                "n " + std::to_string (n) + ", " + std::to_string (count) + " cores, core "
                                    + std::to_string (c) + ", block " + std::to_string (block));
                }
            }
        }
}

// A core fed a sample that is not finite equalises it in its own lanes only.
TEST (SoundCoreEqualiserLanes, ANonFiniteNeighbourLeavesTheOtherLanesAlone)
{
    constexpr int n = 64;
    auto lanes = makeCores (2, n);
    auto scalar = makeCores (2, n);
    fillInputs (lanes, n, 0);
    fillInputs (scalar, n, 0);
    for (auto* cores : { &lanes, &scalar })
    {
        // Set after fillInputs, which would overwrite it. Core 1 has a gain of -9, so it is not
        // one of the flat cores.
        cores->cores[1]->scratch.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
        cores->cores[1]->scratch.setSample (1, 20, std::numeric_limits<float>::infinity());
    }

    const Core::FilterJob jobs[] { { lanes.cores[0].get(), &lanes.records[0], false },
                                   { lanes.cores[1].get(), &lanes.records[1], false } };
    Core::renderEqualisers (jobs, 2, n);
    juce::AudioBuffer<float> lanesOut (2, n), scalarOut (2, n);
    // The core with the non-finite samples is compared as well, not just its neighbour.
    for (int c = 0; c < 2; ++c)
    {
        lanesOut.clear();
        scalarOut.clear();
        lanes.cores[(size_t) c]->finishBlock (lanesOut, 0, n, lanes.records[(size_t) c]);
        scalar.cores[(size_t) c]->finishBlock (scalarOut, 0, n, scalar.records[(size_t) c]);
        expectSame (lanesOut, scalarOut, *lanes.cores[(size_t) c], *scalar.cores[(size_t) c], n, "core " + std::to_string (c));
    }
}
