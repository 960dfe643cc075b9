#include "processor/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

KlavorinV2AudioProcessor::BusesProperties KlavorinV2AudioProcessor::makeBusesProperties()
{
    BusesProperties buses;
    for (int i = 0; i < numSounds; ++i)
        buses = buses.withOutput ("Output " + juce::String (i + 1), juce::AudioChannelSet::stereo(), true);
    return buses;
}

KlavorinV2AudioProcessor::KlavorinV2AudioProcessor()
    : AudioProcessor (makeBusesProperties())
{
}

KlavorinV2AudioProcessor::~KlavorinV2AudioProcessor() = default;

void KlavorinV2AudioProcessor::prepareToPlay (double, int) {}

void KlavorinV2AudioProcessor::releaseResources() {}

bool KlavorinV2AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const int numOutputs = layouts.outputBuses.size();
    if (! layouts.inputBuses.isEmpty() || numOutputs < 3 || numOutputs > numSounds)
        return false;

    for (const auto& bus : layouts.outputBuses)
        if (bus != juce::AudioChannelSet::stereo())
            return false;

    return true;
}

void KlavorinV2AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    buffer.clear();
}

juce::AudioProcessorEditor* KlavorinV2AudioProcessor::createEditor()
{
    return new KlavorinV2AudioProcessorEditor (*this);
}

void KlavorinV2AudioProcessor::getStateInformation (juce::MemoryBlock&) {}

void KlavorinV2AudioProcessor::setStateInformation (const void*, int) {}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KlavorinV2AudioProcessor();
}
