#pragma once

#include "dsp/AutomationLane.h"
#include "dsp/AutomationStore.h"
#include "dsp/AutomationTargets.h"
#include "dsp/DrumParameterFields.h"
#include "sequencer/SequencerLockList.h"
#include "sequencer/SequencerLockMask.h"

#include <JuceHeader.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The sequencer's storage and the operations on it that need no host parameter.
// The processor inherits it, so the editors reach every member directly: each
// element is its own atomic, shared by the audio and message threads without a lock.
class SequencerState
{
public:
    static constexpr int numPatterns = 4;
    static constexpr int numRows = 12;
    static constexpr int numSteps = 48;
    static constexpr int numSongSlots = 16;
    static constexpr int numLockParameters = 104;
    static constexpr int numResolutions = 7;
    static constexpr int ticksPerBar = 96;

    //==============================================================================
    // Step locks

    // Value = row in the lock list; name = unprefixed parameter id.
    enum class SequencerLockParameter : std::uint8_t
    {
#define KLAVORIN_LOCK_ENUMERATOR(id, displayName, law) id,
        KLAVORIN_SEQUENCER_LOCK_PARAMETERS (KLAVORIN_LOCK_ENUMERATOR)
#undef KLAVORIN_LOCK_ENUMERATOR
    };

    // How a relative lock moves the sound's current value.
    enum class RelativeLockLaw : std::uint8_t
    {
        sum,        // plain addition, unclamped
        pitch,      // semitones, 0..127
        ratio,      // factor, 0..10
        octave,     // octaves, 20 Hz..20 kHz
        combOctave, // octaves, 10 Hz..18 kHz
        gain,       // decibels, -30..30
        pan,        // pan units, -1..1
        level       // decibels on a linear level, -72 dB is silence
    };

    struct SequencerLockParameterInfo
    {
        const char* id;
        const char* displayName;
        RelativeLockLaw law;
    };

    // Indexed by SequencerLockParameter: the id, the name the editors show, and the relative law.
    static constexpr std::array<SequencerLockParameterInfo, numLockParameters> sequencerLockParameterTable {
#define KLAVORIN_LOCK_ROW(id, displayName, law) SequencerLockParameterInfo { #id, displayName, RelativeLockLaw::law },
        KLAVORIN_SEQUENCER_LOCK_PARAMETERS (KLAVORIN_LOCK_ROW)
#undef KLAVORIN_LOCK_ROW
    };

    // The id and display-name tables, as columns of the table above.
    static constexpr std::array<const char*, numLockParameters> sequencerLockParameterIds = []
    {
        std::array<const char*, numLockParameters> ids {};
        for (std::size_t i = 0; i < ids.size(); ++i)
            ids[i] = sequencerLockParameterTable[i].id;
        return ids;
    }();

    static constexpr std::array<const char*, numLockParameters> sequencerLockParameterNames = []
    {
        std::array<const char*, numLockParameters> names {};
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = sequencerLockParameterTable[i].displayName;
        return names;
    }();

    static constexpr const char* sequencerLockParameterId (SequencerLockParameter parameter) noexcept
    {
        const auto index = static_cast<std::size_t> (parameter);
        return index < sequencerLockParameterTable.size() ? sequencerLockParameterTable[index].id : "";
    }

    static constexpr const char* sequencerLockParameterName (SequencerLockParameter parameter) noexcept
    {
        const auto index = static_cast<std::size_t> (parameter);
        return index < sequencerLockParameterTable.size() ? sequencerLockParameterTable[index].displayName : "";
    }

    static constexpr RelativeLockLaw relativeLockLaw (SequencerLockParameter parameter) noexcept
    {
        const auto index = static_cast<std::size_t> (parameter);
        return index < sequencerLockParameterTable.size() ? sequencerLockParameterTable[index].law : RelativeLockLaw::sum;
    }

    // Lock parameter with exactly this id, or -1.
    static constexpr int findSequencerLockParameter (std::string_view id) noexcept
    {
        for (std::size_t i = 0; i < sequencerLockParameterTable.size(); ++i)
            if (id == std::string_view (sequencerLockParameterTable[i].id))
                return static_cast<int> (i);
        return -1;
    }

