/*
 * Lets sequencer code run in tests without the plug-in processor by answering the virtual hooks of
 * SequencerState from plain tables. Lookups by id go to the parameters a test has added, while
 * automation targets and offsets come from two arrays the test fills itself. Adding a parameter
 * does not make it an automation target. Reported edits are only counted.
 */
#pragma once

#include "sequencer/SequencerState.h"

#include <JuceHeader.h>

#include <array>
#include <map>
#include <memory>

// Host parameters of a few ids with the ranges the plug-in registers, owned by the
// fixture, so lock snapping and automation queries can be tested without the processor.
struct TestParameters
{
    juce::RangedAudioParameter* add (const juce::String& id, juce::NormalisableRange<float> range, float defaultValue)
    {
        owned.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 0 }, id, range, defaultValue));
        // Adding an id again redirects the lookup to the new parameter, while the old one stays in
        // owned, so pointers handed out earlier remain valid.
        byId[id] = owned.back().get();
        return owned.back().get();
    }

    juce::RangedAudioParameter* addInt (const juce::String& id, int minimum, int maximum, int defaultValue)
    {
        owned.push_back (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 0 }, id, minimum, maximum, defaultValue));
        byId[id] = owned.back().get();
        return owned.back().get();
    }

    juce::RangedAudioParameter* addBool (const juce::String& id, bool defaultValue)
    {
        owned.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 0 }, id, defaultValue));
        byId[id] = owned.back().get();
        return owned.back().get();
    }

    static juce::NormalisableRange<float> range (float minimum, float maximum, float interval, float skew = 1.0f)
    {
        return { minimum, maximum, interval, skew };
    }

    // Sets a parameter to a value in its own unit.
    static void set (juce::RangedAudioParameter& parameter, float value)
    {
        // setValueNotifyingHost expects a normalised 0..1 value, hence the conversion.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value));
    }

    juce::RangedAudioParameter* find (const juce::String& id) const
    {
        const auto it = byId.find (id);
        return it != byId.end() ? it->second : nullptr;
    }

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> owned;
    std::map<juce::String, juce::RangedAudioParameter*> byId;
};

// The storage with the three parameter hooks answered from TestParameters.
class TestSequencer : public SequencerState
{
public:
    TestParameters parameters;
    // Targets start as null until a test assigns them.
    std::array<std::array<juce::RangedAudioParameter*, DSP::numAutomationTargets>, numRows> targetParameters {};
    std::array<std::array<float, DSP::numAutomationTargets>, numRows> offsets {};

    // What the edits reported.
    int editsMarked = 0;
    // A notifying edit raises both counters, a silent one only editsMarked.
    int hostNotices = 0;

    void markSequenceEdited (bool notifyHost) override
    {
        ++editsMarked;
        if (notifyHost)
            notifyHostOfStateChange();
    }

    void notifyHostOfStateChange() override { ++hostNotices; }

protected:
    juce::RangedAudioParameter* getAutomationTargetParameter (int sound, int targetRow) const override
    {
        // The indices are not checked, so callers must stay within the rows and targets of the
        // array.
        return targetParameters[(size_t) sound][(size_t) targetRow];
    }

    float getAppliedAutomationOffset (int sound, int targetRow) const override
    {
        return offsets[(size_t) sound][(size_t) targetRow];
    }

    juce::RangedAudioParameter* findHostParameter (const juce::String& parameterId) const override
    {
        return parameters.find (parameterId);
    }
};
