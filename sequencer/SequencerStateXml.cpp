// The "Sequencer" element of the plug-in state and of sequence and setup presets.
#include "processor/PluginProcessor.h"
#include "sequencer/StateIdentifiers.h"
#include "sequencer/StateValues.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using namespace StateIds;

// The writer and the reader below share these names, and they are the saved format itself: a
// changed spelling makes earlier states read as if the value were absent.
const juce::Identifier patternType ("Pattern");
const juce::Identifier rowType ("Row");
const juce::Identifier locksType ("Locks");
const juce::Identifier lockType ("Lock");
const juce::Identifier laneType ("AutomationLane");
const juce::Identifier pointType ("Point");

const juce::Identifier bpmProperty ("bpm");
const juce::Identifier automationEnabledProperty ("automationEnabled");
const juce::Identifier humanizeEnabledProperty ("humanizeEnabled");
const juce::Identifier mutesProperty ("mutes");
const juce::Identifier solosProperty ("solos");
const juce::Identifier songModeProperty ("songMode");
const juce::Identifier songChainProperty ("songChain");
const juce::Identifier stepsProperty ("steps");
const juce::Identifier velocitiesProperty ("velocities");
const juce::Identifier resolutionProperty ("resolution");
const juce::Identifier lengthProperty ("length");
const juce::Identifier humanizeVelocityProperty ("humanizeVelocity");
const juce::Identifier humanizeTimingProperty ("humanizeTiming");
const juce::Identifier stepProperty ("step");
const juce::Identifier parameterProperty ("parameter");
const juce::Identifier relativeProperty ("relative");
const juce::Identifier soundProperty ("sound");
const juce::Identifier enabledProperty ("enabled");
const juce::Identifier barsProperty ("bars");
const juce::Identifier phaseProperty ("phase");
const juce::Identifier loopProperty ("loop");
const juce::Identifier interpolationProperty ("interpolation");
const juce::Identifier positionProperty ("position");

using Processor = KlavorinV2AudioProcessor;

// Three decimals, halves away from zero. The product of a float and 1000 is exact in a
// double, so the rounding sees the stored value itself.
juce::String formatVelocity (float velocity)
{
    // llround has no defined result for NaN or infinity, so such a velocity is written as "1.000".
    if (! std::isfinite (velocity))
        velocity = 1.0f;

    // For example 0.8f gives 800 and is written "0.800", while 0.0625f gives 62.5, rounds to 63
    // and is written "0.063".
    const auto thousandths = std::llround (static_cast<double> (velocity) * 1000.0);
    // The sign is taken off before the split into whole part and remainder: -0.25 has the whole
    // part 0, which could not carry the minus, and its remainder would come out negative.
    const auto magnitude = std::llabs (thousandths);
    juce::String text (thousandths < 0 ? "-" : "");
    // Without the padding 1.005 would be written as "1.5".
    text << juce::String (magnitude / 1000) << "." << juce::String (magnitude % 1000).paddedLeft ('0', 3);
    return text;
}

// Every comma ends a token: "1,2," holds three tokens, the last one empty; "" holds none.
// Only the first maximumTokens are taken, in one pass: a hostile list of any length costs
// no more than reading it once.
juce::StringArray splitTokens (const juce::String& text, int maximumTokens)
{
    juce::StringArray tokens;
    if (text.isEmpty())
        return tokens;

    auto start = text.getCharPointer();
    for (auto p = start;; ++p)
    {
        const auto c = *p;
        if (c != ',' && c != 0)
            continue;

        // The token is added before the end is tested, so the text after the last comma counts
        // too, even when it is empty. The 48 velocities the writer ends with a comma each fill the
        // limit of 48, and the scan stops before that empty tail.
        tokens.add (juce::String (start, p));
        if (c == 0 || tokens.size() >= maximumTokens)
            return tokens;
        start = p + 1;
    }
}

// Callers pass only the characters they read: length and indexing walk the text from its start.
bool isFlagSet (const juce::String& text, int position)
{
    // A position past the end reads as off, so a short or missing list leaves the remaining flags
    // clear.
    return position < text.length() && text[position] == '1';
}

// The first child whose "index" is this number; text matches only its exact decimal form.
juce::ValueTree findIndexed (const juce::ValueTree& parent, int index)
{
    const juce::var wanted (index);
    for (const auto& child : parent)
    {
        const auto& value = child.getProperty (indexProperty);
        // The child's type is not tested, so the index alone decides. Automation lanes sit beside
        // the patterns and are written without an index, which makes this search pass over them.
        if (! value.isVoid() && value == wanted)
            return child;
    }
    // An invalid tree has no children and its properties read as void, so callers can go on
    // searching and reading in it and end up with their default values.
    return {};
}

