/*
 * Drives the plugin's processor one block at a time and measures what comes out on its buses. A
 * test prepares a BlockFixture, sets parameters and calls render, which stores the triggers, runs
 * processBlock and then moves the play head on. During processBlock the processor calls back into
 * injectTriggers, which copies the stored triggers into its queue. Audio and outgoing MIDI stay in
 * the fixture until the next render, where the peak functions can read them by channel or by bus.
 */
#pragma once

#include "processor/HostParameters.h"
#include "processor/PluginProcessor.h"

#include <JuceHeader.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace BlockTest
{
using Processor = KlavorinV2AudioProcessor;
using Lock = SequencerState::SequencerLockParameter;

// A play head whose answer the test sets; empty means "no position".
struct TestPlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override { return position; }
    juce::Optional<PositionInfo> position;

    // A playing host at a tempo, starting at ppq, advanced by the fixture after each block.
    void play (double ppq, double tempo, double sampleRate)
    {
        PositionInfo info;
        info.setPpqPosition (ppq);
        info.setBpm (tempo);
        info.setIsPlaying (true);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        position = info;
        rate = sampleRate;
    }

    void advance (int numSamples)
    {
        // A stopped host or one without a tempo keeps its position, as does a play head with no
        // position at all.
        if (! position.hasValue() || ! position->getIsPlaying() || ! position->getBpm().hasValue())
            return;
        // Samples divided by the rate are seconds, and BPM / 60 is quarter notes per second. At
        // 240 BPM and 48 kHz, 512 samples advance the position by about 0.0427.
        position->setPpqPosition (*position->getPpqPosition() + numSamples * *position->getBpm() / (rate * 60.0));
    }

    double rate = 48000.0;
};

// The offset counts samples from the start of the block, and the row is the sound to play. With
// noteOn false the step brings its locks but starts no note.
struct Trigger
{
    int sampleOffset = 0;
    int row = 0;
    float velocity = 1.0f;
    bool noteOn = true;
    SequencerState::SequencerLockSnapshot locks {};
};

inline void lock (SequencerState::SequencerLockSnapshot& snapshot, Lock parameter, float value, bool relative = false)
{
    snapshot.setLock (static_cast<int> (parameter), value, relative);
}

// Every parameter at its default, whatever the start-up kit set; pads map to their sounds.
inline void resetToDefaults (Processor& p)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    // Lanes and pad mapping are not among the host parameters, so the loop above does not reach
    // them.
    p.setAutomationLanes ({});
    for (int i = 0; i < Processor::numPads; ++i)
        p.midiMapping[(size_t) i].store (i);
}

