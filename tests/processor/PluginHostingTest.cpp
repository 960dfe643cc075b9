// Loads the built plug-in binaries the way a host does.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>
#include <thread>

namespace juce
{
// The Linux event loop's own pump.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr const char* lv2Uri = "https://wendmarkaudio.com/plugins/klavorin-v2";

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

juce::String vst3Bundle()
{
    // The binary sits in <bundle>/Contents/<arch>-linux; hosts are given the bundle.
    return juce::File (KLAVORIN_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName();
}

void findLv2 (juce::LV2PluginFormat& format)
{
    const juce::File bundleParent = juce::File (KLAVORIN_LV2_DIR).getParentDirectory();
    format.searchPathsForPlugins (juce::FileSearchPath (bundleParent.getFullPathName()), true, false);
}

void processBlocks (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 512);
    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}

// Loudest sample of any channel over a few blocks after one pad note.
float renderNote (juce::AudioPluginInstance& plugin, int note)
{
    plugin.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 512);
    float loudest = 0.0f;
    for (int b = 0; b < 8; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 16);
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    return -1.0f;
            loudest = juce::jmax (loudest, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
        }
    }
    plugin.releaseResources();
    return loudest;
}

void expectLoadsAsInstrument (juce::AudioPluginInstance* plugin, bool keepsRegistrationOrder)
{
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Klavorin");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());

    // Every host parameter and nothing else; the host side adds a bypass switch
    // of its own when the plug-in has none, which is not one of ours.
    juce::Array<juce::AudioProcessorParameter*> ours;
    for (auto* parameter : plugin->getParameters())
        if (parameter != plugin->getBypassParameter())
            ours.add (parameter);
    ASSERT_EQ (ours.size(), 1308);

    juce::StringArray names;
    for (auto* parameter : ours)
        names.add (parameter->getName (100));
    EXPECT_EQ (names.size(), 1308);
    for (const char* name : { "S01 Osc/Noise", "S02 Osc/Noise", "S12 Vel->Attack", "S05 Metal Comb Frequency 12",
                              "S09 Metal Bank 2 High-pass Cutoff" })
        EXPECT_TRUE (names.contains (name)) << name;
    EXPECT_FALSE (names.joinIntoString ("|").contains ("noiseFilterEnv"));

    if (keepsRegistrationOrder)
    {
        EXPECT_EQ (names[0], "S01 Osc/Noise");
        EXPECT_EQ (names[109], "S02 Osc/Noise");
        EXPECT_EQ (names[1307], "S12 Vel->Attack");
    }

    ASSERT_EQ (plugin->getBusCount (false), 12);
    EXPECT_EQ (plugin->getBusCount (true), 0);
    for (int i = 0; i < 12; ++i)
    {
        auto* bus = plugin->getBus (false, i);
        EXPECT_EQ (bus->getName(), "Output " + juce::String (i + 1));
        EXPECT_EQ (bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
        EXPECT_TRUE (bus->isEnabled());
    }
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 24);

    plugin->prepareToPlay (48000.0, 512);
    processBlocks (*plugin, 1);
    plugin->releaseResources();
}
} // namespace

TEST (PluginHosting, Vst3BundleLoads)
{
    juce::VST3PluginFormat format;
    ASSERT_TRUE (vst3Bundle().endsWith (".vst3"));
    auto plugin = instantiate (format, vst3Bundle());
    expectLoadsAsInstrument (plugin.get(), true);
}

TEST (PluginHosting, Vst3PlaysANote)
{
    juce::VST3PluginFormat format;
    auto plugin = instantiate (format, vst3Bundle());
    ASSERT_NE (plugin, nullptr);
    EXPECT_GT (renderNote (*plugin, 36), 0.001f);
}

TEST (PluginHosting, Lv2BundleLoads)
{
    juce::LV2PluginFormat format;
    findLv2 (format);
    auto plugin = instantiate (format, lv2Uri);
    // JUCE's LV2 host lists the parameters in an order of its own.
    expectLoadsAsInstrument (plugin.get(), false);
}

TEST (PluginHosting, Lv2PlaysANote)
{
    juce::LV2PluginFormat format;
    findLv2 (format);
    auto plugin = instantiate (format, lv2Uri);
    ASSERT_NE (plugin, nullptr);
    EXPECT_GT (renderNote (*plugin, 38), 0.001f);
}

