#include "app/StandaloneApp.h"
#include "app/MacAppIcon.h"
#include "presets/UserFolders.h"
#include "processor/DebugLogger.h"

#include <limits>

#if JUCE_LINUX || JUCE_BSD
 #include <atomic>
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#endif

namespace
{
constexpr int modalRetryDelayMs = 100;

void requestQuitOfCurrentApplication()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

#if JUCE_LINUX || JUCE_BSD
// A session manager, a service supervisor or Ctrl-C asks a Linux program to quit by a
// signal. Left to their defaults (or to JUCE's Ctrl-C handler, which quits at once)
// the plug-in state would not be saved, so the signal is turned into an ordinary quit
// request. The handler only writes a byte into a pipe; the message loop reads it.
int quitSignalPipe[2] { -1, -1 };
constexpr int quitSignals[] { SIGTERM, SIGINT, SIGHUP };

// A program whose message loop hangs must still be stoppable: a few signals that the
// loop has not picked up make the next one act as it would by default.
constexpr int unansweredSignalsBeforeDefault = 3;
std::atomic<int> unansweredQuitSignals { 0 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free counter");

extern "C" void onQuitSignal (int signal)
{
    if (unansweredQuitSignals.fetch_add (1) + 1 >= unansweredSignalsBeforeDefault)
    {
        std::signal (signal, SIG_DFL);
        std::raise (signal);
        return;
    }

    const auto savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

void installQuitSignalHandlers()
{
    if (quitSignalPipe[0] >= 0 || ::pipe2 (quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    juce::LinuxEventLoop::registerFdCallback (quitSignalPipe[0], [] (int fd)
    {
        char buffer[64];
        while (::read (fd, buffer, sizeof (buffer)) > 0) {}
        unansweredQuitSignals = 0;
        requestQuitOfCurrentApplication();
    });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const auto signal : quitSignals)
        ::sigaction (signal, &action, nullptr);
}

void removeQuitSignalHandlers()
{
    if (quitSignalPipe[0] < 0)
        return;

    for (const auto signal : quitSignals)
        std::signal (signal, SIG_DFL);

    juce::LinuxEventLoop::unregisterFdCallback (quitSignalPipe[0]);
    ::close (quitSignalPipe[0]);
    ::close (quitSignalPipe[1]);
    quitSignalPipe[0] = quitSignalPipe[1] = -1;
}
#else
void installQuitSignalHandlers() {}
void removeQuitSignalHandlers() {}
#endif

// A display that reports no refresh rate (a virtual X server, some remote desktops) has JUCE
// wake the program for 100 window frames a second, every second the window is open. Such a
// display is taken at the common monitor's 60 Hz, which still draws every beat of the
// editor's 30 Hz animations.
void assumeCommonRefreshRate()
{
    constexpr double commonRefreshRateHz = 60.0;
    // The desktop owns its displays as a mutable object; it hands them out read-only.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
        if (! display.verticalFrequencyHz.has_value() || ! (*display.verticalFrequencyHz >= 1.0))
            display.verticalFrequencyHz = commonRefreshRateHz;
}
} // namespace

//==============================================================================
// JUCE's window saves and quits on its close button without asking the application;
// here the close button is a quit request like any other, so open dialogs are dealt
// with the same way.
class KlavorinStandaloneApp::MainWindow : public juce::StandaloneFilterWindow
{
public:
    using StandaloneFilterWindow::StandaloneFilterWindow;

    void closeButtonPressed() override { requestQuitOfCurrentApplication(); }
};

//==============================================================================
KlavorinStandaloneApp::~KlavorinStandaloneApp() = default;

const juce::String KlavorinStandaloneApp::getApplicationName()
{
    return "Klavorin";
}

const juce::String KlavorinStandaloneApp::getApplicationVersion()
{
    return KLAVORIN_VERSION_STRING;
}

juce::PropertiesFile::Options KlavorinStandaloneApp::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Klavorin V2";
    options.filenameSuffix = ".settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    // Linux has no Library folder: the file lies directly in the user's configuration
    // folder ($XDG_CONFIG_HOME or ~/.config), next to the "Klavorin V2" library folder.
    // Left empty, JUCE would make a hidden folder in the home folder instead.
    options.folderName = UserFolders::configDirectory().getFullPathName();
   #else
    options.folderName = {};
   #endif
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    return options;
}

bool KlavorinStandaloneApp::removeDamagedPluginState (juce::PropertySet& settings)
{
    static const juce::String key ("filterState");
    if (! settings.containsKey (key))
        return false;

    // JUCE's form: the byte count in decimal, a dot, then six bits per character.
    const auto text = settings.getValue (key);
    const auto dot = text.indexOfChar ('.');
    const auto count = text.substring (0, dot);
    const auto payloadLength = static_cast<juce::int64> (text.length() - dot - 1);

    const bool wellFormed = dot > 0 && dot <= 10
                             && count.containsOnly ("0123456789")
                             && count.getLargeIntValue() <= std::numeric_limits<int>::max()
                             && count.getLargeIntValue() * 8 <= payloadLength * 6;
    if (wellFormed)
        return false;

    settings.removeValue (key);
    DebugLogger::log ("The saved plug-in state in the settings file is damaged; starting from the default state");
    return true;
}

juce::String KlavorinStandaloneApp::firstStartDeviceName (const juce::PropertySet* settings)
{
    if (settings == nullptr || settings->containsKey ("audioSetup"))
        return {};

    // JUCE names a JACK device after the client whose ports it connects to. The holder
    // looks the name up among every device type, and only JACK has one called this.
    const std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return {};

    jack->scanForDevices();
    const auto outputs = jack->getDeviceNames (false);
    static const juce::String systemPorts ("system");
    if (outputs.contains (systemPorts))
        return systemPorts;
    return outputs.isEmpty() ? juce::String() : outputs[juce::jmax (0, jack->getDefaultDeviceIndex (false))];
}

juce::StandalonePluginHolder* KlavorinStandaloneApp::getPluginHolder() const
{
    if (mainWindow != nullptr)
        return mainWindow->getPluginHolder();
    return pluginHolder.get();
}

void KlavorinStandaloneApp::initialise (const juce::String&)
{
    appProperties.setStorageParameters (settingsOptions());
    if (auto* settings = appProperties.getUserSettings())
    {
       #if JUCE_LINUX || JUCE_BSD
        // The settings folder is an absolute path, so JUCE's "all users" file is this
        // very file; as the fallback it would bring back any key removed here.
        settings->setFallbackPropertySet (nullptr);
       #endif
        removeDamagedPluginState (*settings);
    }

    // The holder gets the user settings without owning them, no preferred setup, no
    // channel configurations, and leaves MIDI inputs closed until chosen. A preferred
    // device is named only on a first start, to join a running JACK session.
    const auto preferredDevice = firstStartDeviceName (appProperties.getUserSettings());
    const juce::AudioDeviceManager::AudioDeviceSetup* noPreferredSetup = nullptr;
    const juce::Array<juce::StandalonePluginHolder::PluginInOuts> noChannelConfigurations;
    constexpr bool ownsSettings = false;
    constexpr bool opensMidiDevices = false;

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        pluginHolder = std::make_unique<juce::StandalonePluginHolder> (appProperties.getUserSettings(), ownsSettings,
                                                                       preferredDevice, noPreferredSetup,
                                                                       noChannelConfigurations, opensMidiDevices);
    }
    else
    {
        assumeCommonRefreshRate();
        // JUCE 7's window builds the holder itself from the same arguments.
        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        mainWindow = std::make_unique<MainWindow> (getApplicationName(), background,
                                                   appProperties.getUserSettings(), ownsSettings,
                                                   preferredDevice, noPreferredSetup,
                                                   noChannelConfigurations, opensMidiDevices);
        mainWindow->setVisible (true);
        MacAppIcon::applyTo (*mainWindow);
    }

    installQuitSignalHandlers();
}

void KlavorinStandaloneApp::shutdown()
{
    removeQuitSignalHandlers();

    pluginHolder = nullptr;
    mainWindow = nullptr;

    if (! appProperties.saveIfNeeded())
        DebugLogger::log ("Could not write the settings file " + settingsOptions().getDefaultFile().getFullPathName());
}

void KlavorinStandaloneApp::systemRequestedQuit()
{
    // Every attempt saves again: a dialog closed below may have changed the state.
    if (auto* holder = getPluginHolder())
        holder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (modalRetryDelayMs, [] { requestQuitOfCurrentApplication(); });
        return;
    }

    quit();
}
