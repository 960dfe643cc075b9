// Settings, library, locks, log and theme file follow $XDG_CONFIG_HOME where it is set, and stay
// where JUCE puts them where it is not.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "app/StandaloneApp.h"
#include "presets/LibraryFiles.h"
#include "presets/PresetManager.h"
#include "presets/UserFolders.h"
#include "processor/DebugLogger.h"
#include "ui/look/KlavorinSkin.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace
{
// Sets or unsets the variable for one test and puts the runner's value back afterwards.
class ConfigVariable
{
public:
    explicit ConfigVariable (const char* value)
    {
        // The text is copied at once, since the pointer from getenv need not survive the setenv
        // below.
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            saved = old;

        if (value != nullptr)
            ::setenv ("XDG_CONFIG_HOME", value, 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~ConfigVariable()
    {
        if (saved.has_value())
            ::setenv ("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            ::unsetenv ("XDG_CONFIG_HOME");
    }

private:
    // Empty when the variable was not set at all. A variable that was set to an empty text is a
    // different case and is put back as such.
    std::optional<std::string> saved;
};

// The order has to match placesUnder, as the two lists are compared entry by entry.
juce::StringArray everyPlace()
{
    return { PresetManager::getPresetDirectory().getFullPathName(),
             LibraryLock::getLockDirectory().getFullPathName(),
             DebugLogger::getLogFile().getFullPathName(),
             KlavorinSkin().themePreferenceFile().getFullPathName(),
             KlavorinStandaloneApp::settingsOptions().getDefaultFile().getFullPathName() };
}

// The theme file has a vendor folder in between and the settings file lies directly in the
// configuration folder, so these paths do not all share one parent.
juce::StringArray placesUnder (const juce::String& folder)
{
    return { folder + "/Klavorin V2/Presets",
             folder + "/Klavorin V2/Locks",
             folder + "/Klavorin V2/klavorin_debug.log",
             folder + "/Wendmark Audio/Klavorin V2/KlavorinTheme.txt",
             folder + "/Klavorin V2.settings" };
}
} // namespace

TEST (UserFolders, ConfigurationFolderFollowsTheVariableWhenItIsAnAbsolutePath)
{
    const auto juceFolder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getFullPathName();
    // The space in the name makes sure paths are not split. The folder is never created here,
    // since only path texts are compared.
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("elsewhere config").getFullPathName();

    // No value means the variable is unset and an empty string means it is set to nothing. The two
    // reach setenv differently but must give the same folder.
    struct Case { const char* what; std::optional<juce::String> value; juce::String expected; };
    const Case cases[] = {
        { "set", elsewhere, elsewhere },
        { "unset", std::nullopt, juceFolder },
        { "empty", juce::String(), juceFolder },
        { "relative", juce::String ("relative/config"), juceFolder },
    };

    for (const auto& c : cases)
    {
        // Lives for one turn of the loop, so each case starts again from the runner's own value.
        const ConfigVariable variable (c.value.has_value() ? c.value->toRawUTF8() : nullptr);
        EXPECT_EQ (UserFolders::configDirectory().getFullPathName(), c.expected) << c.what;
        EXPECT_EQ (everyPlace(), placesUnder (c.expected)) << c.what;
    }
}
