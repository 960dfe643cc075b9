#include <gtest/gtest.h>

#include "dsp/DrumSound.h"
#include "tests/support/SameBits.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace
{
using Core = DSP::DrumSound::SoundCore;

// A filter setting that exercises one branch of the response and one way of taking
// the coefficients.
struct FilterCase
{
    float type;
    float resonance;
    bool perSample;
};

// Every branch of the response and its edges, both coefficient paths, and a
// resonance that hits the stability limit.
const FilterCase cases[] {
    { 0.0f, 1.0f, false }, { 0.3f, 2.0f, true },  { 1.0f, 10.0f, false }, { 1.5f, 4.0f, true },
    { 2.0f, 1.5f, false }, { 2.5f, 3.0f, true },  { 3.0f, 0.5f, false },  { 3.7f, 25.0f, true },
    { 0.8f, 1.2f, true },
};
constexpr int numCases = (int) std::size (cases);

struct Cores
{
    std::vector<std::unique_ptr<Core>> cores;
    std::vector<DSP::DrumParameters> records;
};

// Cores with their own noise in both channels, a moving cutoff, and filter states
// carried from an earlier block.
Cores makeCores (int count, int blockSize)
{
    Cores made;
    juce::Random random (4242);
    for (int c = 0; c < count; ++c)
    {
        const auto& setting = cases[c % numCases];
        auto core = std::make_unique<Core>();
        core->prepare (48000.0, blockSize);
        DSP::DrumParameters record;
        record.filterType = setting.type;
        record.filterRes = setting.resonance;
        made.records.push_back (record);

        core->lowLeft = random.nextFloat() - 0.5f;
        core->bandRight = random.nextFloat() - 0.5f;
        core->previousInputLeft = random.nextFloat() - 0.5f;
        core->updateFilterCoefficients (200.0f + 100.0f * (float) c, setting.resonance);
        made.cores.push_back (std::move (core));
    }
    return made;
}

void fillInputs (Cores& cores, int n, int block)
{
    for (size_t c = 0; c < cores.cores.size(); ++c)
    {
        juce::Random random ((juce::int64) (c * 977 + (size_t) block));
        auto& scratch = cores.cores[c]->scratch;
        for (int i = 0; i < n; ++i)
        {
            scratch.setSample (0, i, 2.0f * random.nextFloat() - 1.0f);
            // The right channel repeats the left in some cores, as a mono source does.
            scratch.setSample (1, i, c % 3 == 0 ? scratch.getSample (0, i) : 2.0f * random.nextFloat() - 1.0f);
            scratch.setSample (2, i, 20.0f + 19980.0f * random.nextFloat() * random.nextFloat());
        }
    }
}

using TestSupport::sameBits;

void expectSameCore (const Core& lanes, const Core& scalar, int n, const char* what)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE (sameBits (lanes.scratch.getSample (ch, i), scalar.scratch.getSample (ch, i)))
                << what << ": channel " << ch << " sample " << i << ": " << lanes.scratch.getSample (ch, i)
                << " against " << scalar.scratch.getSample (ch, i);

    const float lanesState[] { lanes.lowLeft, lanes.highLeft, lanes.bandLeft, lanes.lowRight, lanes.highRight,
                               lanes.bandRight, lanes.previousInputLeft, lanes.previousInputRight,
                               lanes.filterFrequency, lanes.filterDamping, lanes.cachedDamping, lanes.cachedCutoff };
    const float scalarState[] { scalar.lowLeft, scalar.highLeft, scalar.bandLeft, scalar.lowRight, scalar.highRight,
                                scalar.bandRight, scalar.previousInputLeft, scalar.previousInputRight,
                                scalar.filterFrequency, scalar.filterDamping, scalar.cachedDamping, scalar.cachedCutoff };
    for (size_t k = 0; k < std::size (lanesState); ++k)
        ASSERT_TRUE (sameBits (lanesState[k], scalarState[k])) << what << ": state " << k;
}
} // namespace

