#include "processor/PluginProcessor.h"

#include "processor/BlockLog.h"
#include "processor/DebugLogger.h"
#include "processor/HostParameters.h"
#include "ui/editor/PluginEditor.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>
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
        std::thread watchdog;
        try
        {
            watchdog = std::thread ([this, &finished]
            {
                if (! finished.wait (maximumWaitMilliseconds))
                    lock.abort();
            });
        }
        catch (...)
        {
            return;   // without a watchdog the wait could not be bounded: do not wait
        }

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

class KlavorinV2AudioProcessor::ParameterChangeCounter final : private juce::AudioProcessorListener
{
public:
    explicit ParameterChangeCounter (KlavorinV2AudioProcessor& p) : processor (p) { processor.addListener (this); }
    ~ParameterChangeCounter() override { processor.removeListener (this); }

private:
    // Any thread, the audio thread included: one atomic increment.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
    {
        if (index >= 0 && index < numSounds * HostParameters::perSound)
            processor.parameterChanges[static_cast<size_t> (index / HostParameters::perSound)].fetch_add (1, std::memory_order_release);
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    KlavorinV2AudioProcessor& processor;
};

namespace
{
const char* const defaultSoundNames[] = { "Kick", "Rim", "Snare", "Clap", "Snare 2", "Tom Low",
                                          "Hat Closed", "Tom Mid", "Hat Pedal", "Tom High", "Hat Open", "Crash" };

int automationTargetRow (std::string_view id) noexcept
{
    for (size_t row = 0; row < DSP::automationTargets.size(); ++row)
        if (id == std::string_view (DSP::automationTargets[row].id))
            return static_cast<int> (row);
    return -1;
}

int lockParameterRow (std::string_view id) noexcept
{
    for (size_t k = 0; k < SequencerState::sequencerLockParameterIds.size(); ++k)
        if (id == std::string_view (SequencerState::sequencerLockParameterIds[k]))
            return static_cast<int> (k);
    return -1;
}

// Where each host-parameter definition sits in the lock table and among the
// automation targets (-1: not there); the same for every sound and instance.
struct DefinitionRows
{
    std::array<int, HostParameters::perSound> lock {}, target {};
};

const DefinitionRows& definitionRows()
{
    static const DefinitionRows rows = []
    {
        DefinitionRows r;
        const auto& definitions = HostParameters::definitions();
        for (size_t d = 0; d < definitions.size(); ++d)
        {
            r.lock[d] = lockParameterRow (definitions[d].id);
            r.target[d] = automationTargetRow (definitions[d].id);
        }
        return r;
    }();
    return rows;
}
// The parameters' indices sorted by id, as the parameter tree orders them; the same for
// every instance, whose layouts all hold the same ids in the same order.
const std::vector<int>& indicesInIdOrder (const juce::Array<juce::AudioProcessorParameter*>& parameters)
{
    static const std::vector<int> order = [&parameters]
    {
        std::vector<int> indices ((size_t) parameters.size());
        std::iota (indices.begin(), indices.end(), 0);
        const auto id = [&parameters] (int i) -> const juce::String& { return static_cast<juce::RangedAudioParameter*> (parameters[i])->paramID; };
        std::sort (indices.begin(), indices.end(), [&id] (int a, int b) { return id (a).compare (id (b)) < 0; });
        return indices;
    }();
    return order;
}
} // namespace

//==============================================================================
KlavorinV2AudioProcessor::BusesProperties KlavorinV2AudioProcessor::makeBusesProperties()
{
    BusesProperties buses;
    for (int i = 0; i < numSounds; ++i)
        buses = buses.withOutput ("Output " + juce::String (i + 1), juce::AudioChannelSet::stereo(), true);
    return buses;
}

KlavorinV2AudioProcessor::KlavorinV2AudioProcessor()
    : AudioProcessor (makeBusesProperties()),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (apvts)
{
    for (auto& offsets : automationOffsets)
        for (auto& offset : offsets)
            offset.store (0.0f);

    for (int i = 0; i < numPads; ++i)
        midiMapping[static_cast<size_t> (i)].store (i);

    for (int i = 0; i < numSounds; ++i)
        setSoundName (i, defaultSoundNames[(size_t) i]);

    // Before the start-up load, which applies its kit or setup through them.
    installPresetHooks();

    buildLockTargetIndex();
    buildParameterCaches();
    parameterChangeCounter = std::make_unique<ParameterChangeCounter> (*this);

    // Nothing has touched the parameter tree's state since it was built.
    presetManager.loadStartupPreset (PresetManager::StartupState::asBuilt);

    // The start-up kit set its values before any host listened: a host that took the
    // defaults from the plug-in's description learns the steps it holds instead.
    steppedParameters = std::make_unique<SteppedParameterReporter> (
        *this, wrapperType == wrapperType_LV2,
        wrapperType == wrapperType_VST3 ? SteppedParameterReporter::Delivery::hostThreadElseAudioThread
                                        : SteppedParameterReporter::Delivery::messageThread);
    steppedParameters->reportAllNotAtDefault();
}

KlavorinV2AudioProcessor::~KlavorinV2AudioProcessor()
{
    if (TeardownLock::isNeeded())
        teardownLock = std::make_unique<TeardownLock>();
}

void KlavorinV2AudioProcessor::buildLockTargetIndex()
{
    for (size_t k = 0; k < lockTargetIndex.size(); ++k)
        lockTargetIndex[k] = automationTargetRow (SequencerState::sequencerLockParameterIds[k]);
    outputBusTargetIndex = automationTargetRow ("outputBus");
}

// Resolved once, so that the audio thread never looks a parameter up by its id.
// The layout registers the sounds one after another, each in definition order, so a
// parameter's index names its sound and definition; its id is checked against the one
// the layout gave it instead of building and searching thousands of ids.
void KlavorinV2AudioProcessor::buildParameterCaches()
{
    const auto& definitions = HostParameters::definitions();
    const auto& rows = definitionRows();
    bool inLayoutOrder = true;

    const auto& parameters = getParameters();
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const int index = parameter->getParameterIndex();
        const int sound = index / HostParameters::perSound;
        const auto row = static_cast<size_t> (index % HostParameters::perSound);

        if (ranged == nullptr || sound >= numSounds || ranged->paramID != HostParameters::registeredId (index))
        {
            inLayoutOrder = false;
            break;
        }

        const auto s = static_cast<size_t> (sound);
        if (rows.lock[row] >= 0)
            lockParameters[s][static_cast<size_t> (rows.lock[row])] = ranged;
        if (rows.target[row] >= 0)
            automationParameters[s][static_cast<size_t> (rows.target[row])] = ranged;
    }

