// Loads the built plug-in binaries the way a host does.
#include <gtest/gtest.h>
#include <JuceHeader.h>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format,
                                                         const juce::String& identifier)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, identifier);
    if (found.isEmpty())
        return {};

    juce::String error;
    return format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
}

void expectLoadsAsInstrument (juce::AudioPluginInstance* plugin)
{
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Klavorin");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_EQ (plugin->getBusCount (false), 12);

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    plugin->processBlock (buffer, midi);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    plugin->releaseResources();
}
} // namespace

TEST (PluginHosting, Vst3BundleLoads)
{
    juce::VST3PluginFormat format;
    // The binary sits in <bundle>/Contents/<arch>-linux; hosts are given the bundle.
    const auto bundle = juce::File (KLAVORIN_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
    ASSERT_TRUE (bundle.getFileName().endsWith (".vst3"));
    auto plugin = instantiate (format, bundle.getFullPathName());
    expectLoadsAsInstrument (plugin.get());
}

TEST (PluginHosting, Lv2BundleLoads)
{
    juce::LV2PluginFormat format;
    const juce::File bundleParent = juce::File (KLAVORIN_LV2_DIR).getParentDirectory();
    format.searchPathsForPlugins (juce::FileSearchPath (bundleParent.getFullPathName()), true, false);
    auto plugin = instantiate (format, "https://wendmarkaudio.com/plugins/klavorin-v2");
    expectLoadsAsInstrument (plugin.get());
}
