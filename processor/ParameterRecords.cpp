#include "processor/PluginProcessor.h"

#include "sequencer/SequencerLocks.h"

#include <cmath>
#include <cstring>

namespace
{
// Raw host values into a record field: integers truncated toward zero, flags set from 0.5 on.
void storeRawValue (DSP::DrumParameters& record, const DSP::DrumParameterField& field, float value) noexcept
{
    auto* slot = reinterpret_cast<unsigned char*> (&record) + field.offset;
    switch (field.kind)
    {
        case DSP::FieldKind::floatValue:
            std::memcpy (slot, &value, sizeof value);
            return;
        case DSP::FieldKind::intValue:
        {
            const auto clamped = std::fmax (-1.0e9, std::fmin (1.0e9, std::isfinite (value) ? static_cast<double> (value) : 0.0));
            const auto whole = static_cast<std::int32_t> (clamped);
            std::memcpy (slot, &whole, sizeof whole);
            return;
        }
        case DSP::FieldKind::flagValue:
        {
            const DSP::DrumParameters::Flag flag = value >= 0.5f ? 1u : 0u;
            std::memcpy (slot, &flag, sizeof flag);
            return;
        }
    }
}

// The editor reads each offset on its own, so a release store (no barrier) will do;
// while the transport stands the offsets stay as they are, and only a value whose
// bits changed is stored.
void publishOffset (std::atomic<float>& published, float value) noexcept
{
    const float current = published.load (std::memory_order_relaxed);
    if (std::memcmp (&current, &value, sizeof value) != 0)
        published.store (value, std::memory_order_release);
}

double laneOffset (const DSP::AutomationLane& lane, double position, double quarterNotesPerBar) noexcept
{
    return (static_cast<double> (lane.valueAt (position, quarterNotesPerBar)) - 0.5) * 2.0;
}
} // namespace

//==============================================================================
// Evaluates the lanes once at the block's position; the live knob being recorded
// replaces what the lanes say about its target, but only while the transport moves.
void KlavorinV2AudioProcessor::beginBlockAutomation() noexcept
{
    block.liveSound = -1;
    block.liveTarget = -1;
    if (block.quarterNotesPerSample > 0.0)
    {
        if (const auto live = decodeLiveAutomationValue (liveAutomationValue.load()))
        {
            block.liveSound = live->sound;
            block.liveTarget = live->targetRow;
            block.liveValue = live->value;
        }
    }

    block.lanes = automationStore.beginRead();

    // Only last block's targets can hold an offset: clearing those alone spares a
    // 4 KB fill on every block.
    for (size_t s = 0; s < block.offsets.size(); ++s)
        block.automated[s].forEach ([&] (int t) { block.offsets[s][(size_t) t] = 0.0f; });
    block.automated.fill ({});

    block.automationOn = automationEnabled.load();
    if (block.automationOn && block.lanes != nullptr)
    {
        for (const auto& lane : block.lanes->lanes)
        {
            if (! lane.enabled || lane.sound < 0 || lane.sound >= numSounds
                || lane.targetIndex < 0 || lane.targetIndex >= numAutomationTargets
                || automationParameters[(size_t) lane.sound][(size_t) lane.targetIndex] == nullptr)
                continue;

            block.offsets[(size_t) lane.sound][(size_t) lane.targetIndex]
                += static_cast<float> (laneOffset (lane, block.position, block.quarterNotesPerBar));
            block.automated[(size_t) lane.sound].set (lane.targetIndex);
        }
    }

    if (block.liveSound >= 0)
    {
        if (auto* parameter = automationParameters[(size_t) block.liveSound][(size_t) block.liveTarget])
        {
            block.automated[(size_t) block.liveSound].set (block.liveTarget);
            block.offsets[(size_t) block.liveSound][(size_t) block.liveTarget] = block.liveValue - parameter->getValue();
        }
        else
        {
            block.liveSound = block.liveTarget = -1;
        }
    }

    // A target whose automation stopped is published once more, as 0.
    for (size_t s = 0; s < static_cast<size_t> (numSounds); ++s)
        (block.automated[s] | automatedTargets[s]).forEach ([&] (int t)
        {
            publishOffset (automationOffsets[s][(size_t) t], block.offsets[s][(size_t) t]);
        });
}

void KlavorinV2AudioProcessor::endBlockAutomation() noexcept
{
    block.lanes = nullptr;
    automationStore.endRead();
}

float KlavorinV2AudioProcessor::automatedNormalisedValue (int sound, int target, float offset) const noexcept
{
    if (sound == block.liveSound && target == block.liveTarget)
        return block.liveValue;
    const auto* parameter = automationParameters[(size_t) sound][(size_t) target];
    return juce::jlimit (0.0f, 1.0f, parameter->getValue() + offset);
}

