#include "sequencer/ClockTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace ClockTesting;

namespace
{
constexpr double rate = 44100.0;
constexpr double tempo = 120.0;                 // ticks of 918.75 samples: never on a block edge
constexpr double quartersPerSample = tempo / (rate * 60.0);
constexpr int passes = 5;

struct Loop
{
    const char* name;
    double start, end;   // quarter notes
};

enum class Host
{
    splitsAtTheLoopEnd,
    playsThroughTheLoopEnd,
};

struct Note
{
    std::int64_t sample;
    int row;
};

// A groove with every resolution the rows know, humanised or not: rows on the grid of
// the loop ends, rows off it, a row with a cycle of its own and a triplet row whose
// steps lie two ticks apart, so that late and early triggers meet at the seam.
void setUpGroove (ClockRig& rig, bool humanised)
{
    auto& p = *rig.processor;
    rig.fillRow (0, 0, 2);                               // "1/16", every step
    p.sequencerResolution[1].store (1);                  // "1/8T", every other step
    for (int s = 0; s < 12; s += 2)
        rig.setStep (0, 1, s);
    p.sequencerResolution[2].store (5);                  // "1/32T"
    for (int s : { 0, 1, 5, 11, 12, 20, 23, 29, 35, 36, 40, 41, 47 })
        rig.setStep (0, 2, s, true, 0.8f);
    p.sequencerResolution[3].store (6);                  // "1/4"
    rig.setStep (0, 3, 0);
    rig.setStep (0, 3, 3);
    rig.fillRow (0, 4, 2);                               // "1/16" over five steps
    p.sequencerLength[0][4].store (5);
    rig.setStep (0, 4, 2, false);

    p.humanizeEnabled.store (humanised);
    for (int row : { 0, 1, 2, 4 })
    {
        p.humanizeTiming[(size_t) row].store (30);
        p.humanizeVelocity[(size_t) row].store (50);
    }
}

// The hits whose ticks lie inside the loop: what one pass must play.
int hitsPerPass (const ClockRig& rig, const Loop& loop)
{
    const auto& p = *rig.processor;
    const auto first = (std::int64_t) std::llround (loop.start * 24.0);
    const auto end = (std::int64_t) std::llround (loop.end * 24.0);
    int hits = 0;
    for (int row = 0; row < 12; ++row)
    {
        const int steps = Processor::sequencerResolutionSteps (p.sequencerResolution[(size_t) row].load());
        const int ticksPerStep = 96 / steps;
        const int length = p.sequencerLength[0][(size_t) row].load();
        const int rowLength = length > 0 ? std::min (length, steps) : steps;
        for (auto tick = first; tick < end; ++tick)
            if (tick % ticksPerStep == 0 && p.sequencerSteps[0][(size_t) row][(size_t) ((tick / ticksPerStep) % rowLength)].load())
                ++hits;
    }
    return hits;
}

std::vector<Note> noteOnsOf (const ClockRig& rig)
{
    std::vector<Note> notes;
    for (const auto& m : rig.noteOns())
        notes.push_back ({ m.sample, m.note - 36 });
    return notes;
}

// Plays the loop for a number of passes the way the host does, reporting its loop points.
std::vector<Note> playLoop (const Loop& loop, Host host, int blockSize, bool humanised, bool reportsLoop, int* expectedHits)
{
    ClockRig rig (rate, blockSize);
    setUpGroove (rig, humanised);
    rig.useHost();
    rig.start();
    rig.playHead.play (tempo, loop.start);
    rig.playHead.info.setIsLooping (reportsLoop);
    if (reportsLoop)
        rig.playHead.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { loop.start, loop.end });
    if (expectedHits != nullptr)
        *expectedHits = hitsPerPass (rig, loop);

    const auto loopSamples = (std::int64_t) std::llround ((loop.end - loop.start) / quartersPerSample);
    const std::int64_t total = passes * loopSamples;
    double position = loop.start;
    while (rig.samplesRun < total)
    {
        int n = (int) std::min<std::int64_t> (blockSize, total - rig.samplesRun);
        if (host == Host::splitsAtTheLoopEnd)
        {
            const auto toEnd = (std::int64_t) std::llround ((loop.end - position) / quartersPerSample);
            n = (int) std::min<std::int64_t> (n, toEnd);
        }
        rig.playHead.info.setPpqPosition (position);
        rig.run (n);
        position += n * quartersPerSample;
        if (position >= loop.end - 1.0e-9)
            position = loop.start + (position - loop.end);
    }
    return noteOnsOf (rig);
}

// The same groove played once through the loop from its start, in blocks of 64 (the
// step after the loop end is never reached, so it never sounds early).
std::vector<Note> playStraight (const Loop& loop, bool humanised)
{
    constexpr int blockSize = 64;
    ClockRig rig (rate, blockSize);
    setUpGroove (rig, humanised);
    rig.useHost();
    rig.start();
    rig.playHead.play (tempo, loop.start);
    rig.playHead.info.setIsLooping (true);
    rig.playHead.info.setLoopPoints (juce::AudioPlayHead::LoopPoints { loop.start, loop.end });
    rig.runSamples ((std::int64_t) std::llround ((loop.end - loop.start) / quartersPerSample), blockSize);
    return noteOnsOf (rig);
}

