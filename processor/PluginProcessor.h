#pragma once

#include <JuceHeader.h>

#include "dsp/AutomationTargets.h"
#include "dsp/DrumParameterFields.h"
#include "dsp/DrumParameters.h"
#include "dsp/DrumSound.h"
#include "presets/PresetManager.h"
#include "processor/SampleFiles.h"
#include "processor/SteppedParameters.h"
#include "sequencer/PatternGenerator.h"
#include "sequencer/SequencerState.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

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

    // The sequence's edit mark is the preset manager's sequenceDirty.
    void markSequenceEdited (bool notifyHost) override;
    void notifyHostOfStateChange() override;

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

    // Puts a host's value between two steps back on the nearest step and tells the host.
    std::unique_ptr<SteppedParameterReporter> steppedParameters;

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

    // Moves on every change of one of the sound's host parameters, made on any thread: the
    // editor's cue that the host changed something while the editor rested.
    std::uint32_t parameterChangeCount (int sound) const noexcept
    {
        return sound >= 0 && sound < numSounds ? parameterChanges[(size_t) sound].load (std::memory_order_acquire) : 0u;
    }

    //==============================================================================
    // Block processing: the transport view, automation in the block and the
    // per-sound events. (processor/BlockProcessing.cpp, ParameterRecords.cpp,
    // SoundRendering.cpp)

    // A set of automation-target rows, walked in ascending order.
    struct TargetSet
    {
        std::uint64_t low = 0, high = 0;

        void set (int row) noexcept          { (row < 64 ? low : high) |= std::uint64_t { 1 } << (row & 63); }
        bool test (int row) const noexcept   { return row >= 0 && row < numAutomationTargets && (((row < 64 ? low : high) >> (row & 63)) & 1u) != 0; }
        bool any() const noexcept            { return (low | high) != 0; }
        TargetSet operator| (TargetSet other) const noexcept { return { low | other.low, high | other.high }; }

        template <typename Function>
        void forEach (Function&& function) const noexcept
        {
            for (auto word = low; word != 0; word &= word - 1)
                function (__builtin_ctzll (word));
            for (auto word = high; word != 0; word &= word - 1)
                function (64 + __builtin_ctzll (word));
        }
    };

    // One note start or lock step of the sound being rendered.
    struct SoundEvent
    {
        std::int32_t sampleOffset = 0;
        std::int32_t note = 0;
        float velocity = 0.0f;
        const SequencerLockSnapshot* locks = nullptr;
        bool noteOn = true;
        bool fromSequencer = false;
    };

    static constexpr int soundEventCapacity = 512;
    std::array<SoundEvent, soundEventCapacity> soundEvents {};

    // The locks of each sound's latest sequencer note, extended by later lock-only steps.
    std::array<SequencerLockSnapshot, numSounds> soundLockSnapshots {};

    // The targets each sound had automated in the previous block.
    std::array<TargetSet, numSounds> automatedTargets {};

    // The block's MIDI scratch, sized in prepareToPlay so that the audio thread
    // does not allocate: the sequencer's notes (phase 6) and the on-screen pad
    // notes (phase 5).
    juce::MidiBuffer blockSequencerMidi;
    juce::MidiBuffer padNoteMidi;

    // Test seam: when set, called in phase 6 right after the clock; it may append
    // entries to triggerQueue. Never set by the system itself.
    using TriggerSource = void (*) (KlavorinV2AudioProcessor&, int numSamples, void* context);
    TriggerSource triggerSourceForTesting = nullptr;
    void* triggerSourceContext = nullptr;

    // Test seam: when set, every block plays its sounds one after another, as a block
    // with note starts does. Never set by the system itself.
    bool soundsInTurnForTesting = false;

