#pragma once

#include <JuceHeader.h>

// The header key that opens the preset folder: a hardware key with a folder outline.
class FolderButton : public juce::Button
{
public:
    explicit FolderButton (const juce::String& buttonName) : juce::Button (buttonName) {}

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};
