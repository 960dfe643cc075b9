/*
 * Judges a drum part from each row's sound name and fills one pattern with random hits that suit
 * those parts. randomizeSequencerPattern prepares the shared patternGeneration record, then has
 * generateSequencerRow write each row's steps and velocities with the odds from hitProbability.
 * Open-hat rows must come first, because they mark the ticks that closed hats then skip. The
 * record points at the caller's random source only while the pattern is being made, and
 * generateSequencerRow does nothing without it.
 */
#include "processor/PluginProcessor.h"

#include <initializer_list>

DrumRole drumRoleForName (const juce::String& name)
{
    const auto text = name.upToFirstOccurrenceOf (" - ", false, false).toLowerCase();

    juce::StringArray tokens;
    // Tokens are compared whole: "Hi-Hat (Open)" splits into "hi", "hat" and "open", with some
    // empty tokens that match nothing.
    tokens.addTokens (text, " -_/().[]\t", "");

    const auto hasToken = [&tokens] (const char* word) { return tokens.contains (word); };
    const auto hasAny = [&hasToken] (std::initializer_list<const char*> words)
    {
        for (const auto* word : words)
            if (hasToken (word))
                return true;
        return false;
    };

    // The tests run in order and the first match wins, so "Snare Rim" is a snare. "bass" needs
    // "drum" beside it, which keeps a bass sound from counting as a kick.
    if (hasAny ({ "kick", "kickdrum", "bd" }) || (hasToken ("bass") && hasToken ("drum")))
        return DrumRole::kick;
    if (hasAny ({ "snare", "sd" }))
        return DrumRole::snare;
    if (hasAny ({ "clap", "handclap", "cp" }))
        return DrumRole::clap;
    if (hasAny ({ "rim", "rimshot", "sidestick" }) || (hasToken ("side") && hasToken ("stick")))
        return DrumRole::rim;
    if (hasToken ("ride"))
        return DrumRole::ride;
    if (hasAny ({ "crash", "splash", "china" }))
        return DrumRole::crash;
    if (hasAny ({ "openhat", "oh" }))
        return DrumRole::openHat;
    if (hasAny ({ "hat", "hats", "hihat", "hihats" }))
        return hasToken ("open") ? DrumRole::openHat : DrumRole::closedHat;
    if (hasAny ({ "closedhat", "ch", "pedal" }))
        return DrumRole::closedHat;
    if (hasAny ({ "tom", "toms", "timpani" }))
        return DrumRole::tom;
    // Tested late, so that "Ride Cymbal" has already been taken as a ride.
    if (hasToken ("cymbal"))
        return DrumRole::crash;
    return DrumRole::other;
}

