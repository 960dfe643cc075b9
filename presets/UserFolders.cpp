#include "presets/UserFolders.h"

#include <cstdlib>

namespace UserFolders
{
juce::File configDirectory()
{
   #if JUCE_LINUX || JUCE_BSD
    // A relative value is invalid by the base directory rules and is ignored, as they ask.
    if (const char* value = std::getenv ("XDG_CONFIG_HOME"); value != nullptr && value[0] == '/')
        return juce::File (juce::CharPointer_UTF8 (value));
   #endif

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}
} // namespace UserFolders
