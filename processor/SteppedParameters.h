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
class SteppedParameterReporter : private juce::AudioProcessorParameter::Listener,
                                 private juce::Timer
{
public:
    // Listens to every integer and switch parameter of the processor.
    SteppedParameterReporter (juce::AudioProcessor& processor, bool echoEveryChange);
    ~SteppedParameterReporter() override;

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

    struct Stepped
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::unique_ptr<std::atomic<bool>> pending;
        std::unique_ptr<std::atomic<float>> reported;   // the step last told to the host
    };

    std::vector<Stepped> stepped;
    std::vector<int> steppedByIndex;   // parameter index to its entry in stepped, or -1
    const bool echoEveryChange;

    static constexpr int checkIntervalMilliseconds = 30;
};