private:
    // What the phases of one block share; meaningless outside processBlock.
    struct BlockState
    {
        int numSamples = 0;
        double position = 0.0;
        double quarterNotesPerBar = 4.0;
        double quarterNotesPerSample = 0.0;

        bool automationOn = false;
        const DSP::AutomationStore::Snapshot* lanes = nullptr;
        int liveSound = -1;
        int liveTarget = -1;
        float liveValue = 0.0f;
        std::array<std::array<float, numAutomationTargets>, numSounds> offsets {};
        std::array<TargetSet, numSounds> automated {};

        std::array<bool, numSounds> takingPart {};
        std::array<bool, numSounds> startsNote {};
        bool noSolo = true;
        std::array<int, numSounds> busFirstChannel {};
        std::array<int, numSounds> busChannelCount {};
        bool channelMapReady = false;

        juce::AudioBuffer<float>* output = nullptr;
        int sound = 0;
        bool audible = false;
        // Set while the sounds render into their own buffers and keep their spans,
        // added to the outputs once every sound is done (renderSoundsInWaves).
        bool ownBuffers = false;

        bool blockLogOn = false;
        std::int64_t timerStartNanos = 0;
        std::int64_t cpuStartNanos = -1;
        std::int64_t elapsedMicroseconds = 0;
    };

    BlockState block;

    // Host-parameter changes counted per sound, so that a block assembles only the
    // records whose parameters moved. A processor listener hears a change after every
    // parameter listener, the parameter tree's included, so the count moves only once
    // the raw value is stored. Counted by position, which only the layout's order
    // (checked while the caches are built) ties to a sound.
    class ParameterChangeCounter;
    std::unique_ptr<ParameterChangeCounter> parameterChangeCounter;
    std::array<std::atomic<std::uint32_t>, numSounds> parameterChanges {};
    std::array<std::uint32_t, numSounds> assembledParameterChanges {};
    std::array<bool, numSounds> recordAssembled {};
    bool parameterChangesBySound = false;

    // Moves whenever a sound's record is written, so that handing the record to its
    // voice (which compares the two records field by field) is skipped while neither
    // side changed: what the voice last took, and the voice's own count at that time.
    std::array<std::uint32_t, numSounds> recordRevision {};
    std::array<std::uint32_t, numSounds> recordRevisionInVoice {};
    std::array<std::uint32_t, numSounds> voiceRevisionAtHandOver {};
    std::array<bool, numSounds> recordHandedOver {};
    void handRecordToVoice (int sound);

    // Phases of processBlock, in order.
    void growScratchBuffers (int numSamples);
    void clearOutputs (juce::AudioBuffer<float>& buffer) const noexcept;
    void mergePadNotes (juce::MidiBuffer& midiMessages, int numSamples);
    void runSequencerClock (int numSamples);
    void readTransport (int numSamples) noexcept;
    void beginBlockAutomation() noexcept;
    void endBlockAutomation() noexcept;
    void startBlockTimer() noexcept;
    void findSoundsTakingPart (const juce::MidiBuffer& midiMessages) noexcept;
    void prefetchNoteStarts() const noexcept;
    void prefetchNextBlockNotes() const noexcept;
    void assembleParameterRecords() noexcept;
    int renderSounds (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midiMessages);
    void mergeSequencerMidi (juce::MidiBuffer& midiMessages, int numSamples);
    void updateCpuLoad (int numSamples) noexcept;
    void writeBlockLog (int numSamples) noexcept;

    // Automation and parameter records within the block.
    DSP::DrumParameters automatedRecordAt (int sound, int samplePosition) const noexcept;
    void refreshLiveParameters (int sound, DSP::DrumParameters& fresh, TargetSet mask);
    void refreshAtStartOfTurn (int sound);
    void storeHostValuesOfTargets (int sound, TargetSet targets) noexcept;
    float automatedNormalisedValue (int sound, int target, float offset) const noexcept;

    // Per-sound rendering.
    void computeOutputChannelMap() noexcept;
    bool renderSound (int sound, const juce::MidiBuffer& midiMessages);
    int collectSoundEvents (int sound, const juce::MidiBuffer& midiMessages) noexcept;
    void startNote (int sound, const SoundEvent& event, const DSP::DrumParameters& record);
    void applyLockStep (int sound, const SoundEvent& event, const DSP::DrumParameters& record);
    void chokeOtherSounds (int sound, int chokeGroup);
    void renderSegment (int startSample, int numSamples);
    void routeSegment (int startSample, int numSamples, int outputBus);

    // The buses a span of the current sound goes to: its voice's and its tail's.
    struct SegmentRoute
    {
        int voiceBus = 0;
        int tailBus = 0;
    };
    SegmentRoute chooseRoute (int outputBus) noexcept;
    void addSegment (SegmentRoute route, int startSample, int numSamples) noexcept;

    // A block without note starts or chunked automation plays every sound as one span,
    // and no sound's turn changes another's: the voices' filters then run side by side.
    bool canRenderSoundsTogether (const juce::MidiBuffer& midiMessages) const noexcept;
    int renderSoundsTogether();

    // A block with note starts or chunked automation: each sound steps through its
    // spans and events as its turn would, and the spans of all sounds at the same
    // step are filtered side by side. Every sound renders into a buffer of its own and
    // keeps its spans, which are added in the sounds' order at the end, so each output
    // sample sums the same values in the same order. Sounds that may choke or be
    // choked in the block take their turns one after another first.
    struct SoundTurn
    {
        int firstEvent = 0, numEvents = 0, nextEvent = 0;
        int position = 0, cursor = 0, segmentEnd = 0;
        bool wasSounding = false, started = false;
        bool inSegment = false, chunked = false, spanBeforeEventDone = false, lastSegmentDone = false;
    };
    struct SoundSpan
    {
        int sound = 0, startSample = 0, numSamples = 0, outputBus = 0;
    };
    struct KeptSpan
    {
        int sound = 0, startSample = 0, numSamples = 0;
        SegmentRoute route;
    };
    static constexpr int laneBlockCapacity = 1024;
    static constexpr int keptSpanCapacity = soundEventCapacity + numSounds * (laneBlockCapacity / 64 + 2);
    std::array<juce::AudioBuffer<float>, numSounds> soundVoiceBuffers, soundTailBuffers;
    std::array<SoundEvent, soundEventCapacity> waveEvents {};
    std::array<SoundTurn, numSounds> soundTurns {};
    std::array<KeptSpan, keptSpanCapacity> keptSpans {};
    std::array<bool, numSounds> soundAudible {};
    int numKeptSpans = 0;

    bool collectWaveEvents (const juce::MidiBuffer& midiMessages) noexcept;
    std::array<bool, numSounds> findSoundsThatMayChoke() const noexcept;
    int renderSoundsInWaves (const juce::MidiBuffer& midiMessages);
    void beginSoundTurn (int sound);
    bool nextSoundSpan (int sound, SoundSpan& span);
    void startTurnSegment (SoundTurn& turn, int startSample, int endSample) noexcept;
    void addKeptSpans() noexcept;
    juce::AudioBuffer<float>& currentVoiceBuffer() noexcept
    {
        return block.ownBuffers ? soundVoiceBuffers[(size_t) block.sound] : voiceBuffer;
    }
    juce::AudioBuffer<float>& currentTailBuffer() noexcept
    {
        return block.ownBuffers ? soundTailBuffers[(size_t) block.sound] : tailBusBuffer;
    }
    void addToOutputBus (const juce::AudioBuffer<float>& source, int startSample, int numSamples, int outputBus) noexcept;