// The resolved target index is left out: it is a position in a table of the program, and readLane
// marks it unresolved so that it is found again from the parameter id.
juce::ValueTree writeLane (const DSP::AutomationLane& lane)
{
    juce::ValueTree element (laneType);
    // A var holds no unsigned 64-bit integer, hence the signed cast. An id beyond the signed range
    // would turn negative and be read back as 0.
    element.setProperty (idProperty, static_cast<juce::int64> (lane.id), nullptr);
    element.setProperty (soundProperty, lane.sound, nullptr);
    element.setProperty (parameterProperty, juce::String (lane.parameter), nullptr);
    element.setProperty (enabledProperty, lane.enabled, nullptr);
    element.setProperty (barsProperty, lane.bars, nullptr);
    element.setProperty (phaseProperty, lane.phase, nullptr);
    // Loop mode and interpolation are saved as enumerator numbers, so the order of those
    // enumerators is part of the format.
    element.setProperty (loopProperty, static_cast<int> (lane.loop), nullptr);
    element.setProperty (interpolationProperty, static_cast<int> (lane.interpolation), nullptr);

    for (const auto& point : lane.points)
    {
        juce::ValueTree p (pointType);
        p.setProperty (positionProperty, point.position, nullptr);
        p.setProperty (valueProperty, static_cast<double> (point.value), nullptr);
        element.appendChild (p, nullptr);
    }

    return element;
}

// Damaged fields fall back to defaults and do not reject the lane; resolving the target and
// cleaning up are left to setAutomationLanes.
DSP::AutomationLane readLane (const juce::ValueTree& element)
{
    using namespace StateValues;

    DSP::AutomationLane lane;
    const auto id = readInt64 (element[idProperty], 0);
    // Ids count from 1, where nextAutomationLaneId starts, so zero and negative numbers become 0,
    // meaning no id.
    lane.id = id >= 1 ? static_cast<std::uint64_t> (id) : 0;
    lane.sound = readInt (element[soundProperty], 0);
    lane.parameter = readText (element[parameterProperty]).toStdString();
    lane.targetIndex = -1;
    lane.enabled = readBool (element[enabledProperty], true);
    // An empty result still needs a value here, because a lane must have a length and a phase. The
    // points below treat an empty result differently: the point is dropped.
    lane.bars = readFinite (element[barsProperty], 1.0).value_or (1.0);
    lane.phase = readFinite (element[phaseProperty], 0.0).value_or (0.0);
    // The number is clamped before the cast, so the enum cannot receive a value outside 0..3 from
    // a file.
    lane.loop = static_cast<DSP::AutomationLane::LoopMode> (readIntClamped (element[loopProperty], 0, 0, 3));
    lane.interpolation = readInt (element[interpolationProperty], 0) > 0 ? DSP::AutomationLane::Interpolation::hold
                                                                         : DSP::AutomationLane::Interpolation::linear;

    for (const auto& child : element)
    {
        if (! child.hasType (pointType))
            continue;

        const auto position = readFinite (child[positionProperty], 0.0);
        const auto value = readFinite (child[valueProperty], 0.5);
        // Being finite as a double is not enough: 1e300 is finite but lies beyond the range of a
        // float, so the value has to pass a second check.
        const auto narrowed = value.has_value() ? narrowToFloat (*value) : std::nullopt;

        // A point needs both of its numbers; a bad one is left out by itself and the rest of the
        // lane is kept.
        if (position.has_value() && narrowed.has_value())
            lane.points.push_back ({ *position, *narrowed });
    }

    return lane;
}
} // namespace