    // The record field each lock parameter writes, taken from the record's field table.
    static const DSP::DrumParameterField& sequencerLockField (SequencerLockParameter parameter) noexcept;

    // The locks of one step. Readers test the lock masks, never the values.
    struct SequencerLockSnapshot
    {
        std::uint64_t lockedLow = 0;
        std::uint64_t relativeLow = 0;
        std::uint64_t lockedHigh = 0;
        std::uint64_t relativeHigh = 0;
        std::array<float, numLockParameters> values {};

        bool hasLocks() const noexcept { return (lockedLow | lockedHigh) != 0; }

        SequencerLockMask locked() const noexcept { return { lockedLow, lockedHigh }; }
        SequencerLockMask relative() const noexcept { return { relativeLow, relativeHigh }; }

        bool isLocked (int parameter) const noexcept
        {
            return parameter >= 0 && parameter < numLockParameters && locked().test (parameter);
        }

        bool isRelative (int parameter) const noexcept
        {
            return parameter >= 0 && parameter < numLockParameters && relative().test (parameter);
        }

        // Adds a lock; a relative bit once set stays, as the stored masks keep it.
        void setLock (int parameter, float value, bool isRelativeLock) noexcept
        {
            if (parameter < 0 || parameter >= numLockParameters)
                return;
            values[(size_t) parameter] = value;
            SequencerLockMask::wordOf (parameter, lockedLow, lockedHigh) |= SequencerLockMask::bitOf (parameter);
            if (isRelativeLock)
                SequencerLockMask::wordOf (parameter, relativeLow, relativeHigh) |= SequencerLockMask::bitOf (parameter);
        }
    };

    SequencerLockSnapshot getSequencerLockSnapshot (int pattern, int row, int step) const noexcept;
    void clearSequencerLocks (int pattern, int row, int step) noexcept;

    // Asks for the memory getSequencerLockSnapshot reads for the step, a tick before
    // it plays: a step's locks are read once per loop of the pattern and are long out
    // of the caches by then.
    void prefetchSequencerLocks (int pattern, int row, int step) const noexcept;

    // The step's lock and relative masks as stored (empty out of range). The relative
    // mask may hold bits whose lock is clear; they mean nothing.
    SequencerLockMask getSequencerLockMask (int pattern, int row, int step) const noexcept;
    SequencerLockMask getSequencerRelativeMask (int pattern, int row, int step) const noexcept;

    // The one write path of the lock store. The audio thread reads a step without a lock,
    // so every writer keeps one order, the value always ahead of its lock bit:
    //   set:    relative bit, value, lock bit (a new lock, or a rewrite of either kind);
    //   value:  value, lock bit (the relative bit stays as it is);
    //   kind:   value, lock bit, relative bit (the same lock rewritten as the other kind);
    //   remove: lock bit cleared, then the relative bit (the value stays).
    // Out-of-range indices write nothing. Message thread (and the state restore).
    void setSequencerLock (int pattern, int row, int step, int parameter, float value, bool relative) noexcept;
    void setSequencerLockValue (int pattern, int row, int step, int parameter, float value) noexcept;
    void setSequencerLockKind (int pattern, int row, int step, int parameter, float value, bool relative) noexcept;
    void removeSequencerLock (int pattern, int row, int step, int parameter) noexcept;

    // Replaces all locks of a step by those of a snapshot: the masks cleared, each
    // locked value with its lock bit, then the relative bits.
    void writeSequencerLocks (int pattern, int row, int step, const SequencerLockSnapshot& locks) noexcept;

    // Note the order: the relative amount first, then the base it acts on.
    static float resolveRelativeSequencerLockValue (SequencerLockParameter parameter, float relative, float base) noexcept;
    static float makeRelativeSequencerLockValue (SequencerLockParameter parameter, float absolute, float base) noexcept;

    //==============================================================================
    // Rows and steps

    static constexpr std::array<int, numResolutions> sequencerResolutionStepTable { 8, 12, 16, 24, 32, 48, 4 };
    static constexpr std::array<const char*, numResolutions> sequencerResolutionLabels { "1/8", "1/8T", "1/16", "1/16T", "1/32", "1/32T", "1/4" };