// JUCE's LV2 wrapper deletes the instance on the host's thread while its own
// message thread runs the parameter tree's timer: many short lives, each with
// every parameter changed and not yet flushed into the tree, must all end cleanly.
// Without the processor's guarded teardown this crashes or hangs in most runs.
TEST (PluginHosting, Lv2InstancesComeAndGoWhileTheirMessageThreadRuns)
{
    juce::LV2PluginFormat format;
    findLv2 (format);

    for (int round = 0; round < 80; ++round)
    {
        auto plugin = instantiate (format, lv2Uri);
        ASSERT_NE (plugin, nullptr) << round;
        plugin->prepareToPlay (48000.0, 512);

        auto& parameters = plugin->getParameters();
        for (int p = 0; p < parameters.size(); ++p)
            parameters[p]->setValueNotifyingHost (static_cast<float> ((p + round) % 10) / 10.0f);

        processBlocks (*plugin, 4);
        juce::Thread::sleep ((round * 7) % 40);   // vary where the message thread is when the instance goes
        plugin->releaseResources();
        plugin.reset();
    }
}

namespace
{
// Saves a changed instance, restores the state into a fresh one and saves that: the host
// must get the same bytes back, so a reopened project is the project that was saved.
void expectStateSurvivesAHost (const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& create)
{
    // The instances start with a user kit that carries a sample, as a user's library would
    // give them; its path is one that a restore keeps.
    const auto library = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                             .getChildFile ("Klavorin V2/Presets");
    juce::MemoryBlock wav;
    {
        juce::AudioBuffer<float> audio (1, 500);
        for (int i = 0; i < audio.getNumSamples(); ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
        juce::WavAudioFormat format;
        auto stream = std::make_unique<juce::MemoryOutputStream> (wav, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    ASSERT_TRUE (library.getChildFile ("Kits").createDirectory());
    ASSERT_TRUE (library.getChildFile ("Kits/Hosting Kit.xml")
                     .replaceWithText ("<Parameters type=\"scopedKit\"><PARAM id=\"s03_oscPitch\" value=\"44\"/><Samples>"
                                       "<Sample voiceIndex=\"3\" base64:data=\"" + wav.toBase64Encoding() + "\"/></Samples></Parameters>"));
    ASSERT_TRUE (library.getChildFile (".last-preset").replaceWithText ("Kits/Hosting Kit"));
    const auto cleanUp = [library] { library.getChildFile ("Kits/Hosting Kit.xml").deleteFile(); library.getChildFile (".last-preset").deleteFile(); };

    auto original = create();
    ASSERT_NE (original, nullptr);
    original->prepareToPlay (48000.0, 512);

    auto& parameters = original->getParameters();
    for (int p = 0; p < parameters.size(); p += 7)
        parameters[p]->setValueNotifyingHost (static_cast<float> (p % 10) / 10.0f);
    processBlocks (*original, 2);

    juce::MemoryBlock saved;
    original->getStateInformation (saved);
    ASSERT_GT (saved.getSize(), 1000u);

    auto restored = create();
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (48000.0, 512);
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    processBlocks (*restored, 2);

    juce::MemoryBlock again;
    restored->getStateInformation (again);
    EXPECT_EQ (saved.getSize(), again.getSize());
    EXPECT_TRUE (saved == again);

    // The edits travel in the state: a fresh instance saves something else.
    auto fresh = create();
    ASSERT_NE (fresh, nullptr);
    juce::MemoryBlock untouched;
    fresh->getStateInformation (untouched);
    EXPECT_FALSE (untouched == saved);
    fresh.reset();

    // A damaged state is ignored by the instance, whatever the wrapper does with it.
    juce::MemoryBlock damaged (saved.getData(), saved.getSize() / 3);
    restored->setStateInformation (damaged.getData(), static_cast<int> (damaged.getSize()));
    processBlocks (*restored, 1);

    original->releaseResources();
    restored->releaseResources();
    cleanUp();
}
} // namespace

TEST (PluginHosting, Vst3StateRoundTripGivesTheSameBytes)
{
    juce::VST3PluginFormat format;
    expectStateSurvivesAHost ([&format] { return instantiate (format, vst3Bundle()); });
}

TEST (PluginHosting, Lv2StateRoundTripGivesTheSameBytes)
{
    juce::LV2PluginFormat format;
    findLv2 (format);
    expectStateSurvivesAHost ([&format] { return instantiate (format, lv2Uri); });
}

namespace
{
// Lets the message thread run for a while: the plug-in's own work there reaches the host.
void runMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// The loudest sample on each output bus over a few blocks after a hit on the first pad.
std::vector<float> busLevelsOfANote (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), 512);
    std::vector<float> levels ((size_t) buffer.getNumChannels() / 2, 0.0f);
    for (int b = 0; b < 6; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 2)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110), 0);
        plugin.processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            levels[(size_t) ch / 2] = juce::jmax (levels[(size_t) ch / 2], buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    }
    return levels;
}

// Counts the host's parameter changes that arrive on a thread other than the host's
// own: a plug-in must tell its host of a change from the host's message thread or,
// as a change of its own, with an audio block.
struct ForeignThreadWatch final : private juce::AudioProcessorParameter::Listener
{
    explicit ForeignThreadWatch (juce::AudioPluginInstance& p) : plugin (p)
    {
        for (auto* parameter : plugin.getParameters())
            parameter->addListener (this);
    }