namespace
{
bool isBackbeatRole (DrumRole role) noexcept
{
    return role == DrumRole::snare || role == DrumRole::clap || role == DrumRole::rim;
}

struct StepPosition
{
    int tick = 0;          // from the row's start
    int beat = 0;          // 0..3
    int inBeat = 0;        // tick within the beat
    bool onBeat = false;
    bool isOffbeat = false;
    bool beforeBeat = false;   // the last step before a beat
    bool oddBeat = false;      // the second and fourth quarter
};

// The chance of a hit at one step, from 0 to 1. The primary row of a role carries the main part,
// while further rows of that role get sparse additions or nothing. Positions assume 24 ticks per
// beat, so the limits on loopTicks are note lengths: 12 is an eighth, 24 a quarter and 72 three
// quarters.
float hitProbability (DrumRole role, bool primary, const StepPosition& at, int ticksPerStep, int loopTicks, bool fourOnTheFloor) noexcept
{
    switch (role)
    {
        case DrumRole::kick:
            // A short loop comes round several times per beat: a kick on tick 0 of a 6-tick loop
            // would sound on every sixteenth.
            if (loopTicks < 12)
                return 0.0f;
            if (! primary)
                return at.oddBeat && at.isOffbeat ? 0.12f : 0.0f;
            // Order matters from here: tick 0 is certain before the weaker odds for beats are
            // looked at, and fourOnTheFloor makes the other beats certain too.
            if (at.onBeat && at.tick == 0) return 1.0f;
            if (at.onBeat && fourOnTheFloor) return 1.0f;
            if (at.onBeat && at.beat == 2) return 0.86f;
            if (at.onBeat && (at.beat == 1 || at.beat == 3)) return 0.14f;
            if (at.isOffbeat) return 0.34f;
            if (at.inBeat + ticksPerStep == 24) return 0.12f;
            return 0.0f;

        case DrumRole::snare:
        case DrumRole::clap:
        case DrumRole::rim:
            if (at.oddBeat && at.onBeat)
                return primary ? 1.0f : (at.beat == 3 ? 0.25f : 0.0f);
            if (at.beforeBeat)
                return primary ? 0.12f : 0.05f;
            return 0.0f;

        case DrumRole::closedHat:
            if (loopTicks < 6)
                return 0.0f;
            if (primary)
                return at.isOffbeat ? 0.95f : (at.onBeat ? 0.57f : 0.12f);
            return at.isOffbeat ? 0.14f : 0.03f;

        case DrumRole::openHat:
            if (primary && loopTicks >= 24 && at.isOffbeat)
                return at.oddBeat ? 0.58f : 0.21f;
            return 0.0f;

        case DrumRole::ride:
            if (primary && loopTicks >= 24)
                return at.onBeat ? 0.45f : (at.isOffbeat ? 0.18f : 0.0f);
            return 0.0f;

        case DrumRole::crash:
            return primary && loopTicks >= 72 && at.tick == 0 ? 0.35f : 0.0f;

        case DrumRole::tom:
            // Toms play only in the fourth quarter, ticks 72 to 95, as a fill. At 6 ticks per step
            // that leaves ticks 84 and 90.
            return loopTicks >= 24 && at.tick >= 72 && at.tick < 96 && (at.isOffbeat || at.beforeBeat) ? 0.21f : 0.0f;

        case DrumRole::other:
            if (loopTicks >= 12 && (at.isOffbeat || (at.oddBeat && at.beforeBeat)))
                return 0.2f;
            return 0.0f;
    }
    return 0.0f;
}
} // namespace

void KlavorinV2AudioProcessor::randomizeSequencerPattern (int pattern, juce::Random& random)
{
    if (pattern < 0 || pattern >= numPatterns)
        return;

    auto& state = patternGeneration;
    // A full reset, so that open-hat ticks and anyHit from an earlier run do not leak into this
    // one.
    state = {};
    state.pattern = pattern;
    state.random = &random;

    for (int r = 0; r < numRows; ++r)
    {
        const int sound = soundForPad (r);
        state.roles[(size_t) r] = sound >= 0 ? drumRoleForName (getSoundName (sound)) : DrumRole::other;
    }

    // The anchor is the row that carries the backbeat. A snare on any row is preferred to a clap,
    // and a clap to a rim; numRows stands for none found.
    for (auto anchorRole : { DrumRole::snare, DrumRole::clap, DrumRole::rim })
    {
        for (int r = 0; r < numRows && state.anchorRow == numRows; ++r)
            if (state.roles[(size_t) r] == anchorRole)
                state.anchorRow = r;
        if (state.anchorRow != numRows)
            break;
    }

    state.fourOnTheFloor = random.nextFloat() < 0.4f;

    // Open hats first, so that the closed hats can leave their ticks free.
    for (int r = 0; r < numRows; ++r)
        if (state.roles[(size_t) r] == DrumRole::openHat)
            generateSequencerRow (r);
    for (int r = 0; r < numRows; ++r)
        if (state.roles[(size_t) r] != DrumRole::openHat)
            generateSequencerRow (r);

    if (! state.anyHit)
    {
        // Without an anchor, numRows % numRows gives row 0, so even an unlucky draw leaves one
        // audible step.
        const auto row = (size_t) (state.anchorRow % numRows);
        sequencerSteps[(size_t) pattern][row][0].store (true);
        sequencerVelocities[(size_t) pattern][row][0].store (0.65f);
    }

    state.random = nullptr;
    markSequenceEdited (true);
}

