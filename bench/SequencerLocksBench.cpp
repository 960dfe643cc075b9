// Audio-thread cost of the sequencer's per-note work: applying a step's locks to
// a record and evaluating automation lanes. Prints nanoseconds per call.
#include "dsp/AutomationLane.h"
#include "sequencer/SequencerLocks.h"

#include <JuceHeader.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Returns the mean over all calls, with the loop and whatever the lambda does besides the measured
// call counted in. A zero count would divide by zero.
template <typename Work>
double nanosecondsPerCall (int calls, Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        work (i);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano> (elapsed).count() / calls;
}

// Results are stored here because a write to a volatile can't be optimised away; without it the
// compiler could drop work whose result nobody reads.
volatile float sink = 0.0f;
} // namespace

int main()
{
    using State = SequencerState;

    // Holds the parameters for the whole run, since the array below takes only plain pointers to
    // them.
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> owned;
    SequencerLockParameterArray parameters {};
    for (int k = 0; k < State::numLockParameters; ++k)
    {
        const auto lock = static_cast<State::SequencerLockParameter> (k);
        // This lock gets no parameter, so its place in the array keeps the empty value from the
        // initialiser.
        if (lock == State::SequencerLockParameter::noiseFilterEnv)
            continue;
        const juce::String id (State::sequencerLockParameterId (lock));
        owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, id,
                                                                     juce::NormalisableRange<float> (-20000.0f, 20000.0f, 0.01f), 0.0f));
        parameters[(size_t) k] = owned.back().get();
    }

    State::SequencerLockSnapshot none, absolute, relative;
    // 64 low bits and 40 high bits make the 104 locks named in the output. Both snapshots lock the
    // same parameters with the same values and differ only in the relative bits. The shifted 1 has
    // to be 64 bits wide, as a shift by 40 would overflow an int.
    absolute.lockedLow = relative.lockedLow = relative.relativeLow = ~std::uint64_t {};
    absolute.lockedHigh = relative.lockedHigh = relative.relativeHigh = (std::uint64_t { 1 } << 40) - 1;
    for (int k = 0; k < State::numLockParameters; ++k)
        absolute.values[(size_t) k] = relative.values[(size_t) k] = 0.5f;

    constexpr int calls = 200000;
    DSP::DrumParameters record;
    const auto applyNone = nanosecondsPerCall (calls, [&] (int) { applySequencerLocks (record, none, parameters); sink = record.oscPitch; });
    // A new record for each call keeps relative locks from adding to the previous call's result.
    // Its construction is part of this figure and the next, but not of the one without locks,
    // which reuses a single record.
    const auto applyAbsolute = nanosecondsPerCall (calls, [&] (int) { DSP::DrumParameters r; applySequencerLocks (r, absolute, parameters); sink = r.oscPitch; });
    const auto applyRelative = nanosecondsPerCall (calls, [&] (int) { DSP::DrumParameters r; applySequencerLocks (r, relative, parameters); sink = r.oscPitch; });

    DSP::AutomationLane lane;
    // Positions run evenly from 0 to 63 / 63 = 1, while the values climb in a sawtooth from 0 to 6
    // / 7.
    for (int i = 0; i < 64; ++i)
        lane.points.push_back ({ i / 63.0, (float) (i % 7) / 7.0f });
    lane.sanitise();
    // Two million calls, with the first argument rising by 0.001 from 0 to 1999.999, so successive
    // calls ask for different positions.
    const auto laneValue = nanosecondsPerCall (calls * 10, [&] (int i) { sink = lane.valueAt (i * 0.001, 4.0); });

    std::printf ("applySequencerLocks, no locks:            %8.1f ns\n", applyNone);
    std::printf ("applySequencerLocks, 104 absolute locks:  %8.1f ns\n", applyAbsolute);
    std::printf ("applySequencerLocks, 104 relative locks:  %8.1f ns\n", applyRelative);
    std::printf ("AutomationLane::valueAt, 64 points:       %8.1f ns\n", laneValue);
    return 0;
}
