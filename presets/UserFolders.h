#pragma once

#include <JuceHeader.h>

// Where this user's configuration lives: the settings, the preset library, the locks, the log
// and the theme file all sit under it.
namespace UserFolders
{
// $XDG_CONFIG_HOME when it is set to an absolute path (JUCE 7 on Linux reads only
// ~/.config/user-dirs.dirs); otherwise JUCE's user application data folder, as before.
juce::File configDirectory();
} // namespace UserFolders