public:
    // End of block processing.
    //==============================================================================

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

    //==============================================================================
    // Sequencer clock, step engine, humanisation and pattern generation
    // (sequencer/SequencerClock.cpp, sequencer/Humanisation.cpp, sequencer/PatternGenerator.cpp).
    // Everything from here to the end of the block is the audio thread's alone,
    // except the pattern generator, which runs on the message thread.

    // For prepareToPlay: forgets the host position the clock followed, asks the next
    // playing block to drop humanise-delayed triggers, and sizes the control-note
    // filter's buffer so that filtering allocates nothing.
    void prepareSequencer (double sampleRate, int maximumBlockSize);

    // Bytes that a sequencer MIDI buffer needs so that the clock never grows it in a
    // block of up to maximumBlockSize samples (for MidiBuffer::ensureSize).
    static std::size_t sequencerMidiBytesPerBlock (double sampleRate, int maximumBlockSize) noexcept;

    // A hit moved off its tick by humanisation: late (slot 0) or fired early (slot 1).
    struct DelayedTrigger
    {
        SequencerTrigger trigger {};
        bool pending = false;
    };

    // The tick of a step that already sounded early, so that its own tick skips it.
    struct EarlyTriggerMark
    {
        std::int64_t tick = 0;
        bool pending = false;
    };

    static constexpr int lateTriggerSlot = 0;
    static constexpr int earlyTriggerSlot = 1;

    std::int32_t tickInBar = 0;
    std::int64_t internalTickCount = 0;
    std::int64_t patternStartTick = 0;
    std::uint16_t sequencerNotesOn = 0;
    // Exact distance from the start of the block to the next internal tick; the
    // fraction is carried, so the ticks keep the tempo on average.
    double samplesToNextTick = 0.0;
    std::array<std::array<DelayedTrigger, 2>, numRows> delayedTriggers {};
    std::array<EarlyTriggerMark, numRows> earlyTriggerMarks {};
    bool hostSyncActive = false;
    double expectedHostPpq = 0.0;
    double nextTickPpq = 0.0;
    std::int64_t sequencerTick = 0;
    // The internal transport position in quarter notes; the clock zeroes it on a restart.
    double internalPpq = 0.0;

    // The rows whose step with a hit begins at the first tick of the next block (taken
    // to be of this block's size), and those steps: worked out at the end of the clock's
    // run, so that the block before can ask for what those note starts will read.
    std::uint16_t rowsHittingNextBlock = 0;
    std::array<std::int32_t, numRows> stepsHittingNextBlock {};

    void processSequencerTick (std::int64_t tick, int tickInBarIndex, int sampleOffset, int nextTickOffset, double samplesPerTick);
    void endSequencerTick (int tickInBarIndex);
    void sendSequencerNoteOffs (int sampleOffset, std::uint16_t keepMask);

    void clearDelayedSequencerTriggers() noexcept;
    void fireDelayedSequencerTriggers (int untilSample, bool anySolo);
    void flushDelayedSequencerTriggers();

    // Message thread: fills a pattern with a groove that suits the sounds' names.
    void randomizeSequencerPattern (int pattern, juce::Random& random);
    void generateSequencerRow (int row);