std::vector<Note> inWindow (const std::vector<Note>& notes, std::int64_t from, std::int64_t to, std::int64_t shift = 0)
{
    std::vector<Note> result;
    for (const auto& note : notes)
        if (note.sample >= from && note.sample < to)
            result.push_back ({ note.sample - shift, note.row });
    std::sort (result.begin(), result.end(), [] (const Note& a, const Note& b)
               { return a.row != b.row ? a.row < b.row : a.sample < b.sample; });
    return result;
}

// Every note of expected has a partner in actual, same row, within one sample; none is used twice.
::testing::AssertionResult eachHasAPartner (const std::vector<Note>& expected, const std::vector<Note>& actual)
{
    std::vector<bool> used (actual.size(), false);
    for (const auto& e : expected)
    {
        bool found = false;
        for (size_t i = 0; i < actual.size() && ! found; ++i)
            if (! used[i] && actual[i].row == e.row && std::llabs (actual[i].sample - e.sample) <= 1)
                found = used[i] = true;
        if (! found)
            return ::testing::AssertionFailure() << "row " << e.row << " at sample " << e.sample << " has no partner";
    }
    return ::testing::AssertionSuccess();
}
} // namespace

// Each pass of a host loop plays what one straight run through the loop plays: every
// step once, in its place, whether the host splits its block at the loop end or runs
// it on through the seam, and with humanised steps late ones crossing the seam.
TEST (HostLoop, EveryStepPlaysOncePerPassInItsPlace)
{
    const Loop loops[] { { "a bar", 4.0, 8.0 }, { "3.5 beats across a bar line", 1.0, 4.5 } };

    for (const auto& loop : loops)
        for (const bool humanised : { false, true })
            for (const auto host : { Host::splitsAtTheLoopEnd, Host::playsThroughTheLoopEnd })
                for (const int block : { 64, 441, 512, 4096 })
                {
                    SCOPED_TRACE (::testing::Message() << loop.name << (humanised ? ", humanised" : "")
                                                       << (host == Host::splitsAtTheLoopEnd ? ", split" : ", not split")
                                                       << ", blocks of " << block);
                    int hits = 0;
                    const auto notes = playLoop (loop, host, block, humanised, true, &hits);
                    const auto straight = playStraight (loop, humanised);
                    const auto length = (std::int64_t) std::llround ((loop.end - loop.start) / quartersPerSample);
                    ASSERT_GT (hits, 20);

                    // The first pass is the straight run; a late note of the last steps
                    // sounds after the seam, in the next pass's time.
                    const auto firstPass = inWindow (notes, 0, length);
                    const auto straightPass = inWindow (straight, 0, length);
                    EXPECT_EQ (firstPass.size(), straightPass.size());
                    EXPECT_TRUE (eachHasAPartner (straightPass, firstPass));

                    const auto second = inWindow (notes, length, 2 * length, length);
                    EXPECT_EQ ((int) second.size(), hits);
                    EXPECT_TRUE (eachHasAPartner (firstPass, second));
                    for (const auto& note : second)
                    {
                        if (! eachHasAPartner ({ note }, firstPass))
                        {
                            EXPECT_LT (note.sample, 2 * 919) << "only a late note from the pass before joins a pass";
                        }
                    }

                    for (int pass = 2; pass < passes; ++pass)
                    {
                        SCOPED_TRACE (pass);
                        const auto later = inWindow (notes, pass * length, (pass + 1) * length, pass * length);
                        EXPECT_EQ (later.size(), second.size());
                        EXPECT_TRUE (eachHasAPartner (second, later));
                    }
                }
}

// A host that splits its block at the loop end and reports no loop is a jump back:
// the loop start plays at sample 0 of the block after the seam, once.
TEST (HostLoop, SplittingHostWithoutLoopPointsPlaysEachStepOnce)
{
    const Loop loop { "3.5 beats", 0.0, 3.5 };
    for (const int block : { 64, 441, 4096 })
    {
        SCOPED_TRACE (block);
        int hits = 0;
        const auto notes = playLoop (loop, Host::splitsAtTheLoopEnd, block, false, false, &hits);
        const auto length = (std::int64_t) std::llround (3.5 / quartersPerSample);
        const auto first = inWindow (notes, 0, length);
        EXPECT_EQ ((int) first.size(), hits);
        for (int pass = 1; pass < passes; ++pass)
        {
            const auto later = inWindow (notes, pass * length, (pass + 1) * length, pass * length);
            EXPECT_EQ (later.size(), first.size());
            EXPECT_TRUE (eachHasAPartner (first, later));
        }
    }
}
