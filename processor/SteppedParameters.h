#pragma once

#include <JuceHeader.h>

#include <atomic>
#include <memory>
#include <vector>

// The integer and switch parameters move in whole steps, but a host may send any
// value between them. The plug-in plays and saves the nearest step; this puts that
// step back into the parameter and tells the host, so that what the host shows is
// what plays. JUCE's LV2 wrapper rounds the host's plain value before the parameter
// sees it, so under LV2 every change is echoed back to the host once.
//
// A host must hear of a change from its own message thread or, as a change of the
// processor's, from the audio thread. Inside a VST3 host on Linux the plug-in's
// message thread is a thread of its own until an editor attaches it to the host's run
// loop, and a host called from there races whatever its own threads are doing (a
// JUCE host crashes when the call meets it preparing). Until then the reports leave
// from the audio thread at the start of a block, and the wrapper passes them on with
// that block as output parameter changes. JUCE's LV2 wrapper only flags a change and
// sends it from its run call, so under LV2 and in the standalone the message thread
// reports.
class SteppedParameterReporter : private juce::AudioProcessorParameter::Listener,
                                 private juce::Timer
{
public:
    enum class Delivery
    {
        messageThread,
        hostThreadElseAudioThread   // the message thread when it is the host's, else the audio thread
    };

    // Listens to every integer and switch parameter of the processor.
    SteppedParameterReporter (juce::AudioProcessor& processor, bool echoEveryChange, Delivery delivery);
    ~SteppedParameterReporter() override;

    // Audio thread, at the start of each block: reports what the message thread handed
    // over. A single flag when nothing was.
    void deliverPending() noexcept
    {
        if (handedToAudioThread.load (std::memory_order_relaxed)
            && handedToAudioThread.exchange (false, std::memory_order_acquire))
        {
            anyPending.store (false, std::memory_order_relaxed);
            reportPending();
        }
    }

    // Has the message thread report to the host every stepped parameter that is not at
    // its default, the value a host takes from the plug-in's description.
    void reportAllNotAtDefault() noexcept;

    // The parameter's normalised value at its nearest step.
    static float nearestStep (const juce::RangedAudioParameter& parameter, float normalised);

private:
    // Any thread, the audio thread included: only flags, no locks, no allocation.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}

    // Message thread.
    void timerCallback() override;

    // The thread its delivery names: no locks of its own, no allocation.
    void reportPending() noexcept;
    void markPending (size_t entry) noexcept;

    struct Stepped
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::unique_ptr<std::atomic<bool>> pending;
        std::unique_ptr<std::atomic<float>> reported;   // the step last told to the host
    };

    std::vector<Stepped> stepped;
    std::vector<int> steppedByIndex;   // parameter index to its entry in stepped, or -1
    const bool echoEveryChange;
    const Delivery delivery;
    std::atomic<bool> anyPending { false };
    std::atomic<bool> handedToAudioThread { false };

    // Message thread: the pace of the checks, fast while reports flow and resting once
    // nothing has come for a while, so that an idle plug-in does not wake the message
    // thread thirty times a second for nothing.
    void setCheckInterval (int milliseconds);

    int quietChecks = 0;

    static constexpr int checkIntervalMilliseconds = 30;
    static constexpr int restingIntervalMilliseconds = 250;
    static constexpr int quietChecksBeforeResting = 10;
};