private:
    void runHostSyncedClock (const juce::AudioPlayHead::PositionInfo& position, int numSamples);
    void runInternalClock (int numSamples);
    // The clock's next tick and its distance from the next block's start.
    void findRowsHittingNextBlock (std::int64_t tick, double samplesAhead, int numSamples) noexcept;
    void runHostTicks (double originPpq, double quartersPerSample, int fromSample, double endPpq, int numSamples,
                       double samplesPerTick);
    void endSequencerBar (std::int64_t tickCount);
    void emitSequencerNote (int row, int sampleOffset, float velocity);
    void queueSequencerTrigger (const SequencerTrigger& trigger) noexcept;
    bool isSequencerRowAudible (int row, bool anySolo) const noexcept;
    bool anySequencerRowSoloed() const noexcept;
    float readStepVelocity (int pattern, int row, int step) noexcept;

    juce::MidiBuffer* sequencerMidiOut = nullptr;   // the block's sequencer MIDI while the clock runs
    juce::MidiBuffer controlNoteKeptMidi;           // what the control-note filter keeps, sized ahead
    bool humanizeThisBlock = false;
    double clockSampleRate = 0.0;
    int clockBlockSize = 0;
    double internalSamplesPerTick = 0.0;
    double lastHostBpm = 120.0;
    float lastInternalBpm = 120.0f;
    // The first tick at or past the end of the loop the host is playing (no tick
    // when it plays no loop): nothing there is reached, so nothing there fires early.
    std::int64_t hostLoopEndTick = std::numeric_limits<std::int64_t>::max();
    std::array<float, numRows> lastStepVelocity = [] { std::array<float, numRows> v {}; v.fill (1.0f); return v; }();

    // The pattern generator's state for one call of randomizeSequencerPattern.
    struct PatternGeneration
    {
        int pattern = 0;
        juce::Random* random = nullptr;
        std::array<DrumRole, numRows> roles {};
        int anchorRow = numRows;
        bool fourOnTheFloor = false;
        std::array<bool, ticksPerBar> openHatTicks {};
        bool anyHit = false;
    };
    PatternGeneration patternGeneration;

