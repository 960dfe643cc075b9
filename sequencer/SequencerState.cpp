/*
 * Sets up the sequencer's shared state and provides the reads and conversions used for playback
 * and automation. Lock values live in a separately allocated zeroed block, and a snapshot gathers
 * one step's masks and locked values from it. Relative lock values are made and resolved by a pair
 * of functions that follow the same law per parameter. Automation lanes are given unique ids and
 * cleaned before they are published as a whole, and live automation values are packed into one
 * 64-bit word and unpacked again.
 */
#include "sequencer/SequencerState.h"

#include "sequencer/StateIdentifiers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <unordered_set>

#if defined (__unix__) || defined (__APPLE__)
 #include <sys/mman.h>
 #define KLAVORIN_LOCK_VALUES_MAP 1
#else
 #define KLAVORIN_LOCK_VALUES_MAP 0
#endif

namespace
{
bool isStepInRange (int pattern, int row, int step) noexcept
{
    return pattern >= 0 && pattern < SequencerState::numPatterns
        && row >= 0 && row < SequencerState::numRows
        && step >= 0 && step < SequencerState::numSteps;
}

constexpr float silenceDb = -72.0f;

// The floor keeps log10 away from zero and negative levels, so the result is finite for silence. A
// level of 0.5 gives about -6 dB, and anything under roughly 0.00025 gives -72.
float levelToDb (float level) noexcept
{
    return level > 0.0f ? std::max (20.0f * std::log10 (level), silenceDb) : silenceDb;
}

// Only ids in this range are kept; the rest are renumbered, so id + 1 never overflows.
constexpr std::uint64_t largestKeptLaneId = (std::uint64_t { 1 } << 63) - 2;

// Fresh anonymous pages read as zeros and cost nothing until written, where the
// allocator may hand back used memory that would have to be cleared page by page.
SequencerState::LockValues* allocateZeroedLockValues()
{
   #if KLAVORIN_LOCK_VALUES_MAP
    void* block = ::mmap (nullptr, sizeof (SequencerState::LockValues), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // mmap reports failure with MAP_FAILED, which is not a null pointer, so a null check would
    // miss it.
    if (block == MAP_FAILED)
        throw std::bad_alloc();
   #else
    void* block = std::calloc (1, sizeof (SequencerState::LockValues));
    if (block == nullptr)
        throw std::bad_alloc();
   #endif
    // Default-initialised, not value-initialised: the atomics keep the zeros they find.
    return ::new (block) SequencerState::LockValues;
}
} // namespace

// Must mirror allocateZeroedLockValues: the same macro picks the matching release call, and munmap
// needs the same size that was mapped. No destructor is run on the values.
void SequencerState::LockValuePages::operator() (LockValues* values) const noexcept
{
    if (values == nullptr)
        return;
   #if KLAVORIN_LOCK_VALUES_MAP
    ::munmap (values, sizeof (LockValues));
   #else
    std::free (values);
   #endif
}

// The values reference is bound by dereferencing lockValuePages, so the block has to be
// initialised first. The body leaves the lock values alone: they already read as zero, and writing
// them would touch every page.
SequencerState::SequencerState()
    : lockValuePages (allocateZeroedLockValues()),
      sequencerLockValues (*lockValuePages)
{
    // No other thread can see the object before its constructor returns, and the
    // storage is large: plain stores, not a fenced one per element.
    constexpr auto relaxed = std::memory_order_relaxed;

    for (auto& pattern : sequencerSteps)
        for (auto& row : pattern)
            for (auto& step : row)
                step.store (false, relaxed);

    // Full velocity is the resting value; clearSequencerStep compares against exactly 1 to tell
    // whether a step was changed.
    for (auto& pattern : sequencerVelocities)
        for (auto& row : pattern)
            for (auto& step : row)
                step.store (1.0f, relaxed);

    for (auto* masks : { &sequencerLockMaskLow, &sequencerRelativeMaskLow, &sequencerLockMaskHigh, &sequencerRelativeMaskHigh })
        for (auto& pattern : *masks)
            for (auto& row : pattern)
                for (auto& step : row)
                    step.store (0, relaxed);

    for (int row = 0; row < numRows; ++row)
    {
        sequencerResolution[(size_t) row].store (2, relaxed);
        for (auto& pattern : sequencerLength)
            pattern[(size_t) row].store (0, relaxed);
        sequencerPlayStep[(size_t) row].store (0, relaxed);
        humanizeVelocity[(size_t) row].store (0, relaxed);
        humanizeTiming[(size_t) row].store (0, relaxed);
        sequencerMutes[(size_t) row].store (false, relaxed);
        sequencerSolos[(size_t) row].store (false, relaxed);
        sequencerTriggerVelocity[(size_t) row].store (0.0f, relaxed);
    }

    for (auto& slot : songChain)
        slot.store (0, relaxed);
}

SequencerState::~SequencerState() = default;

//==============================================================================
SequencerState::SequencerLockSnapshot SequencerState::getSequencerLockSnapshot (int pattern, int row, int step) const noexcept
{
    SequencerLockSnapshot snapshot;
    if (! isStepInRange (pattern, row, step))
        return snapshot;

    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    // The masks are loaded before the values, the reverse of setSequencerLockValue, which stores
    // the value before its bit. A lock bit seen here therefore has its value in place. Masking the
    // relative words with the lock words hides a relative bit whose lock is not set.
    snapshot.lockedLow = sequencerLockMaskLow[p][r][s].load();
    snapshot.relativeLow = sequencerRelativeMaskLow[p][r][s].load() & snapshot.lockedLow;
    snapshot.lockedHigh = sequencerLockMaskHigh[p][r][s].load();
    snapshot.relativeHigh = sequencerRelativeMaskHigh[p][r][s].load() & snapshot.lockedHigh;

    // A step carries a few locks out of the 104: only their values are read.
    const auto& values = sequencerLockValues[p][r][s];
    const auto locked = snapshot.locked();
    for (int k = locked.nextFrom (0); k < numLockParameters; k = locked.nextFrom (k + 1))
        snapshot.values[(size_t) k] = values[(size_t) k].load();

    return snapshot;
}

// Only hints to the processor to load the step's masks and values into cache, so that a later
// getSequencerLockSnapshot waits less. It reads no state and changes none.
void SequencerState::prefetchSequencerLocks (int pattern, int row, int step) const noexcept
{
    if (! isStepInRange (pattern, row, step))
        return;

    const auto p = (size_t) pattern, r = (size_t) row, s = (size_t) step;
    for (const void* word : { (const void*) &sequencerLockMaskLow[p][r][s], (const void*) &sequencerRelativeMaskLow[p][r][s],
                              (const void*) &sequencerLockMaskHigh[p][r][s], (const void*) &sequencerRelativeMaskHigh[p][r][s] })
        __builtin_prefetch (word);

    constexpr std::size_t cacheLine = 64;
    const auto* values = reinterpret_cast<const char*> (sequencerLockValues[p][r][s].data());
    for (std::size_t offset = 0; offset < sizeof (sequencerLockValues[p][r][s]); offset += cacheLine)
        __builtin_prefetch (values + offset);
    // The values need not start on a cache line. 104 four-byte floats take 416 bytes, so the loop
    // touches offsets 0 to 384; if the block begins 60 bytes into a line, its end falls in an
    // eighth line that only this last prefetch reaches.
    __builtin_prefetch (values + sizeof (sequencerLockValues[p][r][s]) - 1);
}

// Turns a relative lock into an absolute value, starting from the sound's own value. For instance,
// 1000 under the octave law with a lock of 1 gives 2000, and pitch 60 with a lock of 7 gives 67.
// The limits keep a large offset within the range of its law.
float SequencerState::resolveRelativeSequencerLockValue (SequencerLockParameter parameter, float relative, float base) noexcept
{
    switch (relativeLockLaw (parameter))
    {
        case RelativeLockLaw::pitch:      return std::clamp (base + relative, 0.0f, 127.0f);
        case RelativeLockLaw::ratio:      return std::clamp (base * relative, 0.0f, 10.0f);
        case RelativeLockLaw::octave:     return std::clamp (base * std::exp2 (relative), 20.0f, 20000.0f);
        case RelativeLockLaw::combOctave: return std::clamp (base * std::exp2 (relative), 10.0f, 18000.0f);
        case RelativeLockLaw::gain:       return std::clamp (base + relative, -30.0f, 30.0f);
        case RelativeLockLaw::pan:        return std::clamp (base + relative, -1.0f, 1.0f);
        case RelativeLockLaw::level:
        {
            // Level offsets are added in decibels. A silent base counts as -72 dB, so a lock of 6
            // raises it to -66 dB, about 0.0005, where a plain factor would leave it at 0. Results
            // at or below the floor become exact silence.
            const auto db = levelToDb (base) + relative;
            return db > silenceDb ? std::pow (10.0f, db / 20.0f) : 0.0f;
        }
        case RelativeLockLaw::sum:        break;
    }
    // The sum law has no limits of its own; applySequencerLocks snaps the result when it has a
    // host parameter for it.
    return base + relative;
}

// The inverse of resolveRelativeSequencerLockValue: resolving the result against the same base
// gives the absolute value back, within rounding, as long as neither the floors here nor the
// limits there take effect.
float SequencerState::makeRelativeSequencerLockValue (SequencerLockParameter parameter, float absolute, float base) noexcept
{
    switch (relativeLockLaw (parameter))
    {
        // The floor prevents division by zero. An absolute 0.5 over a base of 0.25 gives 2, which
        // resolves to 0.5 again.
        case RelativeLockLaw::ratio:      return absolute / std::max (base, 0.001f);
        // Both sides are raised to the law's lower limit, so the logarithm gets a positive
        // argument: 2000 over 500 gives 2 octaves.
        case RelativeLockLaw::octave:     return std::log2 (std::max (absolute, 20.0f) / std::max (base, 20.0f));
        case RelativeLockLaw::combOctave: return std::log2 (std::max (absolute, 10.0f) / std::max (base, 10.0f));
        // With both ends floored at -72 dB, going from silence to a level of 1 gives a finite
        // offset of 72.
        case RelativeLockLaw::level:      return levelToDb (absolute) - levelToDb (base);
        case RelativeLockLaw::sum:
        case RelativeLockLaw::pitch:
        case RelativeLockLaw::gain:
        case RelativeLockLaw::pan:        break;
    }
    return absolute - base;
}

//==============================================================================
int SequencerState::getEffectiveSequencerLength (int pattern, int row) const noexcept
{
    if (row < 0 || row >= numRows)
        return 0;

    const auto stepCount = sequencerResolutionSteps (sequencerResolution[(size_t) row].load());
    // Resolution belongs to the row and length to the pattern and row, so an invalid pattern still
    // gets an answer, worked out from a stored length of 0.
    const auto stored = pattern >= 0 && pattern < numPatterns ? sequencerLength[(size_t) pattern][(size_t) row].load() : 0;
    return effectiveSequencerLength (stored, stepCount);
}

//==============================================================================
void SequencerState::setAutomationLanes (std::vector<DSP::AutomationLane> lanes)
{
    // Ends up one above the largest id that is kept, so that fresh ids cannot match a kept id
    // further down the list.
    auto highest = nextAutomationLaneId.load();

    for (auto& lane : lanes)
    {
        lane.targetIndex = DSP::findAutomationTarget (lane.parameter);

        if (lane.id >= 1 && lane.id <= largestKeptLaneId)
            highest = std::max (highest, lane.id + 1);
        else
            lane.id = 0;
    }

    // Never lower the counter: ids are not reused within the processor's life.
    auto counter = nextAutomationLaneId.load();
    // A failed exchange reloads counter, so the loop also ends when another thread has already
    // raised the counter far enough.
    while (counter < highest && ! nextAutomationLaneId.compare_exchange_weak (counter, highest))
    {
    }

    std::unordered_set<std::uint64_t> seen;
    seen.reserve (lanes.size());
    for (auto& lane : lanes)
    {
        // The first lane with a given id keeps it and later duplicates are renumbered. With ids 5,
        // 5, 0 and the counter at 1, the counter rises to 6 and the lanes end as 5, 6 and 7.
        if (lane.id != 0 && seen.insert (lane.id).second)
            continue;

        do
            lane.id = nextAutomationLaneId.fetch_add (1);
        while (lane.id == 0 || ! seen.insert (lane.id).second);
    }

    for (auto& lane : lanes)
        lane.sanitise();

    // Publishing comes last, so the store receives lanes whose target, id and contents are already
    // settled.
    automationStore.publish (std::move (lanes));
}

float SequencerState::getAutomationUnderlyingValue (int sound, const juce::String& parameterId) const
{
    if (sound < 0 || sound >= numRows)
        return 0.0f;

    // The view points into parameterId's own buffer, so it must not outlive this call.
    const std::string_view id (parameterId.toRawUTF8(), parameterId.getNumBytesAsUTF8());
    const auto row = DSP::findAutomationTarget (id);

    if (row >= 0)
        return getAutomationTargetUnderlyingValue (sound, row);

    // A parameter that is not an automation target is looked up under the sound's prefixed id and
    // read without any automation offset.
    const auto fullId = StateIds::soundIdPrefix (sound) + parameterId;
    if (auto* parameter = findHostParameter (fullId))
        return parameter->convertFrom0to1 (parameter->getValue());

    return 0.0f;
}

float SequencerState::getAutomationTargetUnderlyingValue (int sound, int targetRow) const
{
    auto* parameter = getAutomationTargetParameter (sound, targetRow);
    if (parameter == nullptr)
        return 0.0f;

    const auto offset = getAppliedAutomationOffset (sound, targetRow);
    // The offset is added on the normalised scale, before conversion to the parameter's units: 0.7
    // plus 0.5 is limited to 1. An offset that is not finite counts as 0, since clamp would let a
    // NaN through.
    const auto normalised = std::clamp (parameter->getValue() + (std::isfinite (offset) ? offset : 0.0f), 0.0f, 1.0f);
    return parameter->convertFrom0to1 (normalised);
}

std::uint64_t SequencerState::encodeLiveAutomationValue (int sound, int targetRow, float normalisedValue) noexcept
{
    if (sound < 0 || sound >= numRows || targetRow < 0 || targetRow >= DSP::numAutomationTargets)
        return 0;

    const auto value = std::isfinite (normalisedValue) ? std::clamp (normalisedValue, 0.0f, 1.0f) : 0.0f;
    // The added 1 keeps the upper half nonzero for a valid pair, so a word of 0 can mean no value.
    // With N targets, sound 1 and row 2 give N + 3; decoding takes off the 1 and splits N + 2 back
    // into 1 and 2.
    const auto pair = static_cast<std::uint64_t> (sound * DSP::numAutomationTargets + targetRow + 1);
    // Scaled in double because a float's 24-bit precision would lose low digits. The cast
    // truncates, and the result has to fit in the low 32 bits or it would spill into the pair.
    const auto scaled = static_cast<std::uint64_t> (static_cast<double> (value) * static_cast<double> (liveAutomationValueScale));
    return (pair << 32) | scaled;
}

std::optional<SequencerState::LiveAutomationValue> SequencerState::decodeLiveAutomationValue (std::uint64_t word) noexcept
{
    const auto pair = word >> 32;
    if (pair == 0)
        return std::nullopt;

    const auto code = pair - 1;
    const auto sound = static_cast<int> (code / (std::uint64_t) DSP::numAutomationTargets);
    // The remainder keeps the target row in range by itself, but the quotient can be too large for
    // a word that encodeLiveAutomationValue did not make.
    if (sound >= numRows)
        return std::nullopt;

    LiveAutomationValue live;
    live.sound = sound;
    live.targetRow = static_cast<int> (code % (std::uint64_t) DSP::numAutomationTargets);
    live.value = static_cast<float> (word & 0xffffffffu) / liveAutomationValueScale;
    return live;
}