//==============================================================================
void KlavorinV2AudioProcessor::saveSequencerToState (juce::ValueTree& state) const
{
    if (! state.isValid())
        return;

    // The old element has to go first: applySequencerState takes the first child of this name, so
    // an element left in place would win over the new one appended at the end.
    const auto previous = state.getChildWithName (sequencerType);
    if (previous.isValid())
        state.removeChild (previous, nullptr);

    juce::ValueTree sequencer (sequencerType);
    // Each atomic is loaded by itself, so an edit made during the save may be caught in part; the
    // element is not one consistent snapshot of the sequencer.
    sequencer.setProperty (bpmProperty, static_cast<double> (bpm.load()), nullptr);
    sequencer.setProperty (automationEnabledProperty, automationEnabled.load(), nullptr);
    sequencer.setProperty (humanizeEnabledProperty, humanizeEnabled.load(), nullptr);

    for (int p = 0; p < numPatterns; ++p)
    {
        const auto pi = static_cast<size_t> (p);
        juce::ValueTree pattern (patternType);
        pattern.setProperty (indexProperty, p, nullptr);

        for (int r = 0; r < numRows; ++r)
        {
            const auto ri = static_cast<size_t> (r);
            juce::String steps, velocities;
            steps.preallocateBytes (numSteps + 1);
            // A velocity from 0 to 1 takes six characters with its comma, as in "0.800,", so a row
            // needs 48 * 6 + 1 = 289 bytes. This is only a reservation, and longer text still
            // fits.
            velocities.preallocateBytes (numSteps * 6 + 1);

            for (size_t s = 0; s < static_cast<size_t> (numSteps); ++s)
            {
                steps << (sequencerSteps[pi][ri][s].load() ? "1" : "0");
                velocities << formatVelocity (sequencerVelocities[pi][ri][s].load()) << ",";
            }

            juce::ValueTree row (rowType);
            row.setProperty (indexProperty, r, nullptr);
            row.setProperty (stepsProperty, steps, nullptr);
            row.setProperty (velocitiesProperty, velocities, nullptr);
            // The resolution belongs to the row in all patterns, unlike the length beside it. It
            // is repeated in each pattern, but the reader takes it from pattern 0.
            row.setProperty (resolutionProperty, sequencerResolution[ri].load(), nullptr);
            row.setProperty (lengthProperty, sequencerLength[pi][ri].load(), nullptr);

            // The humanise amounts are also shared by all patterns and are written once, in
            // pattern 0. A zero is left out because the reader takes a missing amount as 0.
            if (p == 0)
            {
                if (const int amount = humanizeVelocity[ri].load(); amount != 0)
                    row.setProperty (humanizeVelocityProperty, amount, nullptr);
                if (const int amount = humanizeTiming[ri].load(); amount != 0)
                    row.setProperty (humanizeTimingProperty, amount, nullptr);
            }

            for (int s = 0; s < numSteps; ++s)
            {
                // One snapshot per step supplies masks and values for the whole loop below, so the
                // kind and the value of a lock come from the same read.
                const auto snapshot = getSequencerLockSnapshot (p, r, s);
                juce::ValueTree locks;

                for (int k = 0; k < numLockParameters; ++k)
                {
                    // The mask decides, not the value: removing a lock leaves its old value in the
                    // store.
                    if (! snapshot.isLocked (k))
                        continue;

                    // The element is created at the first lock found, so a step without locks adds
                    // nothing to the file.
                    if (! locks.isValid())
                    {
                        locks = juce::ValueTree (locksType);
                        locks.setProperty (stepProperty, s, nullptr);
                    }

                    juce::ValueTree lock (lockType);
                    // The lock is saved by its row number in the lock list, not by its id.
                    // Inserting or reordering rows there would attach saved locks to other
                    // parameters; new rows belong at the end.
                    lock.setProperty (parameterProperty, k, nullptr);
                    lock.setProperty (valueProperty, static_cast<double> (snapshot.values[static_cast<size_t> (k)]), nullptr);
                    if (snapshot.isRelative (k))
                        lock.setProperty (relativeProperty, true, nullptr);
                    locks.appendChild (lock, nullptr);
                }

                if (locks.isValid())
                    row.appendChild (locks, nullptr);
            }

            pattern.appendChild (row, nullptr);
        }

        sequencer.appendChild (pattern, nullptr);
    }

    juce::String mutes, solos, chain;
    for (size_t r = 0; r < static_cast<size_t> (numRows); ++r)
    {
        mutes << (sequencerMutes[r].load() ? "1" : "0");
        solos << (sequencerSolos[r].load() ? "1" : "0");
    }
    for (const auto& slot : songChain)
        chain << juce::String (slot.load()) << ",";

    sequencer.setProperty (mutesProperty, mutes, nullptr);
    sequencer.setProperty (solosProperty, solos, nullptr);
    sequencer.setProperty (songModeProperty, songMode.load(), nullptr);
    sequencer.setProperty (songChainProperty, chain, nullptr);

    // Lanes become direct children of the sequencer element, next to the patterns, and the reader
    // tells them apart by type.
    for (const auto& lane : automationStore.copyCurrentLanes())
        sequencer.appendChild (writeLane (lane), nullptr);

    state.appendChild (sequencer, nullptr);
}

