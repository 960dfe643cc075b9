#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "app/MacAppIcon.h"
#include "app/StandaloneApp.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace juce
{
// The Linux event loop's own pump (modal loops are off in this build).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void dispatchMessagesFor (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (1);
    }
}

// The test process stands in for the program: one application object at a time,
// never initialised, so no devices or windows are opened.
struct StandaloneAppTest : ::testing::Test
{
    KlavorinStandaloneApp app;
};

TEST_F (StandaloneAppTest, AnswersItsNameAndVersion)
{
    EXPECT_EQ (app.getApplicationName(), "Klavorin");
    EXPECT_EQ (app.getApplicationVersion(), "2.0.0");
    EXPECT_TRUE (app.moreThanOneInstanceAllowed());
    EXPECT_EQ (juce::JUCEApplicationBase::getInstance(), &app);
    EXPECT_EQ (app.getPluginHolder(), nullptr);
}

TEST (StandaloneSettings, OptionsNameTheFileAfterTheProductNotTheWindow)
{
    const auto options = KlavorinStandaloneApp::settingsOptions();
    EXPECT_EQ (options.applicationName, "Klavorin V2");
    EXPECT_EQ (options.filenameSuffix, ".settings");
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
}

TEST (StandaloneSettings, FileLiesDirectlyInTheUserConfigurationFolder)
{
    // The test runner points XDG_CONFIG_HOME at a private folder.
    const auto config = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    ASSERT_EQ (config.getFullPathName(), juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}));

    auto options = KlavorinStandaloneApp::settingsOptions();
    EXPECT_EQ (options.getDefaultFile(), config.getChildFile ("Klavorin V2.settings"));

    // With an absolute folder JUCE's "all users" file is the same file, which is why
    // the program cuts the user settings loose from it.
    options.commonToAllUsers = true;
    EXPECT_EQ (options.getDefaultFile(), config.getChildFile ("Klavorin V2.settings"));
}

TEST (StandaloneSettings, KeepsTheHolderKeysAsReadableXml)
{
    juce::MemoryBlock state;
    state.append ("state bytes\0\x01\xff", 14);

    const auto options = KlavorinStandaloneApp::settingsOptions();
    {
        juce::PropertiesFile settings (options);
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.setValue ("shouldMuteInput", true);
        ASSERT_TRUE (settings.save());
    }

    const auto xml = juce::parseXML (options.getDefaultFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

    juce::PropertiesFile reread (options);
    juce::MemoryBlock restored;
    ASSERT_TRUE (restored.fromBase64Encoding (reread.getValue ("filterState")));
    EXPECT_EQ (restored, state);
    EXPECT_TRUE (reread.getBoolValue ("shouldMuteInput"));
    EXPECT_TRUE (options.getDefaultFile().deleteFile());
}

TEST (StandaloneSettings, DamagedSavedStateIsRemovedBeforeTheHolderReadsIt)
{
    juce::MemoryBlock state;
    state.append ("fourteen bytes", 14);

    struct Case { const char* name; juce::String value; bool removed; };
    const Case cases[] {
        { "empty state", "0.", false },
        { "real encoding", state.toBase64Encoding(), false },
        { "three bytes in four characters", "3.abcd", false },
        { "three bytes in three characters", "3.abc", true },
        { "negative size", "-5.zz", true },
        { "size beyond the text", "2000000000.A", true },
        { "size beyond an int", "99999999999.A", true },
        { "no dot", "abc", true },
        { "no size", ".abc", true },
        { "blank before the size", " 5.abcdefgh", true },
        { "empty text", "", true },
    };

    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        settings.setValue ("filterState", c.value);
        settings.setValue ("shouldMuteInput", true);

        EXPECT_EQ (KlavorinStandaloneApp::removeDamagedPluginState (settings), c.removed) << c.name;
        EXPECT_EQ (settings.containsKey ("filterState"), ! c.removed) << c.name;
        EXPECT_TRUE (settings.containsKey ("shouldMuteInput")) << c.name;

        // Whatever stays must decode without throwing and within its text.
        juce::MemoryBlock decoded;
        if (settings.containsKey ("filterState"))
        {
            EXPECT_NO_THROW (decoded.fromBase64Encoding (settings.getValue ("filterState"))) << c.name;
            EXPECT_LE (decoded.getSize(), static_cast<size_t> (c.value.length())) << c.name;
        }
    }

    juce::PropertySet withoutState;
    EXPECT_FALSE (KlavorinStandaloneApp::removeDamagedPluginState (withoutState));
}