// Every count of cores from one to more than a group, over blocks that are not whole
// chunks, with the states carried from block to block: each core comes out of the
// lanes bit for bit as out of its own filter.
TEST (SoundCoreFilterLanes, EveryCoreMatchesItsOwnFilterBitForBit)
{
    for (const int n : { 1, 64, 131 })
        for (int count = 1; count <= 11; ++count)
        {
            auto lanes = makeCores (count, n);
            auto scalar = makeCores (count, n);

            for (int block = 0; block < 3; ++block)
            {
                fillInputs (lanes, n, block);
                fillInputs (scalar, n, block);

                std::vector<Core::FilterJob> jobs;
                for (int c = 0; c < count; ++c)
                    jobs.push_back ({ lanes.cores[(size_t) c].get(), &lanes.records[(size_t) c], cases[c % numCases].perSample });
                Core::renderFilters (jobs.data(), count, n);

                for (int c = 0; c < count; ++c)
                    scalar.cores[(size_t) c]->renderFilter (scalar.records[(size_t) c], n, cases[c % numCases].perSample);

                for (int c = 0; c < count; ++c)
                {
                    const auto what = "n " + std::to_string (n) + ", " + std::to_string (count) + " cores, core "
                                    + std::to_string (c) + ", block " + std::to_string (block);
                    expectSameCore (*lanes.cores[(size_t) c], *scalar.cores[(size_t) c], n, what.c_str());
                }
            }
        }
}

// A core whose record's filter type or cutoff is not a number still filters in its
// own lanes only: its neighbours in the register are untouched by it.
TEST (SoundCoreFilterLanes, ANonFiniteNeighbourLeavesTheOtherLanesAlone)
{
    constexpr int n = 64;
    auto lanes = makeCores (2, n);
    auto scalar = makeCores (2, n);
    fillInputs (lanes, n, 0);
    fillInputs (scalar, n, 0);
    for (auto* cores : { &lanes, &scalar })
    {
        cores->records[1].filterType = std::numeric_limits<float>::quiet_NaN();
        cores->cores[1]->scratch.setSample (0, 10, std::numeric_limits<float>::infinity());
    }

    const Core::FilterJob jobs[] { { lanes.cores[0].get(), &lanes.records[0], true },
                                   { lanes.cores[1].get(), &lanes.records[1], false } };
    Core::renderFilters (jobs, 2, n);
    scalar.cores[0]->renderFilter (scalar.records[0], n, true);
    scalar.cores[1]->renderFilter (scalar.records[1], n, false);

    expectSameCore (*lanes.cores[0], *scalar.cores[0], n, "finite core");
    expectSameCore (*lanes.cores[1], *scalar.cores[1], n, "non-finite core");
}

// A retriggered sound takes its voice and its fading tail through the filter and the
// resonator side by side; the sum must be bit for bit that of each core rendered on
// its own, the tail faded by what its fade has left.
TEST (SoundCoreFilterLanes, AVoiceAndItsTailTogetherMatchEachCoreAlone)
{
    constexpr double rate = 48000.0;
    constexpr int block = 64;
    DSP::DrumParameters record;
    record.oscDecay = 0.5f;
    record.noiseDecay = 0.3f;
    record.sourceMix = 0.5f;
    record.noiseStereo = 0.6f;
    record.filterRes = 6.0f;
    record.filterType = 1.4f;
    record.filterEnvAmount = 0.5f;
    record.metalCombBypass = 0;
    record.metalDispBypass = 0;

    DSP::DrumSound together, alone;
    for (auto* sound : { &together, &alone })
    {
        sound->prepare (rate, block);
        sound->setParameters (record);
        sound->trigger (1.0f, 36, record, false, false);
    }

    juce::AudioBuffer<float> a (2, block), b (2, block), tailBuffer (2, block);
    for (int n = 0; n < 40; ++n)
    {
        if (n == 5)
            for (auto* sound : { &together, &alone })
                sound->trigger (0.7f, 40, record, false, false);

        a.clear();
        b.clear();
        together.process (a, 0, block, nullptr);

        // The same span core by core, as one sound plays when nothing pairs its cores.
        const bool tailRenders = alone.tailActive;
        if (alone.voice().isSounding())
            alone.voice().processBlock (b, 0, block, alone.parameters);
        if (tailRenders)
        {
            ASSERT_GE (alone.tailSamplesRemaining, block);
            tailBuffer.clear();
            alone.tail().processBlock (tailBuffer, 0, block, alone.parameters);
            for (int i = 0; i < block; ++i)
            {
                const float g = (float) alone.tailSamplesRemaining * (1.0f / (float) alone.tailFadeSamples);
                for (int ch = 0; ch < 2; ++ch)
                    b.getWritePointer (ch)[i] += tailBuffer.getSample (ch, i) * g;
                --alone.tailSamplesRemaining;
            }
            alone.tailActive = alone.tailSamplesRemaining > 0;
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE (sameBits (a.getSample (ch, i), b.getSample (ch, i)))
                    << "block " << n << ", channel " << ch << ", sample " << i;
    }
    EXPECT_FALSE (together.tailActive);
}
