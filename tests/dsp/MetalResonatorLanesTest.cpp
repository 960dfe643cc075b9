/*
 * Checks that resonators advanced side by side give the same bits as each one run alone through
 * processBlock. Two sets are built from equal settings and fed the same input: one goes through
 * the split stages, the other through the single call. The split stages must run in order: shared
 * delays, beginDispersion, shared recursions, endDispersion, beginCombs, shared bank finish. Jobs
 * hold raw pointers into arrays made anew for each block, so those arrays get their full size
 * before a job is made and outlive the last shared stage. Both sets carry their state from block
 * to block, and outputs and state are compared after each one.
 */
#include <gtest/gtest.h>

#include "dsp/MetalResonator.h"
#include "tests/support/SameBits.h"

#include <JuceHeader.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using DSP::MetalResonator;
constexpr int chunk = MetalResonator::blockChunk;

// Settings that take each way through the parts of a block: banks all audible, some
// silent, a shifted bank (finished inside beginCombs); the dispersion off, in passes
// with and without its phase distortion, and in order (a loop shorter than a chunk).
struct BankCase
{
    std::array<float, 3> levels;
    // In seconds: at 48 kHz, 0.02 is a nominal 960 samples and 0.0005 only 24, which is the row
    // whose loop is shorter than a chunk.
    float dispersionDelay; // 0: bypassed
    float phaseDistortion;
    float shift;
    float mix;
};

// The rows fill BankCase by position, so a new field must go last or every row needs changing. The
// fifth row holds the one shifted bank, and the sixth silences all three banks while its
// dispersion still runs.
const BankCase cases[] {
    { { 1.0f, 0.8f, 0.6f }, 0.0f, 0.0f, 0.0f, 1.0f },
    { { 0.0f, 0.7f, 0.0f }, 0.02f, 0.6f, 0.0f, 0.6f },
    { { 0.5f, 0.0f, 0.9f }, 0.0f, 0.0f, 0.0f, 0.3f },
    { { 0.9f, 0.9f, 0.9f }, 0.013f, 0.0f, 0.0f, 1.0f },
    { { 0.6f, 0.5f, 0.4f }, 0.0005f, 0.3f, 250.0f, 0.8f },
    { { 0.0f, 0.0f, 0.0f }, 0.017f, 0.9f, 0.0f, 0.5f },
    { { 0.7f, 0.6f, 0.5f }, 0.011f, 0.2f, 0.0f, 0.9f },
};

std::unique_ptr<MetalResonator> makeResonator (const BankCase& setting, int index)
{
    auto r = std::make_unique<MetalResonator>();
    r->prepare (48000.0);
    // The settings are changed in a copy and handed over in one go, so that applyControls sees the
    // difference from those it already holds and derives the delays and gains from them.
    auto controls = r->controls;
    controls.metalCombBypass = false;
    controls.metalDispBypass = setting.dispersionDelay <= 0.0f;
    controls.metalDispDelay = setting.dispersionDelay;
    controls.metalPhaseDistortion = setting.phaseDistortion;
    // Fast enough that the vibratos come round to new points within the test; one in
    // four without a vibrato.
    controls.metalVibratoDepth = index % 4 == 3 ? 0.0f : 0.3f + 0.03f * (float) index;
    // At 35 Hz a vibrato cycle lasts 48000 / 35, about 1371 samples. The speed differs with the
    // index, so neighbouring lanes reach their new points in different samples.
    controls.metalVibratoSpeed = 35.0f + (float) index;
    controls.metalCombMix = setting.mix;
    controls.metalFeedbackDb = -1.0f;
    for (size_t b = 0; b < 3; ++b)
    {
        controls.metalBankLevel[b] = setting.levels[b];
        controls.metalBankHighpassCutoff[b] = 80.0f + 900.0f * (float) b + 50.0f * (float) index;
    }
    controls.metalBankShift[0] = setting.shift;
    for (size_t k = 0; k < 12; ++k)
    {
        // Comb 0 of resonator 0 is tuned to 300 Hz, a delay of 160 samples; comb 11 of resonator
        // 18 to 2404 Hz, about 20 samples. The 13 Hz step keeps resonators that share a row of
        // cases from being identical, so lanes mixed up with each other would show.
        controls.metalCombFrequency[k] = 300.0f + 170.0f * (float) k + 13.0f * (float) index;
        controls.metalCombFeedbackTrim[k] = 0.97f;
    }
    r->applyControls (controls);
    return r;
}