TEST (StandaloneQuit, RequestWithDialogsOpenClosesThemWithoutTheirResultAndWaits)
{
    struct Dialog : juce::Component {};
    Dialog first, second;
    int firstResult = -1, secondResult = -1;
    first.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { firstResult = r; }));
    second.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int r) { secondResult = r; }));
    ASSERT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 2);

    {
        KlavorinStandaloneApp app;
        app.systemRequestedQuit();

        EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        EXPECT_FALSE (first.isCurrentlyModal (false));
        EXPECT_FALSE (second.isCurrentlyModal (false));
    }

    // The application is gone before its retry fires 100 ms later: the retry must
    // find nothing to ask, and nothing may have stopped the message loop.
    dispatchMessagesFor (300);
    EXPECT_EQ (firstResult, 0);
    EXPECT_EQ (secondResult, 0);
    EXPECT_EQ (juce::JUCEApplicationBase::getInstance(), nullptr);
    EXPECT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}

TEST (StandaloneIcon, TheWindowGetsTheEmbeddedIconOnlyWhenThereIsOne)
{
    int size = 0;
    const bool embedded = BinaryData::getNamedResource ("Icon_png", size) != nullptr;
    EXPECT_EQ (MacAppIcon::loadIcon().isValid(), embedded);

    juce::Component window; // never on the desktop: no native window to give an icon to
    EXPECT_FALSE (MacAppIcon::applyTo (window));
}
} // namespace

namespace
{
// Points JACK clients of this process at a server name of its own for the test's
// length, and puts the environment back afterwards.
struct ScopedJackServerName
{
    explicit ScopedJackServerName (const char* name)
    {
        for (auto& [key, before] : saved)
        {
            if (const char* value = std::getenv (key))
                before = value;
        }
        ::setenv ("JACK_DEFAULT_SERVER", name, 1);
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
    }

    ~ScopedJackServerName()
    {
        for (const auto& [key, value] : saved)
        {
            if (value.has_value())
                ::setenv (key, value->c_str(), 1);
            else
                ::unsetenv (key);
        }
    }

    std::pair<const char*, std::optional<std::string>> saved[2] { { "JACK_DEFAULT_SERVER", {} }, { "JACK_NO_START_SERVER", {} } };
};
} // namespace

TEST (StandaloneDevices, OffersJackBesideAlsa)
{
    juce::AudioDeviceManager devices;
    juce::StringArray types;
    for (auto* type : devices.getAvailableDeviceTypes())
        types.add (type->getTypeName());

    EXPECT_TRUE (types.contains ("ALSA")) << types.joinIntoString (", ").toStdString();
    EXPECT_TRUE (types.contains ("JACK")) << types.joinIntoString (", ").toStdString();
}

TEST (StandaloneDevices, FirstStartPrefersNoDeviceWithoutAJackServerOrOnceASetupIsSaved)
{
    // A server running under this name is what the end-to-end check of the program covers.
    const ScopedJackServerName server ("klavorin-test-no-such-server");

    juce::PropertySet firstStart;
    EXPECT_EQ (KlavorinStandaloneApp::firstStartDeviceName (&firstStart), juce::String());
    EXPECT_EQ (KlavorinStandaloneApp::firstStartDeviceName (nullptr), juce::String());

    juce::PropertySet chosen;
    chosen.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\"/>");
    EXPECT_EQ (KlavorinStandaloneApp::firstStartDeviceName (&chosen), juce::String());
}