    // Steps per four beats of a row resolution index; the index is clamped to the table.
    static constexpr int sequencerResolutionSteps (int resolution) noexcept
    {
        return sequencerResolutionStepTable[static_cast<std::size_t> (resolution < 0 ? 0 : (resolution > numResolutions - 1 ? numResolutions - 1 : resolution))];
    }

    // The stored loop length counts only from 1 up to the row's step count; any
    // other value plays every step.
    static constexpr int effectiveSequencerLength (int storedLength, int stepCount) noexcept
    {
        return storedLength >= 1 && storedLength <= stepCount ? storedLength : stepCount;
    }

    // Steps that row r of pattern p loops over. A pattern outside 0..3 reads as the
    // full step count; a row outside 0..11 has no steps.
    int getEffectiveSequencerLength (int pattern, int row) const noexcept;

    // One step as the pattern clipboard holds it; out of range it reads as an empty step.
    struct SequencerStepCopy
    {
        bool hit = false;
        float velocity = 1.0f;
        SequencerLockSnapshot locks {};
    };

    SequencerStepCopy copySequencerStep (int pattern, int row, int step) const noexcept;
    // Hit, velocity (clamped to 0.01..1) and locks; out of range nothing is written.
    void pasteSequencerStep (int pattern, int row, int step, const SequencerStepCopy& copy) noexcept;
    // A step with a hit, a velocity other than 1 or a lock bit goes back to empty (the
    // lock values stay); true when there was something to clear.
    bool clearSequencerStep (int pattern, int row, int step) noexcept;

    // A whole pattern's clipboard, in arrays the caller owns.
    struct SequencerPatternClipboard
    {
        bool (&steps)[numRows][numSteps];
        int (&lengths)[numRows];
        float (&velocities)[numRows][numSteps];
        SequencerLockSnapshot (&locks)[numRows][numSteps];
    };

    // Lengths and steps of a pattern; a pattern outside 0..3 copies as empty.
    void copySequencerPattern (int pattern, const SequencerPatternClipboard& clipboard) const noexcept;
    // Lengths (clamped to 0..48) and steps into a pattern; outside 0..3 nothing is written.
    void pasteSequencerPattern (int pattern, const SequencerPatternClipboard& clipboard) noexcept;
    // Every step of a pattern back to empty; when something was cleared in the pattern
    // that plays, its humanise-delayed triggers are dropped too. True when anything changed.
    bool clearSequencerPattern (int pattern) noexcept;

    //==============================================================================
    // Transport actions, the same for the control notes, the keys and the transport
    // strip. None allocates or waits: the clock calls them on the audio thread. Each
    // marks the sequence edited where the song chain or a row flag changed, without
    // telling the host; the editors tell it what they must.

    // The pattern a song slot holds, clamped to one that exists; every reader that
    // plays from the chain takes it from here. The slot wraps around the chain.
    int songChainPattern (int slot) const noexcept;

    // Outside song mode: now while stopped, else queued for the bar end. In song mode:
    // into the slot after the playing one while playing, else into slot 0, from which
    // the song starts. A pattern outside 0..3 does nothing.
    void selectSequencerPattern (int pattern) noexcept;

    // Starts from the first step (also while playing: a restart); true when it was
    // already playing.
    bool startSequencer() noexcept;
    // True when it was playing.
    bool stopSequencer() noexcept;
    // Start when stopped, stop when playing; true when it plays now.
    bool toggleSequencerPlay() noexcept;

    // True when the row's flag changed; a row outside 0..11 does nothing.
    bool toggleSequencerMute (int row) noexcept;
    bool toggleSequencerSolo (int row) noexcept;

    // Song mode on or off; turning it on drops a queued pattern and, while stopped, moves
    // to the song's start. True when the mode changed.
    bool setSongMode (bool song) noexcept;
    // A song slot steps on to the next pattern, 4 back to 1.
    void stepSongSlot (int slot) noexcept;

