#pragma once

#include <JuceHeader.h>

class KlavorinV2AudioProcessor;

class KlavorinV2AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KlavorinV2AudioProcessorEditor (KlavorinV2AudioProcessor&);
    ~KlavorinV2AudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    KlavorinV2AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlavorinV2AudioProcessorEditor)
};
