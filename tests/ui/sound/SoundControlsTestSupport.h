/*
 * Provides the shared base for the sound panel tests: a processor with an emptied lock store, a
 * panel built on demand, and counters for what the host is told. A test calls makePanel, does its
 * setup, then calls listen, and from there on counts notices from zero. The remaining helpers
 * translate between plain parameter values and the normalised range, and read locks straight from
 * the processor.
 */
#pragma once

#include <JuceHeader.h>

#include "processor/HostParameters.h"
#include "processor/PluginProcessor.h"
#include "ui/sound/SoundControlsComponent.h"

#include <gtest/gtest.h>

#include <memory>

namespace SoundPanelTest
{
struct HostNotices : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++parameterChanges; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other kinds of change, such as latency, arrive through the same callback and are left
        // out of the count.
        if (details.nonParameterStateChanged)
            ++stateChanges;
    }
    int parameterChanges = 0;
    int stateChanges = 0;
};

// Describes a single click without a drag: the press position and time equal the current ones, and
// the component is both the target and the originator.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}

class Fixture : public ::testing::Test
{
protected:
    // Each test begins with no locks, automation lanes or copied sound, whatever the processor
    // holds when it is constructed.
    Fixture()
    {
        for (int p = 0; p < SequencerState::numPatterns; ++p)
            for (int lane = 0; lane < SequencerState::numRows; ++lane)
                for (int s = 0; s < SequencerState::numSteps; ++s)
                    processor.clearSequencerLocks (p, lane, s);

        processor.setAutomationLanes ({});
        processor.presetManager.copiedSoundParameters.clear();
    }

    ~Fixture() override
    {
        // The counters are destroyed before the processor, which would otherwise keep a pointer to
        // them.
        if (listening)
            processor.removeListener (&notices);
    }

    void makePanel()
    {
        panel = std::make_unique<SoundControlsComponent> (processor);
        panel->setSize (1200, 900);
    }

    void listen()
    {
        processor.addListener (&notices);
        listening = true;
        // Setup may have marked the sequence as changed, so the flag is cleared here and later
        // shows only the test's own edits.
        processor.presetManager.sequenceDirty = false;
    }

    juce::RangedAudioParameter& parameter (int sound, const juce::String& id)
    {
        auto* found = processor.apvts.getParameter (HostParameters::idPrefix (sound) + id);
        EXPECT_NE (found, nullptr) << id;
        return *found;
    }

    float plain (int sound, const juce::String& id)
    {
        auto& p = parameter (sound, id);
        return p.convertFrom0to1 (p.getValue());
    }

    void setPlain (int sound, const juce::String& id, float value)
    {
        auto& p = parameter (sound, id);
        // Notifies the host, so a call made after listen adds to the parameter change count.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    static int lockIndex (const char* id) { return SequencerState::findSequencerLockParameter (id); }

    bool locked (int pattern, int lane, int step, const char* id) const
    {
        return processor.getSequencerLockSnapshot (pattern, lane, step).isLocked (lockIndex (id));
    }

    bool relative (int pattern, int lane, int step, const char* id) const
    {
        return processor.getSequencerLockSnapshot (pattern, lane, step).isRelative (lockIndex (id));
    }

    float lockValue (int pattern, int lane, int step, const char* id) const
    {
        // Reads the stored number without looking at the lock flag, so pair it with locked when it
        // matters whether the step has a lock.
        return processor.sequencerLockValues[(size_t) pattern][(size_t) lane][(size_t) step][(size_t) lockIndex (id)].load();
    }

    // Searches the whole store, so a lock written to the wrong pattern, lane or step is noticed
    // too.
    bool anyLock() const
    {
        for (int p = 0; p < SequencerState::numPatterns; ++p)
            for (int lane = 0; lane < SequencerState::numRows; ++lane)
                for (int s = 0; s < SequencerState::numSteps; ++s)
                    if (processor.getSequencerLockSnapshot (p, lane, s).hasLocks())
                        return true;
        return false;
    }

    // Declared first so that it outlives the panel, which is built on a reference to it.
    KlavorinV2AudioProcessor processor;
    std::unique_ptr<SoundControlsComponent> panel;
    HostNotices notices;
    bool listening = false;
};
} // namespace SoundPanelTest
