#include "ui/editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

const juce::Identifier KlavorinV2AudioProcessorEditor::editorWidthId { "editorWidth" };
const juce::Identifier KlavorinV2AudioProcessorEditor::editorHeightId { "editorHeight" };

namespace
{
// A stored size comes from a host project and may be anything: keep it to the window's limits.
int storedDimension (const juce::ValueTree& state, const juce::Identifier& id, int fallback, int lowest, int highest)
{
    const auto value = state.getProperty (id);
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isString()))
        return fallback;

    const auto number = static_cast<double> (value);
    if (! std::isfinite (number))
        return fallback;
    return static_cast<int> (juce::jlimit (static_cast<double> (lowest), static_cast<double> (highest), number));
}
} // namespace

KlavorinV2AudioProcessorEditor::KlavorinV2AudioProcessorEditor (KlavorinV2AudioProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    const auto& state = processor.apvts.state;
    const int width = storedDimension (state, editorWidthId, defaultWidth, minimumWidth, maximumWidth);
    const int height = storedDimension (state, editorHeightId, defaultHeight, minimumHeight, maximumHeight);

    setResizable (true, true);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setSize (width, height);
}

KlavorinV2AudioProcessorEditor::~KlavorinV2AudioProcessorEditor() = default;

void KlavorinV2AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1d21));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (28.0f, juce::Font::bold));
    g.drawFittedText ("Klavorin V2", getLocalBounds(), juce::Justification::centred, 1);
}

void KlavorinV2AudioProcessorEditor::resized()
{
    auto state = processor.apvts.state;
    state.setProperty (editorWidthId, getWidth(), nullptr);
    state.setProperty (editorHeightId, getHeight(), nullptr);
}