    // The sequence differs from what was last loaded or saved (the preset's unsaved
    // mark); with notifyHost the host also hears that non-parameter state changed.
    // Every editor of sequencer data calls this after its edit; the audio thread and
    // the state restore pass false.
    virtual void markSequenceEdited (bool notifyHost) = 0;
    // Tells the host that non-parameter state changed (play and stop, which the
    // plug-in state holds but a sequence does not). Message thread only.
    virtual void notifyHostOfStateChange() = 0;

    //==============================================================================
    // Automation

    // Resolves targets, numbers and cleans the lanes and publishes them as one snapshot.
    void setAutomationLanes (std::vector<DSP::AutomationLane> lanes);

    // The sound's current value of a parameter in its own unit, automation of the
    // latest block included; 0 for every failure.
    float getAutomationUnderlyingValue (int sound, const juce::String& parameterId) const;
    // The same for a row of DSP::automationTargets, for callers that ask for many values often.
    float getAutomationTargetUnderlyingValue (int sound, int targetRow) const;

    struct LiveAutomationValue
    {
        int sound = 0;
        int targetRow = 0;
        float value = 0.0f;
    };

    static constexpr float liveAutomationValueScale = 16777215.0f;

    // One word so the audio thread reads target and value together. 0 (nothing
    // recorded) is returned for a sound or row out of range.
    static std::uint64_t encodeLiveAutomationValue (int sound, int targetRow, float normalisedValue) noexcept;

    // Empty for 0 and for words that name no sound and target row.
    static std::optional<LiveAutomationValue> decodeLiveAutomationValue (std::uint64_t word) noexcept;

    //==============================================================================
    // Shared storage: one atomic per element, indexed [pattern][row][step][parameter].

    template <typename T> using PerRow = std::array<std::atomic<T>, numRows>;
    template <typename T> using PerStep = std::array<std::array<std::array<std::atomic<T>, numSteps>, numRows>, numPatterns>;

    DSP::AutomationStore automationStore;

    std::atomic<std::uint64_t> nextAutomationLaneId { 1 };
    std::atomic<double> transportPpq { 0.0 };
    std::atomic<double> transportQuarterNotesPerBar { 4.0 };
    std::atomic<bool> transportPlaying { false };
    std::atomic<std::uint64_t> liveAutomationValue { 0 };

    PerStep<bool> sequencerSteps;
    PerStep<float> sequencerVelocities;
    PerStep<std::uint64_t> sequencerLockMaskLow;
    PerStep<std::uint64_t> sequencerRelativeMaskLow;
    PerStep<std::uint64_t> sequencerLockMaskHigh;
    PerStep<std::uint64_t> sequencerRelativeMaskHigh;
    using LockValues = std::array<std::array<std::array<std::array<std::atomic<float>, numLockParameters>, numSteps>, numRows>, numPatterns>;

private:
    // Nearly a megabyte of which a kit uses a few values: kept in pages of their own that
    // the system supplies only when a lock is first written there.
    struct LockValuePages
    {
        void operator() (LockValues* values) const noexcept;
    };
    std::unique_ptr<LockValues, LockValuePages> lockValuePages;

public:
    // Reads as zeros until written. The audio thread reads only values whose lock bit is
    // set, so it never meets a page the system has not supplied yet.
    LockValues& sequencerLockValues;
    PerRow<int> sequencerResolution;
    std::array<PerRow<int>, numPatterns> sequencerLength;
    PerRow<int> sequencerPlayStep;
    PerRow<int> humanizeVelocity;
    PerRow<int> humanizeTiming;
    std::atomic<bool> automationEnabled { true };
    std::atomic<bool> humanizeEnabled { true };
    PerRow<bool> sequencerMutes;
    PerRow<bool> sequencerSolos;
    std::atomic<bool> sequencerPlaying { false };
    std::atomic<bool> sequencerRestartRequested { false };
    std::atomic<int> currentPattern { 0 };
    std::atomic<int> currentSixteenth { 0 };
    std::atomic<int> queuedPattern { -1 };
    std::atomic<float> bpm { 120.0f };
    std::atomic<std::uint32_t> sequencerTriggerFlags { 0 };
    PerRow<float> sequencerTriggerVelocity;
    std::atomic<bool> songMode { false };
    std::array<std::atomic<int>, numSongSlots> songChain;
    std::atomic<int> songPosition { 0 };
    std::atomic<bool> clearDelayedTriggersRequested { false };

protected:
    SequencerState();
    virtual ~SequencerState();