inline void setParameter (Processor& p, int sound, const char* id, float value)
{
    // The value is given in the parameter's own units and converted to the 0 to 1 range the host
    // interface expects. The id must exist for the sound, as the pointer is used directly.
    auto* parameter = p.apvts.getParameter (HostParameters::idPrefix (sound) + id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// A processor with every parameter at its default (whatever the start-up kit set),
// sequencer triggers injected through the test seam, and a 24-channel host buffer.
struct BlockFixture
{
    // The processor keeps the address of this fixture as the context for injectTriggers, so the
    // fixture has to stay where it was built for as long as blocks are rendered.
    BlockFixture()
    {
        resetToDefaults (processor);
        processor.triggerSourceForTesting = &BlockFixture::injectTriggers;
        processor.triggerSourceContext = this;
    }

    // Members are destroyed in reverse order, so playHead goes before processor. Taking it out
    // first keeps the processor from holding a pointer to a play head that is gone.
    ~BlockFixture() { processor.setPlayHead (nullptr); }

    void prepare (double sampleRate, int blockSize)
    {
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        // The play head turns samples into quarter notes, so its rate has to follow the rate of
        // the processor.
        playHead.rate = sampleRate;
    }

    void set (int sound, const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter (HostParameters::idPrefix (sound) + id);
        jassert (parameter != nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    juce::RangedAudioParameter& parameter (int sound, const char* id)
    {
        return *processor.apvts.getParameter (HostParameters::idPrefix (sound) + id);
    }

    // A long, steady tone so that buses and tails are easy to see.
    void makeSustained (int sound, int outputBus)
    {
        // The tests check for sound long after the note, often a block or two later, so neither
        // source may decay in that time.
        set (sound, "oscDecay", 5.0f);
        set (sound, "noiseDecay", 5.0f);
        set (sound, "sourceMix", 0.5f);
        set (sound, "outputBus", (float) outputBus);
    }

    // Every stage on, the combs ringing: the most a sound can cost.
    void makeHeavy (int sound)
    {
        makeSustained (sound, sound + 1);
        // The waveform and the filter type further down vary with the sound, so the kit covers
        // waveforms 0 to 4 and filter types 0 to 3. Sound 7 gets waveform 2 and type 3.
        set (sound, "oscWaveform", (float) (sound % 5));
        set (sound, "xModAmount", 0.7f);
        set (sound, "cymbalStrike", 0.8f);
        set (sound, "metalDispBypass", 0.0f);
        set (sound, "metalCombBypass", 0.0f);
        set (sound, "metalFeedbackDb", -0.5f);
        set (sound, "metalCombFeedback", 0.98f);
        set (sound, "metalVibratoDepth", 0.8f);
        set (sound, "metalPhaseDistortion", 0.6f);
        set (sound, "metalDrive", 1.0f);
        set (sound, "stutterStrength", 1.0f);
        set (sound, "stutterLength", 0.4f);
        set (sound, "filterRes", 8.0f);
        set (sound, "filterEnvAmount", 0.8f);
        set (sound, "filterType", (float) (sound % 4));
        set (sound, "pitchEnvAmount", 0.5f);
        set (sound, "noiseStereo", 1.0f);
        set (sound, "distDrive", 18.0f);
        set (sound, "eqGain", 12.0f);
        set (sound, "masterVol", 1.0f);
    }

    static void noteOn (juce::MidiBuffer& midi, int note, int velocity, int position)
    {
        // The cast picks the overload that takes the velocity as a MIDI byte from 0 to 127. A
        // float would be read as 0 to 1.
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), position);
    }

    // Renders one block; the triggers and MIDI given are used for it alone.
    juce::AudioBuffer<float>& render (int numSamples, juce::MidiBuffer midi = {}, std::vector<Trigger> triggers = {})
    {
        // The triggers must be in place before processBlock, which fetches them through
        // injectTriggers. The returned reference is to the fixture's own buffer and holds this
        // block until the next call overwrites it; copy it to compare two blocks.
        pending = std::move (triggers);
        output.setSize (juce::jmax (processor.getTotalNumOutputChannels(), 2), numSamples, false, false, true);
        output.clear();
        // One buffer serves both ways: it goes in with the host's messages and comes back with the
        // outgoing ones.
        midiOut = std::move (midi);
        processor.processBlock (output, midiOut);
        playHead.advance (numSamples);
        // Clearing here keeps the triggers from playing again when a test calls processBlock
        // directly afterwards.
        pending.clear();
        return output;
    }

    static float peak (const juce::AudioBuffer<float>& buffer, int channel, int start = 0, int length = -1)
    {
        // A channel the buffer does not have counts as silent, so a test can ask for any bus of a
        // narrow buffer. A negative length means up to the end, and an empty span gives 0.
        if (channel >= buffer.getNumChannels())
            return 0.0f;
        if (length < 0)
            length = buffer.getNumSamples() - start;
        return length > 0 ? buffer.getMagnitude (channel, start, length) : 0.0f;
    }

    // Loudest sample of a 1-based bus (both channels) over a span.
    static float busPeak (const juce::AudioBuffer<float>& buffer, int bus, int start = 0, int length = -1)
    {
        // Bus 1 is channels 0 and 1, bus 3 is channels 4 and 5. This assumes stereo buses
        // throughout.
        return juce::jmax (peak (buffer, 2 * (bus - 1), start, length), peak (buffer, 2 * (bus - 1) + 1, start, length));
    }

    // Buses other than the one given that carry anything.
    static int otherBusesSounding (const juce::AudioBuffer<float>& buffer, int bus)
    {
        int count = 0;
        for (int b = 1; b <= 12; ++b)
            if (b != bus && busPeak (buffer, b) > 0.0f)
                ++count;
        return count;
    }

    // Static, because the processor stores a plain function pointer; the fixture comes back
    // through context.
    static void injectTriggers (Processor& p, int, void* context)
    {
        auto& fixture = *static_cast<BlockFixture*> (context);
        for (const auto& trigger : fixture.pending)
        {
            // Triggers that no longer fit into the queue are dropped, so the array is not written
            // past its end.
            if (p.triggerQueueSize >= Processor::triggerQueueCapacity)
                break;
            auto& entry = p.triggerQueue[(size_t) p.triggerQueueSize++];
            entry.sampleOffset = trigger.sampleOffset;
            entry.row = trigger.row;
            entry.velocity = trigger.velocity;
            entry.noteOn = trigger.noteOn;
            entry.locks = trigger.locks;
            // Writes the note the step stands for, row 2 as note 38, at the trigger's own offset.
            // Lock-only steps write none.
            if (trigger.noteOn && fixture.sequencerNotesToMidi)
                p.blockSequencerMidi.addEvent (juce::MidiMessage::noteOn (1, 36 + trigger.row, trigger.velocity), trigger.sampleOffset);
        }
    }

    Processor processor;
    TestPlayHead playHead;
    juce::AudioBuffer<float> output;
    juce::MidiBuffer midiOut;
    std::vector<Trigger> pending;
    bool sequencerNotesToMidi = false;
};

inline juce::MidiBuffer notes (std::initializer_list<std::pair<int, int>> noteAndPosition, int velocity = 100)
{
    juce::MidiBuffer midi;
    for (const auto& [note, position] : noteAndPosition)
        BlockFixture::noteOn (midi, note, velocity, position);
    return midi;
}

inline DSP::AutomationLane lane (int sound, const char* parameter, std::vector<DSP::AutomationPoint> points, double bars = 1.0)
{
    DSP::AutomationLane result;
    result.sound = sound;
    result.parameter = parameter;
    result.bars = bars;
    result.points = std::move (points);
    return result;
}

inline bool isSubnormal (float x) noexcept
{
    // For example 1e-40 is subnormal, being below the smallest normal float of about 1.18e-38.
    // Zero is not.
    return x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL;
}
} // namespace BlockTest