    ~ForeignThreadWatch() override
    {
        for (auto* parameter : plugin.getParameters())
            parameter->removeListener (this);
    }

    void parameterValueChanged (int, float) override
    {
        if (std::this_thread::get_id() != hostThread)
            ++foreignCalls;
    }

    void parameterGestureChanged (int, bool) override {}

    juce::AudioPluginInstance& plugin;
    const std::thread::id hostThread = std::this_thread::get_id();
    std::atomic<int> foreignCalls { 0 };
};

// What the host's own parameters show of the steps the plug-in reports.
enum class HostSees
{
    changedStepsOnly,   // JUCE's LV2 wrapper drops a rounded value equal to the last one
    nothing             // JUCE's VST3 host passes the output changes of a block to the
                        // plug-in's controller only, not to its own parameters
};

// A host may send an integer or switch parameter a value between its steps (an LV2 host
// sends the plain value it was given). The plug-in plays, saves and reports the nearest step.
void expectSteppedParametersHoldTheNearestStep (const std::function<std::unique_ptr<juce::AudioPluginInstance>()>& create,
                                                HostSees hostSees)
{
    struct Case { const char* name; float sent; float nearest; };
    const Case cases[] {
        { "S01 Output", 0.6f / 11.0f, 1.0f / 11.0f },        // plain 1.6: bus 2
        { "S09 Choke", 0.37f, 0.5f },                        // plain 0.74: group 1
        { "S02 Choke", 0.8f, 1.0f },                         // plain 1.6: group 2
        { "S03 Metal Comb Bank Bypass", 0.4f, 0.0f },
        { "S04 Metal Dispersion Bypass", 0.55f, 1.0f },      // on already
    };

    auto plugin = create();
    ASSERT_NE (plugin, nullptr);
    const ForeignThreadWatch watch (*plugin);

    plugin->prepareToPlay (48000.0, 512);
    for (const auto& c : cases)
    {
        auto* parameter = parameterNamed (*plugin, c.name);
        ASSERT_NE (parameter, nullptr) << c.name;
        parameter->setValueNotifyingHost (c.sent);
    }

    // The reports travel through the plug-in's message thread and the next blocks: on a
    // loaded machine that takes a while, so the host waits up to 5 s for them, and never
    // less than the reporter's timer needs to have fired a few times.
    const auto settle = [&cases, hostSees] (juce::AudioPluginInstance& instance, bool everyCase)
    {
        const auto shows = [host = &instance, everyCase, hostSees] (const Case& c)
        {
            const bool unchanged = std::string_view (c.name) == "S04 Metal Dispersion Bypass";
            return ! (everyCase || (hostSees == HostSees::changedStepsOnly && ! unchanged))
                   || std::abs (parameterNamed (*host, c.name)->getValue() - c.nearest) <= 1.0e-6f;
        };
        processBlocks (instance, 4);
        runMessages (300);
        for (int wait = 0; wait < 100 && ! std::all_of (std::begin (cases), std::end (cases), shows); ++wait)
        {
            runMessages (50);
            processBlocks (instance, 1);
        }
        return shows;
    };

    const auto played = busLevelsOfANote (*plugin);
    EXPECT_LT (played[0], 1.0e-6f) << "nothing on bus 1";
    EXPECT_GT (played[1], 1.0e-3f) << "the note on bus 2";
    const auto shown = settle (*plugin, false);
    for (const auto& c : cases)
        EXPECT_TRUE (shown (c)) << c.name << " as reported: " << parameterNamed (*plugin, c.name)->getValue();

    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    auto restored = create();
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (48000.0, 512);
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    const auto replayed = busLevelsOfANote (*restored);
    EXPECT_LT (replayed[0], 1.0e-6f);
    EXPECT_GT (replayed[1], 1.0e-3f);
    const auto restoredShown = settle (*restored, true);
    for (const auto& c : cases)
        EXPECT_TRUE (restoredShown (c)) << c.name << " after a restore: " << parameterNamed (*restored, c.name)->getValue();

    EXPECT_EQ (watch.foreignCalls.load(), 0) << "the host was told of a change from a thread of the plug-in's own";

    plugin->releaseResources();
    restored->releaseResources();
}
} // namespace

TEST (PluginHosting, Vst3SteppedParametersHoldTheNearestStep)
{
    juce::VST3PluginFormat format;
    expectSteppedParametersHoldTheNearestStep ([&format] { return instantiate (format, vst3Bundle()); }, HostSees::nothing);
}

TEST (PluginHosting, Lv2SteppedParametersHoldTheNearestStep)
{
    juce::LV2PluginFormat format;
    findLv2 (format);
    expectSteppedParametersHoldTheNearestStep ([&format] { return instantiate (format, lv2Uri); }, HostSees::changedStepsOnly);
}