    // What the underlying-value query needs of the host parameters: the parameter
    // behind a target row of a sound (or null), the offset the latest block applied
    // to it in normalised units, and any parameter by its full id (or null).
    virtual juce::RangedAudioParameter* getAutomationTargetParameter (int sound, int targetRow) const = 0;
    virtual float getAppliedAutomationOffset (int sound, int targetRow) const = 0;
    virtual juce::RangedAudioParameter* findHostParameter (const juce::String& parameterId) const = 0;

    JUCE_DECLARE_NON_COPYABLE (SequencerState)
};

// Record field of each lock parameter, found by id in the record's field table.
inline constexpr std::array<const DSP::DrumParameterField*, SequencerState::numLockParameters> sequencerLockFields = []
{
    std::array<const DSP::DrumParameterField*, SequencerState::numLockParameters> fields {};
    for (std::size_t i = 0; i < fields.size(); ++i)
    {
        const auto position = DSP::drumParameterFieldPosition (SequencerState::sequencerLockParameterTable[i].id);
        fields[i] = position >= 0 ? &DSP::drumParameterFields[static_cast<std::size_t> (position)] : nullptr;
    }
    return fields;
}();

inline const DSP::DrumParameterField& SequencerState::sequencerLockField (SequencerLockParameter parameter) noexcept
{
    return *sequencerLockFields[static_cast<std::size_t> (parameter)];
}

namespace SequencerTableChecks
{
    constexpr bool lockParametersNameOneFieldEach() noexcept
    {
        for (std::size_t i = 0; i < sequencerLockFields.size(); ++i)
        {
            if (sequencerLockFields[i] == nullptr)
                return false;
            for (std::size_t j = 0; j < i; ++j)
                if (sequencerLockFields[i] == sequencerLockFields[j])
                    return false;
        }
        return true;
    }

    // Every automation target is lockable and shows the lock's display name.
    constexpr bool targetsShareLockNames() noexcept
    {
        for (const auto& target : DSP::automationTargets)
        {
            const auto lock = SequencerState::findSequencerLockParameter (target.id);
            if (lock < 0 || std::string_view (SequencerState::sequencerLockParameterTable[static_cast<std::size_t> (lock)].displayName) != target.displayName)
                return false;
        }
        return true;
    }
}

#define KLAVORIN_LOCK_COUNT(id, displayName, law) +1
static_assert (0 KLAVORIN_SEQUENCER_LOCK_PARAMETERS (KLAVORIN_LOCK_COUNT) == SequencerState::numLockParameters, "one row per lock parameter");
#undef KLAVORIN_LOCK_COUNT
static_assert (SequencerTableChecks::lockParametersNameOneFieldEach(), "each lock parameter writes its own record field");
static_assert (SequencerTableChecks::targetsShareLockNames(), "automation targets are lockable, under the same names");
static_assert (static_cast<int> (SequencerState::SequencerLockParameter::metalVibratoSmoothing) == SequencerState::numLockParameters - 1);
static_assert (std::string_view (SequencerState::sequencerLockParameterId (SequencerState::SequencerLockParameter::metalCombFrequency5)) == "metalCombFrequency5");
static_assert (std::string_view (SequencerState::sequencerLockParameterId (SequencerState::SequencerLockParameter::outputBus)) == "outputBus");

// The audio thread reads and writes these; none may fall back to a lock.
static_assert (std::atomic<bool>::is_always_lock_free);
static_assert (std::atomic<int>::is_always_lock_free);
static_assert (std::atomic<float>::is_always_lock_free);
static_assert (std::atomic<double>::is_always_lock_free);
static_assert (std::atomic<std::uint32_t>::is_always_lock_free);
static_assert (std::atomic<std::uint64_t>::is_always_lock_free);