//==============================================================================
void KlavorinV2AudioProcessor::applySequencerState (const juce::ValueTree& state)
{
    using namespace StateValues;

    // A length of 0 makes a row loop over its full step count. The reset comes before the element
    // is looked for, so a state without it, or without some of the patterns, does not keep old
    // loop lengths.
    for (auto& pattern : sequencerLength)
        for (auto& length : pattern)
            length.store (0);

    const auto sequencer = state.getChildWithName (sequencerType);

    // These flags and the humanise amounts are read before the validity test on purpose: with no
    // element they take their defaults, both flags on and all amounts 0.
    automationEnabled.store (readBool (sequencer[automationEnabledProperty], true));
    humanizeEnabled.store (readBool (sequencer[humanizeEnabledProperty], true));

    const auto firstPattern = findIndexed (sequencer, 0);
    for (int r = 0; r < numRows; ++r)
    {
        const auto row = findIndexed (firstPattern, r);
        humanizeVelocity[static_cast<size_t> (r)].store (readIntClamped (row[humanizeVelocityProperty], 0, 0, 100));
        humanizeTiming[static_cast<size_t> (r)].store (readIntClamped (row[humanizeTimingProperty], 0, 0, 30));
    }

    // Before any hit, lock or lane changes: pending delayed triggers belong to the old sequence.
    clearDelayedTriggersRequested.store (true);

    // Without the element the lanes are emptied as well, but hits, velocities, locks, tempo, mutes
    // and song data stay as they were.
    if (! sequencer.isValid())
    {
        setAutomationLanes ({});
        return;
    }

    // The lanes are collected first because setAutomationLanes replaces the whole set and
    // publishes it as one snapshot.
    std::vector<DSP::AutomationLane> lanes;
    for (const auto& child : sequencer)
        if (child.hasType (laneType))
            lanes.push_back (readLane (child));
    setAutomationLanes (std::move (lanes));

    // A tempo of 300 becomes 240 and one of 10 becomes 40. When no finite number can be read, the
    // current tempo stays.
    if (const auto tempo = readFinite (sequencer[bpmProperty], 120.0))
    {
        const auto clamped = static_cast<float> (juce::jlimit (40.0, 240.0, *tempo));
        // The exchange returns the value it replaces, so the sequence is marked edited only for a
        // tempo that differs. The host is not told, as this is a state restore.
        const auto previous = bpm.exchange (clamped);
        if (! ::nearlyEqual (previous, clamped))
            markSequenceEdited (false);
    }

    // The flag is stored directly and not through setSongMode, which would also move a stopped
    // sequencer to the song's start.
    songMode.store (readBool (sequencer[songModeProperty], false));

    const auto chain = splitTokens (readText (sequencer[songChainProperty]), numSongSlots);
    for (int i = 0; i < numSongSlots; ++i)
    {
        // Slots missing from the text play pattern 0, and a number outside 0..3 goes to the
        // nearest end, so 7 becomes 3. Saturating comes before the clamp because converting an
        // oversized double to int is undefined.
        const int slot = i < chain.size() ? juce::jlimit (0, numPatterns - 1, saturateToInt (parseDecimal (chain[i]))) : 0;
        songChain[static_cast<size_t> (i)].store (slot);
    }

    // Hits and locks of all patterns are cleared before any are read, so patterns missing from the
    // file end up empty. Velocities are not reset here; a missing pattern keeps its old ones.
    for (size_t p = 0; p < static_cast<size_t> (numPatterns); ++p)
    {
        for (size_t r = 0; r < static_cast<size_t> (numRows); ++r)
        {
            for (size_t s = 0; s < static_cast<size_t> (numSteps); ++s)
            {
                sequencerSteps[p][r][s].store (false);
                clearSequencerLocks ((int) p, (int) r, (int) s);
            }
        }
    }
    for (size_t r = 0; r < static_cast<size_t> (numRows); ++r)
    {
        sequencerMutes[r].store (false);
        sequencerSolos[r].store (false);
    }

    // A row's locks are gathered first: a file may name a step in more than one element.
    std::vector<SequencerLockSnapshot> rowLocks (static_cast<size_t> (numSteps));

    for (int p = 0; p < numPatterns; ++p)
    {
        const auto pattern = findIndexed (sequencer, p);
        if (! pattern.isValid())
            continue;

        const auto pi = static_cast<size_t> (p);
        for (int r = 0; r < numRows; ++r)
        {
            const auto ri = static_cast<size_t> (r);
            // A row missing from a pattern that exists reads as no hits, full length and velocity
            // 1, since its texts are empty.
            const auto row = findIndexed (pattern, r);
            const auto steps = readText (row[stepsProperty]).substring (0, numSteps);
            const auto velocities = splitTokens (readText (row[velocitiesProperty]), numSteps);

            // Unlike the length, a resolution absent from the file leaves the row's current one in
            // place.
            if (p == 0 && row.hasProperty (resolutionProperty))
                sequencerResolution[ri].store (readIntClamped (row[resolutionProperty], 0, 0, numResolutions - 1));

            sequencerLength[pi][ri].store (readIntClamped (row[lengthProperty], 0, 0, numSteps));

            for (int s = 0; s < numSteps; ++s)
            {
                const auto si = static_cast<size_t> (s);
                sequencerSteps[pi][ri][si].store (isFlagSet (steps, s));

                // A missing token means full velocity, which is different from an unreadable one:
                // "0.500,x,0" sets 0.5, leaves the second step as it was, raises the third to 0.01
                // and gives all later steps 1.
                auto velocity = std::optional<double> (1.0);
                if (s < velocities.size())
                    velocity = parseNumber (velocities[s]);

                // A non-number leaves the stored velocity alone.
                if (velocity.has_value() && std::isfinite (*velocity))
                    sequencerVelocities[pi][ri][si].store (static_cast<float> (juce::jlimit (0.01, 1.0, *velocity)));
            }

            // The buffer is shared by all rows, so it must be emptied here or the previous row's
            // locks would be written into this one.
            std::fill (rowLocks.begin(), rowLocks.end(), SequencerLockSnapshot {});
            for (const auto& locks : row)
            {
                if (! locks.hasType (locksType))
                    continue;

                // A missing step number becomes -1, which fails the range test, so locks that name
                // no step are dropped.
                const int step = readInt (locks[stepProperty], -1);
                const bool stepInRange = step >= 0 && step < numSteps;

                for (const auto& lock : locks)
                {
                    const int k = readInt (lock[parameterProperty], -1);
                    if (k < 0 || k >= numLockParameters)
                        continue;

                    const bool relative = readBool (lock[relativeProperty], false);
                    auto value = readFinite (lock[valueProperty], 0.0);
                    if (! value.has_value() || ! stepInRange)
                        continue;

                    // A damaged file must not drive a gain stage beyond what its control allows.
                    const auto* parameter = lockParameters[0][static_cast<size_t> (k)];
                    // The range applies to absolute values only. A relative amount is in the unit
                    // of its law, such as semitones or decibels: with a range starting at 0, an
                    // offset of -6 would be clamped to 0 and lost. The first sound's parameter
                    // supplies the range for all rows.
                    if (! relative && parameter != nullptr)
                    {
                        const auto& range = parameter->getNormalisableRange();
                        value = juce::jlimit (static_cast<double> (range.start), static_cast<double> (range.end), *value);
                    }

                    const auto narrowed = narrowToFloat (*value);
                    if (! narrowed.has_value())
                        continue;

                    // When a file names the same parameter twice for a step, the later value
                    // replaces the earlier one.
                    rowLocks[static_cast<size_t> (step)].setLock (k, *narrowed, relative);
                }
            }

            // writeSequencerLocks replaces all locks of a step, so each step is written once with
            // everything gathered for it. Steps without locks were already cleared above and need
            // no write.
            for (int s = 0; s < numSteps; ++s)
                if (rowLocks[static_cast<size_t> (s)].hasLocks())
                    writeSequencerLocks (p, r, s, rowLocks[static_cast<size_t> (s)]);
        }
    }

    const auto mutes = readText (sequencer[mutesProperty]).substring (0, numRows);
    const auto solos = readText (sequencer[solosProperty]).substring (0, numRows);
    for (int r = 0; r < numRows; ++r)
    {
        const auto ri = static_cast<size_t> (r);
        const bool mute = isFlagSet (mutes, r);
        if (sequencerMutes[ri].exchange (mute) != mute)
            markSequenceEdited (false);

        const bool solo = isFlagSet (solos, r);
        if (sequencerSolos[ri].exchange (solo) != solo)
            markSequenceEdited (false);
    }

    // -1 means nothing is queued. A pattern chosen while the old sequence was loaded would
    // otherwise still switch in at the next bar end.
    queuedPattern.store (-1);
}