    parameterChangesBySound = inLayoutOrder;
    if (! inLayoutOrder)
    {
        buildParameterCachesById();
        return;
    }

    // The tree finds a raw value by searching its parameters in id order: searched in that
    // order too, each search follows nearly the path of the one before, already in cache.
    const auto& order = indicesInIdOrder (parameters);
    jassert ((int) order.size() == parameters.size());
    for (const int index : order)
    {
        if (index >= parameters.size())
            continue;

        const auto s = static_cast<size_t> (index / HostParameters::perSound);
        const auto& definition = definitions[static_cast<size_t> (index % HostParameters::perSound)];
        if (definition.fieldIndex >= 0 && definition.fieldIndex < numRecordFields)
            parameterValuePointers[s][static_cast<size_t> (definition.fieldIndex)]
                = apvts.getRawParameterValue (static_cast<juce::RangedAudioParameter*> (parameters[index])->paramID);
    }
}

void KlavorinV2AudioProcessor::buildParameterCachesById()
{
    for (size_t s = 0; s < static_cast<size_t> (numSounds); ++s)
    {
        const auto prefix = HostParameters::idPrefix (static_cast<int> (s));

        for (size_t k = 0; k < static_cast<size_t> (numLockParameters); ++k)
            lockParameters[s][k] = apvts.getParameter (prefix + SequencerState::sequencerLockParameterIds[k]);

        for (size_t t = 0; t < static_cast<size_t> (numAutomationTargets); ++t)
            automationParameters[s][t] = apvts.getParameter (prefix + DSP::automationTargets[t].id);

        for (size_t f = 0; f < DSP::drumParameterFields.size(); ++f)
            parameterValuePointers[s][f] = apvts.getRawParameterValue (prefix + DSP::drumParameterFields[f].name);
    }
}

juce::RangedAudioParameter* KlavorinV2AudioProcessor::getAutomationTargetParameter (int sound, int targetRow) const
{
    if (sound < 0 || sound >= numSounds || targetRow < 0 || targetRow >= numAutomationTargets)
        return nullptr;
    return automationParameters[static_cast<size_t> (sound)][static_cast<size_t> (targetRow)];
}

float KlavorinV2AudioProcessor::getAppliedAutomationOffset (int sound, int targetRow) const
{
    if (sound < 0 || sound >= numSounds || targetRow < 0 || targetRow >= numAutomationTargets)
        return 0.0f;
    return automationOffsets[static_cast<size_t> (sound)][static_cast<size_t> (targetRow)].load();
}

juce::RangedAudioParameter* KlavorinV2AudioProcessor::findHostParameter (const juce::String& parameterId) const
{
    return apvts.getParameter (parameterId);
}

void KlavorinV2AudioProcessor::markSequenceEdited (bool notifyHost)
{
    presetManager.sequenceDirty.store (true);
    if (notifyHost)
        notifyHostOfStateChange();
}

void KlavorinV2AudioProcessor::notifyHostOfStateChange()
{
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails {}.withNonParameterStateChanged (true));
}

int KlavorinV2AudioProcessor::soundForPad (int padSlot) const noexcept
{
    if (padSlot < 0 || padSlot >= numPads)
        return -1;
    const int sound = midiMapping[static_cast<size_t> (padSlot)].load();
    return sound >= 0 && sound < numSounds ? sound : -1;
}

//==============================================================================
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

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KlavorinV2AudioProcessor();
}
