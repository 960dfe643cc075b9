#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "processor/SteppedParameters.h"
#include "tests/support/SilentProcessor.h"

#include <atomic>
#include <thread>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// Runs the message loop until done says so, or for at most the given time.
bool runMessagesUntil (const std::function<bool()>& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    return done();
}

// The least a processor needs to hold one integer parameter and tell a host of its changes.
class SteppedHost : public TestSupport::SilentProcessor,
                    private juce::AudioProcessorListener
{
public:
    SteppedHost()
    {
        addParameter (steps = new juce::AudioParameterInt (juce::ParameterID { "steps", 1 }, "Steps", 0, 4, 0));
        addListener (this);
    }
    ~SteppedHost() override { removeListener (this); }

    juce::AudioParameterInt* steps = nullptr;
    std::atomic<int> reports { 0 };
    std::atomic<float> lastReported { -1.0f };

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float value) override
    {
        lastReported = value;
        ++reports;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const juce::AudioProcessorListener::ChangeDetails&) override {}
};
} // namespace

// The check rests while nothing is pending, so that an idle plug-in does not wake the message
// thread for nothing; an off-step value that comes after a long quiet, from the message
// thread or from another, is still put back on its step and reported.
TEST (SteppedParameters, ChangesAfterAQuietSpellAreStillReported)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    SteppedHost host;
    SteppedParameterReporter reporter (host, false, SteppedParameterReporter::Delivery::messageThread);
    const auto nearestOf = [&host] (float sent) { return SteppedParameterReporter::nearestStep (*host.steps, sent); };

    for (const bool fromAnotherThread : { false, true })
    {
        // Long enough for the check to slow down to its resting pace.
        runMessagesUntil ([] { return false; }, 600);
        const int before = host.reports.load();
        const float sent = fromAnotherThread ? 0.62f : 0.3f;   // plain 2.48 and 1.2: steps 2 and 1

        // The host's own change counts as one report; the reporter's correction as another.
        if (fromAnotherThread)
            std::thread ([&host, sent] { host.steps->setValueNotifyingHost (sent); }).join();
        else
            host.steps->setValueNotifyingHost (sent);

        EXPECT_TRUE (runMessagesUntil ([&] { return host.reports.load() >= before + 2; }, 3000)) << fromAnotherThread;
        EXPECT_FLOAT_EQ (host.lastReported.load(), nearestOf (sent)) << fromAnotherThread;
        EXPECT_FLOAT_EQ (static_cast<juce::AudioProcessorParameter*> (host.steps)->getValue(), nearestOf (sent)) << fromAnotherThread;
    }
}
