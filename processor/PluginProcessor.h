#pragma once

#include <JuceHeader.h>

#include "dsp/AutomationTargets.h"
#include "dsp/DrumParameterFields.h"
#include "dsp/DrumParameters.h"
#include "dsp/DrumSound.h"
#include "presets/PresetManager.h"
#include "sequencer/SequencerState.h"

#include <array>
#include <atomic>
#include <memory>

class KlavorinV2AudioProcessor : public juce::AudioProcessor,
                                 public SequencerState
{
public:
    static constexpr int numSounds = 12;
    static constexpr int numPads = 12;
    static constexpr int numRecordFields = static_cast<int> (DSP::drumParameterFields.size());
    static constexpr int numLockParameters = SequencerState::numLockParameters;
    static constexpr int numAutomationTargets = DSP::numAutomationTargets;

    KlavorinV2AudioProcessor();
    ~KlavorinV2AudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Klavorin"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool isMidiEffect() const override { return false; }

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    //==============================================================================
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Note names with middle C (60) as "C3"; the pitch controls' text conversion.
    static juce::String midiNoteName (float value);
    static float midiNoteFromName (const juce::String& text);

    // The CPU block-log switch, taken once per process at the first block.
    static bool initBlockLog();

    // The sound that pad slot i plays, or -1 when its mapping entry names no sound.
    // Every reader of midiMapping goes through this, so no stored value can index out of range.
    int soundForPad (int padSlot) const noexcept;

    //==============================================================================
private:
    // Held while the members are torn down off the message thread (see the destructor).
    // Declared first so that it is released last.
    class TeardownLock;
    std::unique_ptr<TeardownLock> teardownLock;

public:
    juce::MidiKeyboardState keyboardState;

    // Pad slot (MIDI note 36 + i, sequencer row i) to sound index. Written by the
    // message thread while the audio thread reads it, hence one atomic per slot.
    std::array<std::atomic<int>, numPads> midiMapping;

    juce::AudioProcessorValueTreeState apvts;

    std::array<DSP::DrumSound, numSounds> sounds;

    juce::AudioBuffer<float> voiceBuffer;
    juce::AudioBuffer<float> tailBusBuffer;

    std::array<DSP::DrumParameters, numSounds> soundParameters;

    // Per sound and per record field (in the order of DSP::drumParameterFields): the
    // raw value of the host parameter of that field, or null where there is none.
    std::array<std::array<std::atomic<float>*, numRecordFields>, numSounds> parameterValuePointers {};

    // Per sound: the host parameter behind each lockable parameter (by its value in
    // SequencerState::SequencerLockParameter), or null where there is none.
    std::array<std::array<juce::RangedAudioParameter*, numLockParameters>, numSounds> lockParameters {};

    // Per sound: the host parameter of each row of DSP::automationTargets.
    std::array<std::array<juce::RangedAudioParameter*, numAutomationTargets>, numSounds> automationParameters {};

    // Automation offsets of the latest block, in normalised units, read by the editor.
    std::array<std::array<std::atomic<float>, numAutomationTargets>, numSounds> automationOffsets {};

    // Row of DSP::automationTargets with the lockable parameter's id, or -1.
    std::array<int, numLockParameters> lockTargetIndex {};
    int outputBusTargetIndex = -1;

    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<int> activeVoiceCount { 0 };

    // Last: it takes the parameter tree and unregisters from it when destroyed.
    // Sequencer engine: one event of the current block, and the queue the clock
    // fills for the per-sound rendering.
    struct SequencerTrigger
    {
        std::int32_t sampleOffset = 0;
        std::int32_t row = 0;
        float velocity = 0.0f;
        bool noteOn = false;
        SequencerLockSnapshot locks {};
    };

    static constexpr int triggerQueueCapacity = 1024;
    std::array<SequencerTrigger, triggerQueueCapacity> triggerQueue {};
    std::int32_t triggerQueueSize = 0;

    // Block phase 4: acts on the control notes and removes them from the block's MIDI.
    void handleMidiControlNotes (juce::MidiBuffer& midiMessages);
    // Block phase 6: the sequencer clock; fills triggerQueue and writes the sequencer's MIDI.
    void addSequencerMidi (juce::MidiBuffer& sequencerMidi, int numSamples);

    PresetManager presetManager;

private:
    // The host parameters behind the sequencer's automation queries.
    juce::RangedAudioParameter* getAutomationTargetParameter (int sound, int targetRow) const override;
    float getAppliedAutomationOffset (int sound, int targetRow) const override;
    juce::RangedAudioParameter* findHostParameter (const juce::String& parameterId) const override;

    static BusesProperties makeBusesProperties();
    void buildLockTargetIndex();
    void buildParameterCaches();
    void clearOutputs (juce::AudioBuffer<float>& buffer) const noexcept;
    void finishBlockLog (bool blockLogOn, int numSamples, std::int64_t blockStartNanos,
                         std::int64_t cpuStartNanos) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlavorinV2AudioProcessor)
};
