#pragma once

#include <JuceHeader.h>

#include <cstddef>
#include <optional>

// What the preset manager's files share among themselves; nothing outside presets/ uses it.
namespace PresetManagerDetail
{
constexpr int numPads = 12;

inline bool isPad (int pad) noexcept
{
    return (unsigned int) pad < (unsigned int) numPads;
}

// Library paths (PresetPaths.cpp).
enum class Names
{
    typed,   // as JUCE's legal-file-name conversion leaves what the user types
    existing // as Linux allows them
};

bool isAcceptablePiece (const juce::String& piece);
std::optional<juce::StringArray> splitRelativePath (const juce::String& relativePath, Names names = Names::typed);
juce::File childByName (const juce::File& folder, const juce::String& name);
juce::File childByPath (const juce::File& folder, const juce::String& relativePath);
juce::File checkedPath (const juce::File& base, const juce::String& relativePath, bool isFolder, Names names = Names::typed);
juce::File lastPresetFile();
juce::File userPresetFileFor (const juce::String& identifier);
bool isRealFolder (const juce::File& file);
bool existsOrIsLink (const juce::File& file);

// Preset files (PresetFormat.cpp).
size_t maxTextBytes (bool outerElementOnly);
juce::String originalFilename (int index);
bool writePresetFile (const juce::File& target, const juce::ValueTree& preset, bool overwrite);

// The library (PresetLibrary.cpp).
std::optional<juce::String> movedIdentifier (const juce::String& identifier, const juce::String& oldId,
                                             const juce::String& newId, bool isFolder);
} // namespace PresetManagerDetail
