/*
 * Checks how sound names become drum roles and how the generator turns those roles into hits and
 * velocities. Names, mapping, resolutions and lengths are set first, then
 * randomizeSequencerPattern runs with a seeded juce::Random, and the result is read back from the
 * processor. Since a seed fixes the outcome, the tests walk through many seeds and check rules
 * that hold for each one, or count hits where only a likelihood is expected.
 */
#include "processor/PluginProcessor.h"
#include "sequencer/PatternGenerator.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using Processor = KlavorinV2AudioProcessor;
// Values for sequencerResolution, not step counts: 2 gives a row 16 steps and 6 gives it 4.
constexpr int sixteenth = 2, quarter = 6;

// GoogleTest builds a new fixture for each test, so each starts with a fresh processor, its
// default kit and empty patterns.
struct PatternGenerator : ::testing::Test
{
    std::unique_ptr<Processor> processor = std::make_unique<Processor>();

    // The indices are cast without a range check: patterns run from 0 to 3, rows from 0 to 11 and
    // steps from 0 to 47.
    bool hit (int pattern, int row, int step) const { return processor->sequencerSteps[(size_t) pattern][(size_t) row][(size_t) step].load(); }
    float velocity (int pattern, int row, int step) const { return processor->sequencerVelocities[(size_t) pattern][(size_t) row][(size_t) step].load(); }

    // Gives all sounds one name and thereby one role. Call it before naming single sounds, as it
    // overwrites them.
    void nameSounds (const char* name)
    {
        for (auto& sound : processor->sounds)
            sound.name = name;
    }
};
} // namespace

TEST (DrumRoles, NamesGiveTheirRoles)
{
    struct Case { const char* name; DrumRole role; };
    // Case is ignored, and blanks, tabs, brackets and signs such as "_", "." and "/" separate
    // tokens. The first matching rule wins, so "Kick Hat" is a kick. Plurals count only where a
    // rule lists them: "Toms" and "Hihats" do, "Snares" does not. "Open" needs a hat beside it,
    // while "Pedal" stands alone.
    const Case cases[] = {
        // the default kit
        { "Kick", DrumRole::kick }, { "Rim", DrumRole::rim }, { "Snare", DrumRole::snare }, { "Clap", DrumRole::clap },
        { "Snare 2", DrumRole::snare }, { "Tom Low", DrumRole::tom }, { "Hat Closed", DrumRole::closedHat },
        { "Tom Mid", DrumRole::tom }, { "Hat Pedal", DrumRole::closedHat }, { "Tom High", DrumRole::tom },
        { "Hat Open", DrumRole::openHat }, { "Crash", DrumRole::crash },
        // whole tokens only
        { "Kick 2", DrumRole::kick }, { "Kicker", DrumRole::other }, { "KICK", DrumRole::kick }, { "Snares", DrumRole::other },
        // cut at " - "
        { "Kick - Bright Snare", DrumRole::kick }, { "Dusty - Snare", DrumRole::other },
        // the rules in their order
        { "Bass Drum", DrumRole::kick }, { "bd_808", DrumRole::kick }, { "Kickdrum", DrumRole::kick },
        { "SD (tight)", DrumRole::snare }, { "Handclap", DrumRole::clap }, { "cp.wav", DrumRole::clap },
        { "Side Stick", DrumRole::rim }, { "Sidestick", DrumRole::rim }, { "Rimshot", DrumRole::rim },
        { "Ride Bell", DrumRole::ride }, { "Splash", DrumRole::crash }, { "China[1]", DrumRole::crash },
        { "OH", DrumRole::openHat }, { "OpenHat", DrumRole::openHat }, { "Open Hi-Hat", DrumRole::openHat },
        { "Hi-Hat", DrumRole::closedHat }, { "Hihats", DrumRole::closedHat }, { "CH", DrumRole::closedHat },
        { "Closedhat", DrumRole::closedHat }, { "Pedal", DrumRole::closedHat }, { "Toms/Floor", DrumRole::tom },
        { "Timpani A2", DrumRole::tom }, { "Cymbal\tSwell", DrumRole::crash }, { "Snare Ride", DrumRole::snare },
        { "Kick Hat", DrumRole::kick }, { "Open", DrumRole::other },
        // nothing to go by
        { "", DrumRole::other }, { " - ", DrumRole::other }, { "-_/()", DrumRole::other }, { "Cowbell", DrumRole::other },
    };
    for (const auto& c : cases)
        EXPECT_EQ (drumRoleForName (c.name), c.role) << '"' << c.name << '"';
}

