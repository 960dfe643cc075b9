#include "processor/PluginProcessor.h"

#include "processor/BlockLog.h"
#include "processor/DebugLogger.h"
#include "processor/HostParameters.h"
#include "ui/editor/PluginEditor.h"

#include <thread>

//==============================================================================
// JUCE's LV2 wrapper on Linux runs its own message thread and deletes the instance
// on the host's thread without waiting for it, so a parameter-tree timer may fire
// while the tree is being destroyed. Holding the message manager's lock through
// the members' teardown keeps the message thread out. The wait is bounded: a
// message thread that no longer dispatches must not hang the host.
class KlavorinV2AudioProcessor::TeardownLock
{
public:
    TeardownLock()
    {
        juce::WaitableEvent finished;
        std::thread watchdog ([this, &finished]
        {
            if (! finished.wait (maximumWaitMilliseconds))
                lock.abort();
        });
        lock.tryEnter();
        finished.signal();
        watchdog.join();
    }

    static bool isNeeded()
    {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        return manager != nullptr && ! manager->currentThreadHasLockedMessageManager();
    }

private:
    static constexpr int maximumWaitMilliseconds = 5000;
    juce::MessageManager::Lock lock;   // released by its destructor when it was gained
};

KlavorinV2AudioProcessor::BusesProperties KlavorinV2AudioProcessor::makeBusesProperties()
{
    BusesProperties buses;
    for (int i = 0; i < numSounds; ++i)
        buses = buses.withOutput ("Output " + juce::String (i + 1), juce::AudioChannelSet::stereo(), true);
    return buses;
}

KlavorinV2AudioProcessor::KlavorinV2AudioProcessor()
    : AudioProcessor (makeBusesProperties()),
      apvts (*this, nullptr, "Parameters", createParameterLayout())
{
    for (int i = 0; i < numPads; ++i)
        midiMapping[static_cast<size_t> (i)].store (i);

    buildParameterCaches();
}

KlavorinV2AudioProcessor::~KlavorinV2AudioProcessor()
{
    if (TeardownLock::isNeeded())
        teardownLock = std::make_unique<TeardownLock>();
}

void KlavorinV2AudioProcessor::buildParameterCaches()
{
    for (int s = 0; s < numSounds; ++s)
    {
        const auto prefix = HostParameters::idPrefix (s);
        auto& values = parameterValuePointers[static_cast<size_t> (s)];

        for (size_t f = 0; f < DSP::drumParameterFields.size(); ++f)
            values[f] = apvts.getRawParameterValue (prefix + DSP::drumParameterFields[f].name);
    }
}

int KlavorinV2AudioProcessor::soundForPad (int padSlot) const noexcept
{
    if (padSlot < 0 || padSlot >= numPads)
        return -1;
    const int sound = midiMapping[static_cast<size_t> (padSlot)].load();
    return sound >= 0 && sound < numSounds ? sound : -1;
}

//==============================================================================
void KlavorinV2AudioProcessor::prepareToPlay (double, int samplesPerBlock)
{
    const int size = juce::jmax (samplesPerBlock, 1);
    voiceBuffer.setSize (2, size, false, false, true);
    tailBusBuffer.setSize (2, size, false, false, true);
}

void KlavorinV2AudioProcessor::clearOutputs (juce::AudioBuffer<float>& buffer) const noexcept
{
    // The standalone holder may hand over fewer channels than the twelve buses have.
    const int first = getTotalNumInputChannels();
    const int last = juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
    for (int channel = first; channel < last; ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());
}

void KlavorinV2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    const juce::ScopedLock blockLock (getCallbackLock());
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    if (numSamples > voiceBuffer.getNumSamples())
    {
        voiceBuffer.setSize (voiceBuffer.getNumChannels(), numSamples, false, false, true);
        tailBusBuffer.setSize (tailBusBuffer.getNumChannels(), numSamples, false, false, true);
    }

    clearOutputs (buffer);
    keyboardState.processNextMidiBuffer (midiMessages, 0, numSamples, true);

    static const bool kvrBLogEnabled = initBlockLog();
    const auto blockStartNanos = BlockLog::monotonicNanos();
    const auto cpuStartNanos = kvrBLogEnabled ? BlockLog::threadCpuNanos() : std::int64_t { -1 };

    if (kvrBLogEnabled)
        BlockLog::addSetupTime ((BlockLog::monotonicNanos() - blockStartNanos) / 1000);

    finishBlockLog (kvrBLogEnabled, numSamples, blockStartNanos, cpuStartNanos);
}

void KlavorinV2AudioProcessor::finishBlockLog (bool blockLogOn, int numSamples, std::int64_t blockStartNanos,
                                               std::int64_t cpuStartNanos) noexcept
{
    const auto elapsedMicroseconds = (BlockLog::monotonicNanos() - blockStartNanos) / 1000;
    const double sampleRate = getSampleRate();
    const double blockMilliseconds = sampleRate > 0.0 ? numSamples * 1000.0 / sampleRate : 0.0;

    float share = 0.0f;
    if (blockMilliseconds > 0.0)
        share = static_cast<float> ((static_cast<double> (elapsedMicroseconds) / 1000.0) / blockMilliseconds * 100.0) * 0.01f;
    cpuLoad.store (0.99f * cpuLoad.load() + share);

    if (! blockLogOn)
        return;

    BlockLog::BlockEnd block;
    block.sampleRate = sampleRate;
    block.numSamples = numSamples;
    block.wallMicroseconds = elapsedMicroseconds;
    block.cpuStartNanos = cpuStartNanos;
    block.cpuLoad = cpuLoad.load();
    block.activeVoiceCount = activeVoiceCount.load();
    for (size_t s = 0; s < soundParameters.size(); ++s)
    {
        block.bypass[2 * s] = soundParameters[s].metalDispBypass != 0;
        block.bypass[2 * s + 1] = soundParameters[s].metalCombBypass != 0;
    }
    BlockLog::endBlock (block);
}

bool KlavorinV2AudioProcessor::initBlockLog()
{
    return BlockLog::initialise();
}

//==============================================================================
bool KlavorinV2AudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const int n = layout.outputBuses.size();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (n < 3 || n > numSounds)
    {
        DebugLogger::log ("REJECT: Bus count out of range (3-12): " + juce::String (n));
        return false;
    }

    if (layout.outputBuses.getReference (0) != stereo)
    {
        DebugLogger::log ("REJECT: Main output not stereo");
        return false;
    }

    for (int j = 0; j < n; ++j)
    {
        if (layout.outputBuses.getReference (j) != stereo)
        {
            DebugLogger::log ("REJECT: Output bus " + juce::String (j) + " not stereo");
            return false;
        }
    }

    DebugLogger::log ("ACCEPT: Layout with " + juce::String (n) + " buses");
    return true;
}

//==============================================================================
juce::AudioProcessorEditor* KlavorinV2AudioProcessor::createEditor()
{
    return new KlavorinV2AudioProcessorEditor (*this);
}

void KlavorinV2AudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void KlavorinV2AudioProcessor::setStateInformation (const void*, int) {}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KlavorinV2AudioProcessor();
}