bool same (float a, float b) { return TestSupport::sameBits (a, b); }
} // namespace

// Any number of resonators taken through their dispersions and banks together, over
// chunks of every length, each bit for bit as its own processBlock: outputs, bank
// signals and the states carried on.
TEST (MetalResonatorLanes, RunningTogetherMatchesEachResonatorAlone)
{
    // As in most kits, every resonator with the same banks sounding: each bank audible
    // in all lanes of a register or in none.
    const BankCase alike { { 0.7f, 0.35f, 0.0f }, 0.0f, 0.0f, 0.0f, 0.9f };

    // Up to three registers of eight lanes.
    for (const bool allAlike : { false, true })
    for (const int count : { 1, 2, 3, 4, 5, 6, 7, 9, 12, 19 })
    {
        std::vector<std::unique_ptr<MetalResonator>> together, alone;
        for (int k = 0; k < count; ++k)
        {
            // With mixed settings, neighbouring lanes take different ways through a block; past
            // seven resonators the rows repeat. A count of 19 makes two full registers and three
            // lanes over, and 9 leaves a single lane over.
            const auto& setting = allAlike ? alike : cases[(size_t) k % std::size (cases)];
            together.push_back (makeResonator (setting, k));
            alone.push_back (makeResonator (setting, k));
        }

        juce::Random random (77);
        for (int block = 0; block < 40; ++block)
        {
            // Every fifth block is short: block 4 has 5 samples, block 9 has 10, and so on up to
            // 40 in block 39. State must carry over correctly from a block that is not a whole
            // chunk.
            const int length = block % 5 == 4 ? 1 + block % chunk : chunk;
            std::vector<std::array<float, chunk>> input ((size_t) count);
            // Noise for three blocks, then silence, so the remaining 37 blocks compare only what
            // the loops and lines still hold. Each resonator gets noise of its own.
            for (auto& in : input)
                for (auto& v : in)
                    v = block < 3 ? 2.0f * random.nextFloat() - 1.0f : 0.0f;

            std::vector<std::array<float, chunk>> x ((size_t) count), outTogether ((size_t) count), outAlone ((size_t) count);
            std::vector<std::array<std::array<float, chunk>, 3>> banksTogether ((size_t) count), banksAlone ((size_t) count);
            std::vector<std::array<float, chunk>> signal ((size_t) count);
            std::vector<std::array<float, chunk + 1>> looped ((size_t) count);
            std::vector<std::array<float, chunk>> delays ((size_t) count);
            std::vector<MetalResonator::DelayJob> delayJobs;
            // Maps a resonator to its place in delayJobs, which holds only those whose dispersion
            // runs; -1 means it has no job.
            std::vector<int> delayJobOf ((size_t) count, -1);
            for (int k = 0; k < count; ++k)
                if (together[(size_t) k]->runsDispersion())
                {
                    delayJobOf[(size_t) k] = (int) delayJobs.size();
                    delayJobs.push_back ({ together[(size_t) k].get(), delays[(size_t) k].data(), 0.0f });
                }
            // Must come before beginDispersion, which is handed the finished jobs. The list can be
            // empty, as when all resonators bypass the dispersion, and the call is then made with
            // a count of 0.
            MetalResonator::dispersionDelaysTogether (delayJobs.data(), (int) delayJobs.size(), length);

            std::vector<MetalResonator::DispersionJob> dispersionJobs;
            std::vector<bool> pending ((size_t) count);
            for (int k = 0; k < count; ++k)
            {
                auto& resonator = *together[(size_t) k];
                const int d = delayJobOf[(size_t) k];
                // Resonators without a delay job take the overload that has no job argument. A
                // true result means the recursion is still to be run and endDispersion must
                // follow; on false, x is already what the combs take.
                pending[(size_t) k] = d >= 0 ? resonator.beginDispersion (input[(size_t) k].data(), x[(size_t) k].data(),
                                                                          signal[(size_t) k].data(), length, delayJobs[(size_t) d])
                                             : resonator.beginDispersion (input[(size_t) k].data(), x[(size_t) k].data(),
                                                                          signal[(size_t) k].data(), length);
                if (pending[(size_t) k])
                    dispersionJobs.push_back ({ &resonator, signal[(size_t) k].data(), looped[(size_t) k].data() });
            }
            MetalResonator::dispersionRecursionsTogether (dispersionJobs.data(), (int) dispersionJobs.size(), length);

            std::vector<MetalResonator::BankJob> jobs;
            for (int k = 0; k < count; ++k)
            {
                auto& resonator = *together[(size_t) k];
                if (pending[(size_t) k])
                    resonator.endDispersion (input[(size_t) k].data(), looped[(size_t) k].data(), x[(size_t) k].data(), length);
                auto* banks = reinterpret_cast<float (*)[chunk]> (banksTogether[(size_t) k].data());
                // A false result means the output and bank signals are already complete, as with a
                // shifted bank, so no job is added for finishBanksTogether.
                if (resonator.beginCombs (x[(size_t) k].data(), outTogether[(size_t) k].data(), banks, length))
                    jobs.push_back ({ &resonator, x[(size_t) k].data(), outTogether[(size_t) k].data(), banks });

                // The reference runs on its own object and writes to its own arrays, so its place
                // between the shared stages does not affect them.
                alone[(size_t) k]->processBlock (input[(size_t) k].data(), outAlone[(size_t) k].data(),
                                                 reinterpret_cast<float (*)[chunk]> (banksAlone[(size_t) k].data()), length);
            }
            MetalResonator::finishBanksTogether (jobs.data(), (int) jobs.size(), length);

            for (int k = 0; k < count; ++k)
            {
                const auto& a = *together[(size_t) k];
                const auto& b = *alone[(size_t) k];
                for (int i = 0; i < length; ++i)
                {
                    // A differing sample stops the test at once, because the samples after it
                    // would differ as well.
                    ASSERT_TRUE (same (outTogether[(size_t) k][(size_t) i], outAlone[(size_t) k][(size_t) i]))
                        << (allAlike ? "alike, " : "") << count << " resonators, resonator " << k << ", block " << block << ", sample " << i;
                    for (size_t bank = 0; bank < 3; ++bank)
                        ASSERT_TRUE (same (banksTogether[(size_t) k][bank][(size_t) i], banksAlone[(size_t) k][bank][(size_t) i]))
                            << count << " resonators, resonator " << k << ", bank " << bank << ", sample " << i;
                }
                for (size_t bank = 0; bank < 3; ++bank)
                {
                    // State is compared as well as sound: a wrong value here might be heard only
                    // blocks later, or not at all within the test. These checks do not stop the
                    // test, so one run lists each state that differs.
                    EXPECT_TRUE (same (a.bankHighpass[bank].previousInput, b.bankHighpass[bank].previousInput));
                    EXPECT_TRUE (same (a.bankHighpass[bank].previousOutput, b.bankHighpass[bank].previousOutput));
                    EXPECT_TRUE (same (a.bankOutput[bank], b.bankOutput[bank]));
                }
                EXPECT_TRUE (same (a.dcInput, b.dcInput));
                EXPECT_TRUE (same (a.dcOutput, b.dcOutput));
                EXPECT_TRUE (same (a.previousOutput, b.previousOutput));
                EXPECT_EQ (a.phaseWrite, b.phaseWrite);
                EXPECT_TRUE (same (a.vibratoPhase, b.vibratoPhase));
                EXPECT_EQ (a.vibratoSeed, b.vibratoSeed);
                EXPECT_TRUE (same (a.combDcOutput, b.combDcOutput));
                EXPECT_TRUE (same (a.combSumPrevious, b.combSumPrevious));
            }
        }
    }
}