TEST_F (PatternGenerator, DefaultKitGetsItsAnchorHits)
{
    for (int seed = 1; seed <= 200; ++seed)
    {
        // A new generator per seed keeps the runs independent, so a failing seed from the trace
        // can be replayed by itself.
        juce::Random random (seed);
        processor->randomizeSequencerPattern (1, random);
        SCOPED_TRACE (seed);

        // The primary kick always opens the bar.
        ASSERT_TRUE (hit (1, 0, 0));
        EXPECT_GE (velocity (1, 0, 0), 0.85f);
        EXPECT_LE (velocity (1, 0, 0), 0.99f);

        // Row 2 is the first snare: the backbeat on beats 2 and 4.
        for (int step : { 4, 12 })
        {
            // A "1/16" row has four steps to the beat, so beat 2 is step 4 and beat 4 is step 12.
            ASSERT_TRUE (hit (1, 2, step));
            EXPECT_GE (velocity (1, 2, step), 0.85f);
            EXPECT_LE (velocity (1, 2, step), 0.99f);
        }
        // "Snare 2" is not primary: never on beat 2.
        EXPECT_FALSE (hit (1, 4, 4));
        // Rim and clap follow the snare's anchor, so they are not primary either.
        EXPECT_FALSE (hit (1, 1, 4));
        EXPECT_FALSE (hit (1, 3, 4));

        // A closed hat never hits where the open hat did.
        for (int step = 0; step < 16; ++step)
        {
            if (hit (1, 10, step))
            {
                // Rows 6 and 8 are "Hat Closed" and "Hat Pedal", and both have the closed hat
                // role. The open hat in row 10 must therefore be settled before either of them,
                // although its row comes later.
                for (int closed : { 6, 8 })
                    EXPECT_FALSE (hit (1, closed, step));
            }
        }

        // The crash can only hit step 0.
        for (int step = 1; step < 16; ++step)
            EXPECT_FALSE (hit (1, 11, step));

        // Misses have velocity 1, hits at least the lowest base velocity.
        for (int r = 0; r < 12; ++r)
            for (int step = 0; step < 16; ++step)
            {
                // The velocity of a miss is checked too, because the generator writes each step of
                // the loop and leaves no old value behind a step that is off.
                if (hit (1, r, step))
                    EXPECT_GE (velocity (1, r, step), 0.27f);
                else
                    EXPECT_EQ (velocity (1, r, step), 1.0f);
            }
    }
}

TEST_F (PatternGenerator, SameSeedGivesTheSameGroove)
{
    // Two generators with one seed feed two separate processors, so a result that depended on
    // anything but the seed and the kit would differ.
    juce::Random first (1234), second (1234);
    processor->randomizeSequencerPattern (0, first);
    auto other = std::make_unique<Processor>();
    other->randomizeSequencerPattern (0, second);

    int hits = 0;
    for (int r = 0; r < 12; ++r)
        for (int s = 0; s < 48; ++s)
        {
            EXPECT_EQ (hit (0, r, s), other->sequencerSteps[0][(size_t) r][(size_t) s].load());
            EXPECT_EQ (velocity (0, r, s), other->sequencerVelocities[0][(size_t) r][(size_t) s].load());
            hits += hit (0, r, s) ? 1 : 0;
        }
    // Guards against two empty patterns passing as equal.
    EXPECT_GT (hits, 8);
    // Equal next values show that both runs drew equally often from their generators.
    EXPECT_EQ (first.nextInt(), second.nextInt());
}

TEST_F (PatternGenerator, KitWithoutAnyChanceOfAHitGetsOneOnRowZero)
{
    nameSounds ("Kicker");   // "other": on "1/4" it has no off-beat and no step before a beat
    for (auto& resolution : processor->sequencerResolution)
        resolution.store (quarter);

    // The seed has no influence on the outcome here: no step has a chance of a hit, so the fixed
    // fallback at velocity 0.65 decides.
    juce::Random random (7);
    processor->randomizeSequencerPattern (3, random);

    EXPECT_TRUE (hit (3, 0, 0));
    EXPECT_FLOAT_EQ (velocity (3, 0, 0), 0.65f);
    // The comparison demands the fallback hit and at the same time forbids any other: only row 0,
    // step 0 may be true.
    for (int r = 0; r < 12; ++r)
        for (int s = 0; s < 4; ++s)
            EXPECT_EQ (hit (3, r, s), r == 0 && s == 0);
}

TEST_F (PatternGenerator, QuarterClosedHatHitsOnlyOnTheBeats)
{
    nameSounds ("Cowbell");
    // Row 5 is the only hat, so no open hat can take steps away from it and distort the count.
    processor->sounds[5].name = "Hat";
    processor->sequencerResolution[5].store (quarter);

    int hits = 0;
    for (int seed = 0; seed < 100; ++seed)
    {
        juce::Random random (seed);
        processor->randomizeSequencerPattern (0, random);
        for (int s = 0; s < 4; ++s)
            if (hit (0, 5, s))
            {
                ++hits;
                EXPECT_GE (velocity (0, 5, s), 0.67f);
                // The small allowance covers float rounding at the upper end.
                EXPECT_LE (velocity (0, 5, s), 0.81f + 1.0e-6f);
            }
    }
    // 100 seeds with 4 steps give 400 chances. Independent draws at 0.57 would scatter by about
    // 0.025, so 0.08 is roughly three times that.
    EXPECT_NEAR (hits / 400.0, 0.57, 0.08);
}

