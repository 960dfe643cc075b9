#include "ui/editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

KlavorinV2AudioProcessorEditor::KlavorinV2AudioProcessorEditor (KlavorinV2AudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    setSize (960, 640);
}

KlavorinV2AudioProcessorEditor::~KlavorinV2AudioProcessorEditor() = default;

void KlavorinV2AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1d21));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (28.0f, juce::Font::bold));
    g.drawFittedText ("Klavorin V2", getLocalBounds(), juce::Justification::centred, 1);
}