//==============================================================================
void KlavorinV2AudioProcessor::assembleParameterRecords() noexcept
{
    for (size_t s = 0; s < static_cast<size_t> (numSounds); ++s)
    {
        if (! block.takingPart[s])
            continue;

        // Unchanged host values: the record already holds exactly what assembling would
        // write, except in the fields of targets automated now or in the last block.
        const auto changes = parameterChanges[s].load (std::memory_order_acquire);
        const bool hostValuesKept = parameterChangesBySound && recordAssembled[s] && changes == assembledParameterChanges[s];
        const auto automatedFields = block.automated[s] | automatedTargets[s];
        if (hostValuesKept && ! automatedFields.any())
            continue;
        assembledParameterChanges[s] = changes;
        recordAssembled[s] = true;
        ++recordRevision[s];

        auto& record = soundParameters[s];
        if (hostValuesKept)
            storeHostValuesOfTargets ((int) s, automatedFields);
        else
            for (size_t f = 0; f < DSP::drumParameterFields.size(); ++f)
                if (const auto* value = parameterValuePointers[s][f])
                    storeRawValue (record, DSP::drumParameterFields[f], value->load());

        block.automated[s].forEach ([&] (int t)
        {
            const auto* parameter = automationParameters[s][(size_t) t];
            const auto u = automatedNormalisedValue ((int) s, t, block.offsets[s][(size_t) t]);
            DSP::storeAutomationTargetValue (record, DSP::automationTargets[(size_t) t], parameter->convertFrom0to1 (u));
        });
    }
}

// The fields of the targets as the host values alone make them.
void KlavorinV2AudioProcessor::storeHostValuesOfTargets (int sound, TargetSet targets) noexcept
{
    const auto s = static_cast<size_t> (sound);
    targets.forEach ([&] (int t)
    {
        const auto* field = DSP::automationTargets[(size_t) t].field;
        const auto f = static_cast<size_t> (field - DSP::drumParameterFields.data());
        if (const auto* value = parameterValuePointers[s][f])
            storeRawValue (soundParameters[s], *field, value->load());
    });
}

void KlavorinV2AudioProcessor::handRecordToVoice (int sound)
{
    const auto s = static_cast<size_t> (sound);
    auto& voice = sounds[s];
    if (recordHandedOver[s] && recordRevisionInVoice[s] == recordRevision[s]
        && voiceRevisionAtHandOver[s] == voice.parametersRevision && voice.hasParameters)
        return;

    voice.setParameters (soundParameters[s]);
    recordHandedOver[s] = true;
    recordRevisionInVoice[s] = recordRevision[s];
    voiceRevisionAtHandOver[s] = voice.parametersRevision;
}

// The sound's record with its automated targets evaluated at a sample of the block.
DSP::DrumParameters KlavorinV2AudioProcessor::automatedRecordAt (int sound, int samplePosition) const noexcept
{
    const auto s = static_cast<size_t> (sound);
    auto record = soundParameters[s];
    const auto automated = block.automated[s];
    if (! automated.any() || samplePosition <= 0)
        return record;

    // While the transport stands the block-start offsets are the lanes' values anyway.
    auto offsets = block.offsets[s];
    const double q = block.quarterNotesPerSample;
    if (block.automationOn && q != 0.0 && block.lanes != nullptr)
    {
        offsets.fill (0.0f);
        const double position = block.position + q * samplePosition;
        for (const auto& lane : block.lanes->lanes)
            if (lane.enabled && lane.sound == sound && lane.targetIndex >= 0 && lane.targetIndex < numAutomationTargets)
                offsets[(size_t) lane.targetIndex] += static_cast<float> (laneOffset (lane, position, block.quarterNotesPerBar));
    }

    automated.forEach ([&] (int t)
    {
        const auto* parameter = automationParameters[s][(size_t) t];
        const auto u = automatedNormalisedValue (sound, t, offsets[(size_t) t]);
        DSP::storeAutomationTargetValue (record, DSP::automationTargets[(size_t) t], parameter->convertFrom0to1 (u));
    });
    return record;
}

// Pushes the masked targets of a fresh record into the sounding note. A note from
// the sequencer keeps its step locks on top, relative ones riding on the new base.
void KlavorinV2AudioProcessor::refreshLiveParameters (int sound, DSP::DrumParameters& fresh, TargetSet mask)
{
    const auto s = static_cast<size_t> (sound);
    auto& voice = sounds[s].voice();
    if (! voice.isSounding() || ! voice.hasNote)
        return;

    if (voice.fromSequencer)
        applySequencerLocks (fresh, soundLockSnapshots[s], lockParameters[s]);

    auto live = voice.parameters;
    mask.forEach ([&] (int t) { DSP::copyAutomationTarget (fresh, live, DSP::automationTargets[(size_t) t]); });

    if (live != voice.parameters)
        sounds[s].applyLiveParameters (live, false);
}

// At the start of a sound's turn: this block's targets, last block's (so that a
// target whose automation stopped returns to its plain value), and the targets of
// relative locks, whose base may have moved with the host parameter.
void KlavorinV2AudioProcessor::refreshAtStartOfTurn (int sound)
{
    const auto s = static_cast<size_t> (sound);
    auto mask = block.automated[s] | automatedTargets[s];

    // Only the set bits are visited: a note carries a few locks out of the 104.
    const auto& locks = soundLockSnapshots[s];
    const TargetSet relativeLocks { locks.relativeLow & locks.lockedLow, locks.relativeHigh & locks.lockedHigh };
    relativeLocks.forEach ([&] (int l)
    {
        if (l < numLockParameters && lockTargetIndex[(size_t) l] >= 0)
            mask.set (lockTargetIndex[(size_t) l]);
    });

    if (! mask.any())
        return;

    auto fresh = soundParameters[s];
    refreshLiveParameters (sound, fresh, mask);
}