void KlavorinV2AudioProcessor::generateSequencerRow (int row)
{
    auto& state = patternGeneration;
    if (row < 0 || row >= numRows || state.random == nullptr)
        return;

    const auto p = (size_t) state.pattern, r = (size_t) row;
    const auto role = state.roles[r];

    int primaryRow = state.anchorRow;
    // Snare, clap and rim share the anchor as their one primary row, so they do not all play the
    // full backbeat. For other roles the first row with the role is primary: of kicks on rows 0
    // and 3, only row 0.
    if (! isBackbeatRole (role))
        for (primaryRow = 0; primaryRow < row && state.roles[(size_t) primaryRow] != role; ++primaryRow) {}
    const bool primary = primaryRow == row;

    const int steps = sequencerResolutionSteps (sequencerResolution[r].load());
    const int ticksPerStep = ticksPerBar / steps;
    // From the resolution read above, so an edit in between cannot stretch the loop past the bar.
    const int rowLength = effectiveSequencerLength (sequencerLength[p][r].load(), steps);
    const int loopTicks = rowLength * ticksPerStep;

    // The grid position nearest the off-beat eighth; a quarter-note row has none.
    const int half = ticksPerStep / 2;
    // 6 ticks per step give 12, and triplet steps of 8 give 16. Steps of 24 give 24, which inBeat
    // cannot reach, so such a row has no off-beat.
    const int offbeat = (12 + half) - ((12 + half) % ticksPerStep);

    for (int i = 0; i < rowLength; ++i)
    {
        StepPosition at;
        at.tick = i * ticksPerStep;
        at.beat = at.tick / 24;
        at.inBeat = at.tick % 24;
        at.onBeat = at.inBeat == 0;
        at.isOffbeat = at.inBeat == offbeat;
        // A quarter-note row has inBeat 0 and 24 ticks per step, so without the first test each
        // beat would count as the step before one.
        at.beforeBeat = at.inBeat != 0 && at.inBeat + ticksPerStep == 24;
        at.oddBeat = (at.beat % 2) == 1;

        bool hit = false;
        float velocity = 1.0f;

        // A closed hat on a tick that an open hat holds stays off, and no random number is drawn
        // for it.
        if (! (role == DrumRole::closedHat && state.openHatTicks[(size_t) at.tick]))
        {
            const float probability = hitProbability (role, primary, at, ticksPerStep, loopTicks, state.fourOnTheFloor);
            // nextFloat gives 0 up to but not including 1, so with this strict comparison a
            // probability of 0 cannot hit and one of 1 cannot miss.
            hit = probability > state.random->nextFloat();

            if (hit)
            {
                // Backbeat hits between the beats are soft, about 0.27 to 0.41, while certain hits
                // land at about 0.85 to 0.99.
                float base = 0.0f;
                if (isBackbeatRole (role) && ! at.onBeat)
                    base = 0.27f;
                else if (probability == 1.0f)
                    base = 0.85f;
                else
                    base = at.onBeat ? 0.67f : 0.49f;
                velocity = base + 0.14f * state.random->nextFloat();
            }
        }

        // Silent steps are written too, which wipes the old pattern; steps beyond rowLength keep
        // what they held.
        sequencerSteps[p][r][(size_t) i].store (hit);
        sequencerVelocities[p][r][(size_t) i].store (juce::jlimit (0.01f, 1.0f, velocity));

        // A loop shorter than the bar repeats its open hats: tick 12 of a 48-tick loop also blocks
        // tick 60 for the closed hats.
        if (role == DrumRole::openHat && hit)
            for (int t = at.tick; t < ticksPerBar; t += loopTicks)
                state.openHatTicks[(size_t) t] = true;

        state.anyHit = state.anyHit || hit;
    }
}