public:
    // End of the sequencer clock, step engine, humanisation and pattern generation.
    //==============================================================================

    //==============================================================================
    // Pad samples, plug-in state and preset hooks
    // (processor/PadSamples.cpp, sequencer/SequencerStateXml.cpp, sequencer/PluginState.cpp,
    // sequencer/PresetHooks.cpp)

    // Outside sample data beyond these is refused unread: far above any drum sample, far
    // below what would exhaust the host's memory.
    static constexpr int maxSampleChannels = 16;
    static constexpr juce::int64 maxSampleFrames = 1 << 24;
    static constexpr juce::int64 maxSampleValues = 1 << 25;
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 768000.0;

    enum class SampleLoadResult
    {
        loaded,
        // The file is of a known format but holds no audio frames; nothing changed.
        noAudio,
        // No format reads the file, it is damaged or beyond the limits, or the sound is out of
        // range; nothing changed.
        notLoaded
    };

    // Reads the file into the sound's voice, records it as 16-bit WAV in the state and names
    // the sound after the file.
    SampleLoadResult loadSample (int sound, const juce::File& file);
    // Installs every readable "Sample" of the state's "Samples"; other pads keep theirs.
    void restoreSamplesFromState (const juce::ValueTree& state);
    // The onSetPadSample body: WAV bytes into the pad's voice, or no sample for empty bytes.
    void setPadSampleFromWav (int pad, const juce::MemoryBlock& wavData);
    void clearPadSample (int sound);

    void restoreMappingFromState (const juce::ValueTree& state);
    void saveSequencerToState (juce::ValueTree& state) const;
    void applySequencerState (const juce::ValueTree& state);

    // Sound names are read and written from the message thread and the host's state thread.
    juce::String getSoundName (int sound) const;
    void setSoundName (int sound, const juce::String& newName);
    // Moves after every name written: a display that shows the names reads them again only then.
    std::uint32_t soundNamesRevision() const noexcept { return soundNamesWritten.load (std::memory_order_acquire); }

    // The sample limits above, for the decoder.
    static SampleFiles::Limits sampleLimits() noexcept;
    // WAV bytes from a state or preset, decoded within the sample limits.
    static SampleFiles::Decoded decodeWav (const juce::MemoryBlock& wavData);

private:
    void installPresetHooks();
    void installSample (int sound, const juce::AudioBuffer<float>& buffer, double sourceSampleRate);
    // restoreSamplesFromState, returning a bit per sound that got a sample.
    std::uint32_t installSamplesFromState (const juce::ValueTree& state);
    void readSoundMetadata (const juce::ValueTree& tree, bool namesOnly, int missingIndex);
    void fillState (juce::ValueTree& state) const;
    void applyKit (const juce::ValueTree& preset);
    void applySetup (const juce::ValueTree& preset);

    juce::CriticalSection soundNameLock;
    std::atomic<std::uint32_t> soundNamesWritten { 0 };

public:
    // End of pad samples, plug-in state and preset hooks
    //==============================================================================

    // Last: it takes the parameter tree and unregisters from it when destroyed.
    PresetManager presetManager;

private:
    // The host parameters behind the sequencer's automation queries.
    juce::RangedAudioParameter* getAutomationTargetParameter (int sound, int targetRow) const override;
    float getAppliedAutomationOffset (int sound, int targetRow) const override;
    juce::RangedAudioParameter* findHostParameter (const juce::String& parameterId) const override;

    static BusesProperties makeBusesProperties();
    void buildLockTargetIndex();
    void buildParameterCaches();
    void buildParameterCachesById();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlavorinV2AudioProcessor)
};
