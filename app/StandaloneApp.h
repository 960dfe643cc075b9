#pragma once

#include <JuceHeader.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

// The standalone application: JUCE's plug-in holder runs the processor on the
// machine's audio and MIDI devices, and JUCE's filter window shows its editor.
// The holder keeps the device setup and the last plug-in state in the settings file.
class KlavorinStandaloneApp : public juce::JUCEApplication
{
public:
    KlavorinStandaloneApp() = default;
    ~KlavorinStandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;

    // Where and how the settings file is kept. The file is named after the product
    // ("Klavorin V2"), not after the window title.
    static juce::PropertiesFile::Options settingsOptions();

    // JUCE's holder decodes "filterState" without looking: a damaged size in front of
    // the Base64 text makes it throw or allocate gigabytes. A value that is not a
    // well-formed encoding of at most as many bytes as its text carries is removed, so
    // the program starts with the default state. True when something was removed.
    static bool removeDamagedPluginState (juce::PropertySet& settings);

    // The audio device to prefer on a first start, when the settings hold no device
    // setup yet: where a JACK server is running (JACK itself, or PipeWire serving JACK
    // clients), its system ports, so the program joins the session the user's other
    // programs are in; otherwise nothing, and ALSA's default device is opened.
    static juce::String firstStartDeviceName (const juce::PropertySet* settings);

    // The holder that runs the processor: the window's, or the windowless one when
    // the machine has no display. Null before initialise and after shutdown.
    juce::StandalonePluginHolder* getPluginHolder() const;

private:
    class MainWindow;

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlavorinStandaloneApp)
};
