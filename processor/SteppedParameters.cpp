/*
 * Snaps integer and boolean parameters back onto a whole step after a change and tells the host
 * the snapped value. A listener callback flags its entry and then anyPending; the timer sees
 * anyPending and either runs reportPending itself or raises handedToAudioThread for
 * deliverPending. Each entry's flag is taken with an exchange, so two threads cannot both report
 * the same change. The vectors are filled before the listeners are attached and keep their size
 * afterwards, which lets other threads index them without a lock.
 */
#include "processor/SteppedParameters.h"

#include <cmath>

namespace
{
bool isStepped (const juce::AudioProcessorParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr
        || dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr;
}
} // namespace

SteppedParameterReporter::SteppedParameterReporter (juce::AudioProcessor& processor, bool echoEveryChangeToHost,
                                                    Delivery deliveredFrom)
    : echoEveryChange (echoEveryChangeToHost), delivery (deliveredFrom)
{
    const auto& parameters = processor.getParameters();
    steppedByIndex.assign ((size_t) parameters.size(), -1);

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || ! isStepped (*ranged) || parameter->getParameterIndex() < 0
            || parameter->getParameterIndex() >= parameters.size())
            continue;

        steppedByIndex[(size_t) parameter->getParameterIndex()] = (int) stepped.size();
        // The atomics sit behind pointers because an atomic cannot be moved, and a growing vector
        // has to move its entries.
        stepped.push_back ({ ranged, std::make_unique<std::atomic<bool>> (false),
                             std::make_unique<std::atomic<float>> (ranged->getValue()) });
    }

    for (auto& entry : stepped)
        entry.parameter->addListener (this);

    startTimer (checkIntervalMilliseconds);
}

SteppedParameterReporter::~SteppedParameterReporter()
{
    stopTimer();
    for (auto& entry : stepped)
        entry.parameter->removeListener (this);
}

float SteppedParameterReporter::nearestStep (const juce::RangedAudioParameter& parameter, float normalised)
{
    // An infinite or NaN input falls back to the default. With a range of 0 to 4, an input of 0.3
    // becomes 1.2, snaps to 1 and returns as 0.25.
    const float clamped = std::isfinite (normalised) ? juce::jlimit (0.0f, 1.0f, normalised) : parameter.getDefaultValue();
    return parameter.convertTo0to1 (parameter.convertFrom0to1 (clamped));
}

void SteppedParameterReporter::reportAllNotAtDefault() noexcept
{
    for (size_t entry = 0; entry < stepped.size(); ++entry)
        if (stepped[entry].parameter->getValue() != stepped[entry].parameter->getDefaultValue())
            markPending (entry);
}

void SteppedParameterReporter::markPending (size_t entry) noexcept
{
    stepped[entry].pending->store (true);
    anyPending.store (true, std::memory_order_release);

    // Only the message thread may touch the timer; other threads wait for the resting check.
    if (juce::MessageManager::existsAndIsCurrentThread())
        setCheckInterval (checkIntervalMilliseconds);
}

void SteppedParameterReporter::setCheckInterval (int milliseconds)
{
    if (milliseconds == checkIntervalMilliseconds)
        quietChecks = 0;
    // Starting a running timer begins its countdown again, so restarting at an unchanged interval
    // would let a steady stream of changes keep postponing the check.
    if (getTimerInterval() != milliseconds)
        startTimer (milliseconds);
}

void SteppedParameterReporter::parameterValueChanged (int parameterIndex, float newValue)
{
    if (parameterIndex < 0 || parameterIndex >= (int) steppedByIndex.size())
        return;
    const int entry = steppedByIndex[(size_t) parameterIndex];
    if (entry < 0)
        return;

    const auto& e = stepped[(size_t) entry];
    const bool offStep = newValue != nearestStep (*e.parameter, newValue);
    if (offStep || (echoEveryChange && newValue != e.reported->load()))
        markPending ((size_t) entry);
}

void SteppedParameterReporter::timerCallback()
{
    if (! anyPending.load (std::memory_order_acquire))
    {
        // Ten empty checks are counted and the eleventh slows the timer, about a third of a second
        // after the last activity.
        if (quietChecks < quietChecksBeforeResting)
            ++quietChecks;
        else
            setCheckInterval (restingIntervalMilliseconds);
        return;
    }

    setCheckInterval (checkIntervalMilliseconds);

    // A message thread JUCE started itself is the plug-in's own, not the host's.
    if (delivery == Delivery::hostThreadElseAudioThread && juce::Thread::getCurrentThread() != nullptr)
    {
        // anyPending stays set here, so later checks repeat the hand-over until deliverPending
        // clears it.
        handedToAudioThread.store (true, std::memory_order_release);
        return;
    }

    // Cleared before the scan, so that a change arriving during it raises the flag again for the
    // next check.
    anyPending.store (false, std::memory_order_relaxed);
    reportPending();
}

void SteppedParameterReporter::reportPending() noexcept
{
    for (auto& entry : stepped)
    {
        if (! entry.pending->exchange (false))
            continue;

        // Set even when the parameter already holds the step: the host is told either way.
        const float step = nearestStep (*entry.parameter, entry.parameter->getValue());
        // Stored before the host is notified: that call re-enters parameterValueChanged, which
        // would otherwise see a new value and echo it again.
        entry.reported->store (step);
        entry.parameter->setValueNotifyingHost (step);
    }
}
