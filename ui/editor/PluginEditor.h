#pragma once

#include <JuceHeader.h>

class KlavorinV2AudioProcessor;

// The editor window. Its size lives on the root of the processor's parameter tree
// ("editorWidth", "editorHeight"), so it comes back with the host project.
class KlavorinV2AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KlavorinV2AudioProcessorEditor (KlavorinV2AudioProcessor&);
    ~KlavorinV2AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    static const juce::Identifier editorWidthId;
    static const juce::Identifier editorHeightId;
    static constexpr int defaultWidth = 960;
    static constexpr int defaultHeight = 640;
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 420;
    static constexpr int maximumWidth = 3840;
    static constexpr int maximumHeight = 2160;

private:
    KlavorinV2AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlavorinV2AudioProcessorEditor)
};