TEST_F (PatternGenerator, ShortCrashNeverHitsAndAFullOneSometimesDoes)
{
    nameSounds ("Cowbell");
    processor->sounds[0].name = "Crash";
    processor->sounds[1].name = "Crash";   // not primary: never
    processor->sequencerLength[0][0].store (11);   // 66 ticks: shorter than 72

    int fullCrashHits = 0;
    for (int seed = 0; seed < 200; ++seed)
    {
        juce::Random random (seed);
        // Even seeds use 11 steps (66 ticks) and odd seeds all 16 (96 ticks), which makes 100 runs
        // of each kind.
        processor->sequencerLength[0][0].store (seed % 2 == 0 ? 11 : 16);
        processor->randomizeSequencerPattern (0, random);
        for (int s = 0; s < 16; ++s)
        {
            EXPECT_FALSE (hit (0, 1, s));
            // With the short row no step may hit; with the full row step 0 is exempt, as the crash
            // may fall there.
            if (seed % 2 == 0 || s > 0)
            {
                EXPECT_FALSE (hit (0, 0, s)) << seed << " " << s;
            }
        }
        // The && binds tighter than the ?:, so this adds 1 only for an odd seed whose step 0 is
        // hit. The limits below apply to those 100 runs.
        fullCrashHits += seed % 2 == 1 && hit (0, 0, 0) ? 1 : 0;
    }
    EXPECT_GT (fullCrashHits, 15);
    EXPECT_LT (fullCrashHits, 55);
}

TEST_F (PatternGenerator, LeavesEverythingButTheLoopedHitsAndVelocities)
{
    // With a length of 8 the generator may write steps 0 to 7 of this row, so step 10 has to keep
    // its hit and its velocity.
    processor->sequencerLength[2][0].store (8);
    processor->sequencerSteps[2][0][10].store (true);
    processor->sequencerVelocities[2][0][10].store (0.3f);
    processor->sequencerSteps[2][6][20].store (true);   // beyond a "1/16" row's 16 steps
    processor->sequencerLockMaskLow[2][0][0].store (5);
    processor->sequencerSteps[1][0][3].store (true);    // another pattern
    processor->humanizeTiming[4].store (12);
    // Cleared after the setup and before the call, so that the flag found set at the end comes
    // from the generator.
    processor->presetManager.sequenceDirty.store (false);

    juce::Random random (99);
    processor->randomizeSequencerPattern (2, random);

    EXPECT_TRUE (hit (2, 0, 10));
    EXPECT_FLOAT_EQ (velocity (2, 0, 10), 0.3f);
    EXPECT_TRUE (hit (2, 6, 20));
    EXPECT_EQ (processor->sequencerLockMaskLow[2][0][0].load(), 5u);
    EXPECT_TRUE (hit (1, 0, 3));
    EXPECT_EQ (processor->sequencerLength[2][0].load(), 8);
    EXPECT_EQ (processor->sequencerResolution[0].load(), sixteenth);
    EXPECT_EQ (processor->humanizeTiming[4].load(), 12);
    EXPECT_TRUE (processor->presetManager.sequenceDirty.load());
}

TEST_F (PatternGenerator, PatternOutsideTheFourChangesNothing)
{
    processor->presetManager.sequenceDirty.store (false);
    // The twin generator is never handed over. If the next values of both agree afterwards, the
    // rejected calls drew nothing.
    juce::Random random (5), untouched (5);
    for (int pattern : { -1, 4 })
        processor->randomizeSequencerPattern (pattern, random);
    EXPECT_FALSE (processor->presetManager.sequenceDirty.load());
    EXPECT_EQ (random.nextInt(), untouched.nextInt());
    // A fresh processor holds no hits, so a single one in any pattern would reveal a write.
    for (int p = 0; p < 4; ++p)
        for (int r = 0; r < 12; ++r)
            for (int s = 0; s < 48; ++s)
                ASSERT_FALSE (hit (p, r, s));
}

TEST_F (PatternGenerator, UnmappedRowsAreOther)
{
    // With all sounds called "Kick", a row that wrongly took its role from some sound would show
    // up as a kick with a hit on step 0.
    nameSounds ("Kick");
    for (int r = 0; r < 12; ++r)
        processor->midiMapping[(size_t) r].store (r == 0 ? 0 : 40);   // only row 0 names a sound

    for (int seed = 0; seed < 50; ++seed)
    {
        juce::Random random (seed);
        processor->randomizeSequencerPattern (0, random);
        EXPECT_TRUE (hit (0, 0, 0));
        // "other" rows hit only off-beats and steps before odd beats.
        for (int r = 1; r < 12; ++r)
            for (int s = 0; s < 16; ++s)
            {
                if (hit (0, r, s))
                {
                    // The off-beats are steps 2, 6, 10 and 14. Step 7 comes before beat 3 at step
                    // 8, and step 15 before beat 1 of the next round.
                    EXPECT_TRUE (s % 4 == 2 || s == 7 || s == 15) << r << " " << s;
                }
            }
    }
}
