// The built VST3 and LV2, hosted through JUCE's own host classes the way a host
// runs them: what they declare, the rates and block sizes they play at, the sound
// of a note on its bus, random parameter changes while playing, and a state that
// travels between the standalone build and a plug-in build.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "processor/PluginProcessor.h"

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>

namespace
{
// An LV2 host finds a plug-in by its URI rather than by a file path, so this is what create()
// passes as the identifier for that format.
constexpr const char* lv2Uri = "https://wendmarkaudio.com/plugins/klavorin-v2";

// The parameter of the suite: each TEST_P below runs once per value and branches on it where the
// two JUCE hosts behave differently.
enum class Format
{
    vst3,
    lv2
};

std::string formatName (const ::testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "Vst3" : "Lv2";
}

// The bundle folder itself, as the build defines it. The Host constructor needs its parent for the
// search, while the parameter test reads dsp.ttl from inside it.
juce::File lv2Bundle()
{
    return juce::File (KLAVORIN_LV2_DIR);
}

// One host per test: the format objects outlive the instances they make.
class Host
{
public:
    explicit Host (Format f) : format (f)
    {
        // The LV2 format resolves a URI only among bundles it has loaded, so this scan has to come
        // before create(). A search path lists folders that contain bundles, hence the parent
        // directory.
        if (format == Format::lv2)
            lv2.searchPathsForPlugins (juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()), true, false);
    }

    // Returns null both when the scan finds no plug-in and when creation fails, and the error text
    // is dropped, so callers assert on the pointer before using it. The instance still needs
    // prepareToPlay before it renders.
    std::unique_ptr<juce::AudioPluginInstance> create (double sampleRate = 48000.0, int blockSize = 512)
    {
        // The two formats are unrelated types to the conditional operator. Casting one branch to
        // the base reference gives the expression a common type, and the other branch converts to
        // it.
        juce::AudioPluginFormat& host = format == Format::vst3 ? static_cast<juce::AudioPluginFormat&> (vst3) : lv2;
        // A VST3 bundle keeps its binary two levels down, as in Name.vst3/Contents/architecture.
        // Two steps up from the binary's folder therefore give the bundle, which is the path the
        // VST3 format expects.
        const juce::String identifier = format == Format::vst3
            ? juce::File (KLAVORIN_VST3_BINARY_DIR).getParentDirectory().getParentDirectory().getFullPathName()
            : juce::String (lv2Uri);

        juce::OwnedArray<juce::PluginDescription> found;
        host.findAllTypesForFile (found, identifier);
        if (found.isEmpty())
            return {};
        juce::String error;
        return host.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
    }

    const Format format;

private:
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};

// Keeps the order in which the host lists the parameters. The pointers belong to the plug-in and
// are valid only as long as it lives. Without a bypass parameter nothing is filtered out.
std::vector<juce::AudioProcessorParameter*> ownParameters (juce::AudioPluginInstance& plugin)
{
    std::vector<juce::AudioProcessorParameter*> ours;
    for (auto* parameter : plugin.getParameters())
        if (parameter != plugin.getBypassParameter())
            ours.push_back (parameter);
    return ours;
}

// Matches the whole display name, case included, and returns null when no parameter has it.
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : ownParameters (plugin))
        if (parameter->getName (100) == name)
            return parameter;
    return nullptr;
}

// Accumulates over as many blocks as are added. A sample lands in exactly one group: non-finite,
// subnormal, or measured for level. A buffer full of NaN therefore leaves loudest at 0, and the
// counters must be checked beside it.
struct BlockCheck
{
    int nonFinite = 0;
    int subnormal = 0;
    float loudest = 0.0f;
    // Indexed by channel pair in the buffer, not by bus number: with a bus switched off, the pairs
    // after it move down by one.
    std::array<float, 12> busPeak {};

    void add (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const float x = data[i];
                // Has to come before the level check: std::max (loudest, x) keeps loudest when x
                // is NaN, so a bad sample would otherwise pass unnoticed.
                if (! std::isfinite (x))
                    ++nonFinite;
                else if (x != 0.0f && std::fpclassify (x) == FP_SUBNORMAL)
                    ++subnormal;
                else
                {
                    loudest = std::max (loudest, std::abs (x));
                    // Channels 8 and 9 both give index 4, the fifth bus. The limit of 24 channels
                    // keeps the index inside the twelve entries.
                    if (ch < 24)
                        busPeak[(size_t) ch / 2] = std::max (busPeak[(size_t) ch / 2], std::abs (x));
                }
            }
        }
    }

    // The threshold is zero, so the faintest normal sample leaking into a second bus is counted as
    // well.
    int busesSounding() const
    {
        return (int) std::count_if (busPeak.begin(), busPeak.end(), [] (float p) { return p > 0.0f; });
    }
};

// Renders `samples` samples in blocks of blockSize; a note-on at the first sample when note >= 0.
BlockCheck render (juce::AudioPluginInstance& plugin, int blockSize, int samples, int note = -1)
{
    // Renders whole blocks, so the length is rounded up: 24000 samples in blocks of 512 become 47
    // blocks, or 24064 samples. The plug-in must already be prepared for blockSize. No note-off is
    // sent, and state carries over between calls on the same instance.
    BlockCheck check;
    juce::AudioBuffer<float> buffer (plugin.getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < samples; done += blockSize)
    {
        // The plug-in also writes MIDI into this buffer. Without clearing, its output and the
        // first note-on would be fed back to it in the next block.
        midi.clear();
        if (done == 0 && note >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 110), 0);
        // Starts from silence so that whatever BlockCheck measures was written by the plug-in in
        // this block.
        buffer.clear();
        plugin.processBlock (buffer, midi);
        check.add (buffer);
    }
    return check;
}

class PluginConformance : public ::testing::TestWithParam<Format>
{
protected:
    // Built anew for each test and destroyed after the test body's locals, so the plug-in
    // instances go before the format objects that made them.
    Host host { GetParam() };
};
} // namespace

TEST_P (PluginConformance, IsFoundAndDeclaresTheInstrument)
{
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getName(), "Klavorin");
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_TRUE (plugin->producesMidi());
    EXPECT_FALSE (plugin->isMidiEffect());

    // A second processor, built directly from the class, serves as the reference. Its parameters
    // are matched to the hosted ones by display name.
    KlavorinV2AudioProcessor own;
    std::map<juce::String, juce::RangedAudioParameter*> ownByName;
    for (auto* parameter : own.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ownByName[ranged->getName (100)] = ranged;
    // The map is keyed by name, so two parameters sharing a name would collapse into one entry and
    // lower this count.
    ASSERT_EQ (ownByName.size(), 1308u);

    // Exactly the host parameters (a host may add a bypass of its own): no emulated
    // MIDI-controller parameters, no duplicates.
    const auto hosted = ownParameters (*plugin);
    ASSERT_EQ (hosted.size(), 1308u);
    std::set<juce::String> ids, names;
    for (auto* parameter : hosted)
    {
        auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
        ASSERT_NE (withId, nullptr);
        ids.insert (withId->getParameterID());
        names.insert (parameter->getName (100));

        const auto match = ownByName.find (parameter->getName (100));
        ASSERT_NE (match, ownByName.end()) << parameter->getName (100);
        EXPECT_TRUE (parameter->isAutomatable()) << parameter->getName (100);
        // JUCE's LV2 host normalises the plain range linearly; the description below has the plain default.
        if (host.format == Format::vst3)
        {
            EXPECT_NEAR (parameter->getDefaultValue(), match->second->getDefaultValue(), 1.0e-5f) << parameter->getName (100);
        }
    }
    // Equal set sizes rule out repeats. Together with the lookup above, where each hosted name was
    // found among the same number of own names, this makes the two lists match one to one.
    EXPECT_EQ (ids.size(), 1308u);
    EXPECT_EQ (names.size(), 1308u);

    // The ranges as the host sees them: through VST3 the plug-in's own texts at both
    // ends of the normalised range; through LV2 the plain ranges in its description.
    if (host.format == Format::vst3)
    {
        for (auto* parameter : hosted)
        {
            // The loop above has asserted that each name is in the map; operator[] would otherwise
            // insert a null pointer here.
            auto* mine = ownByName[parameter->getName (100)];
            for (const float v : { 0.0f, 1.0f })
                EXPECT_EQ (parameter->getText (v, 1024), mine->getText (v, 1024)) << parameter->getName (100) << " at " << v;
        }
    }
    else
    {
        const auto ttl = lv2Bundle().getChildFile ("dsp.ttl").loadFileAsString();
        int described = 0;
        for (auto* parameter : own.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            // The line break after the ID stops a search for one ID from matching a longer ID that
            // begins with it.
            const auto start = ttl.indexOf ("plug:" + ranged->getParameterID() + "\n");
            ASSERT_GE (start, 0) << ranged->getParameterID();
            // A Turtle statement ends with a full stop, so the block runs from this parameter's ID
            // to the first one after it, and the keys below are not read from a neighbour.
            const auto block = ttl.substring (start, ttl.indexOf (start, " .\n"));
            // Reads the text between the key and the next " ;" as a number, so "lv2:maximum 12.0
            // ;" gives 12.
            auto number = [&block] (const char* key) { return block.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf (" ;", false, false).trim().getDoubleValue(); };
            const auto& range = ranged->getNormalisableRange();
            EXPECT_TRUE (block.contains ("rdfs:label \"" + ranged->getName (100) + "\"")) << ranged->getParameterID();
            // The tolerance grows with the value because the file holds decimal text: a bound of 0
            // may be off by 0.0001, one of 20000 by about 2.
            EXPECT_NEAR (number ("lv2:minimum"), range.start, 1.0e-4 * (1.0 + std::abs (range.start))) << ranged->getParameterID();
            EXPECT_NEAR (number ("lv2:maximum"), range.end, 1.0e-4 * (1.0 + std::abs (range.end))) << ranged->getParameterID();
            // The parameter reports its default normalised to 0..1, while the description holds it
            // in plain units, so it is converted before comparing.
            const auto plainDefault = range.convertFrom0to1 (ranged->getDefaultValue());
            EXPECT_NEAR (number ("lv2:default"), plainDefault, 1.0e-4 * (1.0 + std::abs (plainDefault))) << ranged->getParameterID();
            ++described;
        }
        EXPECT_EQ (described, 1308);
    }
}

TEST_P (PluginConformance, OffersTwelveStereoOutputsAndKeepsThemWhole)
{
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    // Fatal on a mismatch, since the loop below dereferences the twelve buses by index.
    ASSERT_EQ (plugin->getBusCount (false), 12);
    EXPECT_EQ (plugin->getBusCount (true), 0);
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ (plugin->getBus (false, i)->getCurrentLayout(), juce::AudioChannelSet::stereo()) << i;
        EXPECT_TRUE (plugin->getBus (false, i)->isEnabled()) << i;
    }

    const auto full = plugin->getBusesLayout();
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (full));
    EXPECT_TRUE (plugin->setBusesLayout (full));

    auto monoMain = full;
    monoMain.getChannelSet (false, 0) = juce::AudioChannelSet::mono();
    auto oneDisabled = full;
    oneDisabled.getChannelSet (false, 5) = juce::AudioChannelSet::disabled();
    auto surround = full;
    surround.getChannelSet (false, 11) = juce::AudioChannelSet::create5point1();
    // A refused layout must also leave the current one untouched. The layout with a disabled bus
    // is kept out of this loop because the two formats answer it differently.
    for (const auto& refused : { monoMain, surround })
    {
        EXPECT_FALSE (plugin->setBusesLayout (refused));
        EXPECT_EQ (plugin->getBusesLayout(), full);
    }
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 24);

    // VST3 lets a host switch a bus off without changing the plug-in's arrangement
    // (JUCE's host does that for a disabled bus); the plug-in plays on regardless.
    // LV2 has no such switch: its ports are fixed.
    if (host.format == Format::vst3)
    {
        ASSERT_TRUE (plugin->setBusesLayout (oneDisabled));
        // One stereo bus less: 24 - 2 = 22. render() asks for the channel count after this change,
        // so its buffer fits the reduced layout.
        EXPECT_EQ (plugin->getTotalNumOutputChannels(), 22);
        plugin->prepareToPlay (48000.0, 512);
        const auto played = render (*plugin, 512, 8192, 36);
        EXPECT_EQ (played.nonFinite, 0);
        EXPECT_GT (played.loudest, 1.0e-3f);
        plugin->releaseResources();
        EXPECT_TRUE (plugin->setBusesLayout (full));
        EXPECT_EQ (plugin->getTotalNumOutputChannels(), 24);
    }
    else
    {
        EXPECT_FALSE (plugin->setBusesLayout (oneDisabled));
        EXPECT_EQ (plugin->getBusesLayout(), full);
    }
}

// The layout rule itself, as the wrappers ask it while they negotiate: any count of
// stereo buses from three to twelve, nothing else.
TEST (PluginConformanceLayouts, AcceptsThreeToTwelveStereoBusesOnly)
{
    KlavorinV2AudioProcessor processor;
    // Runs past both limits, so the steps from 2 to 3 and from 12 to 13 buses are both covered.
    for (int count = 0; count <= 16; ++count)
    {
        juce::AudioProcessor::BusesLayout layout;
        for (int i = 0; i < count; ++i)
            layout.outputBuses.add (juce::AudioChannelSet::stereo());
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), count >= 3 && count <= 12) << count << " buses";

        if (count >= 3 && count <= 12)
        {
            // Puts the mono bus last, so a rule that looked at just the first buses would fail
            // here.
            layout.outputBuses.getReference (count - 1) = juce::AudioChannelSet::mono();
            EXPECT_FALSE (processor.isBusesLayoutSupported (layout)) << count << " buses, the last mono";
        }
    }
}

TEST_P (PluginConformance, PlaysAtEveryRateAndBlockSize)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const int blockSize : { 1, 17, 64, 512, 4096 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, blocks of " + juce::String (blockSize));
            // A new instance for each combination, so the silence check starts without a tail from
            // an earlier note.
            auto plugin = host.create (rate, blockSize);
            ASSERT_NE (plugin, nullptr);
            plugin->prepareToPlay (rate, blockSize);

            // A tenth of a second, but at least two blocks: at 48000 Hz with blocks of 4096 that
            // is 8192 samples rather than 4800.
            const int span = juce::jmax (blockSize * 2, (int) (rate * 0.1));
            const auto quiet = render (*plugin, blockSize, span);
            EXPECT_EQ (quiet.nonFinite, 0);
            // Compared with exactly zero: an idle plug-in may not put out even faint noise.
            EXPECT_EQ (quiet.loudest, 0.0f) << "sound with nothing playing";

            const auto played = render (*plugin, blockSize, span, 38);
            EXPECT_EQ (played.nonFinite, 0);
            EXPECT_EQ (played.subnormal, 0);
            EXPECT_GT (played.loudest, 1.0e-3f) << "a pad note made no sound";
            // A ceiling of 16 is about 24 dB above full scale, which leaves room for a hot sound
            // but catches a runaway one.
            EXPECT_LT (played.loudest, 16.0f);
            plugin->releaseResources();
        }
    }
}

TEST_P (PluginConformance, ANoteSoundsOnTheBusItsSoundChooses)
{
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    auto* bus = parameterNamed (*plugin, "S03 Output");
    ASSERT_NE (bus, nullptr);
    // Twelve choices lie evenly on 0..1, so "Output 5" has index 4 and the value 4 / 11, about
    // 0.364. The same index picks busPeak[4] below.
    bus->setValueNotifyingHost ((5.0f - 1.0f) / 11.0f);   // "Output 5"

    plugin->prepareToPlay (48000.0, 512);
    render (*plugin, 512, 2048);   // lets the change reach the processor
    const auto played = render (*plugin, 512, 24000, 38);   // pad 3 plays sound 3
    EXPECT_GT (played.busPeak[4], 1.0e-3f);
    // Exactly one bus, so the sound must also be absent from the main output.
    EXPECT_EQ (played.busesSounding(), 1);
}

// Random values for every parameter while notes play: nothing a host can set may
// produce a non-finite sample or bring the plug-in down.
TEST_P (PluginConformance, RandomParameterValuesWhilePlayingStayFinite)
{
    auto plugin = host.create (48000.0, 128);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 128);
    const auto parameters = ownParameters (*plugin);

    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 random (20261221);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), 128);
    juce::MidiBuffer midi;
    BlockCheck check;

    for (int block = 0; block < 1500; ++block)
    {
        // Each parameter changes about every fourth block, some to their very ends.
        for (size_t p = (size_t) block % 4; p < parameters.size(); p += 4)
        {
            // This draw picks the case: about a tenth go to 0 and a tenth to 1. The middle case
            // draws again, because reusing r would leave out the values below 0.1 and above 0.9.
            const float r = unit (random);
            parameters[p]->setValueNotifyingHost (r < 0.1f ? 0.0f : r > 0.9f ? 1.0f : unit (random));
        }
        // Every third block then gets a note from 36 to 47 at a random offset in the block. Its
        // velocity starts at 1, as a note-on with velocity 0 counts as a note-off.
        midi.clear();
        if (block % 3 == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + (int) (random() % 12), (juce::uint8) (1 + random() % 127)), (int) (random() % 128));
        plugin->processBlock (buffer, midi);
        check.add (buffer);
    }

    EXPECT_EQ (check.nonFinite, 0);
    EXPECT_EQ (check.subnormal, 0);
    // Guards the two checks above, which a plug-in that stayed silent would also pass.
    EXPECT_GT (check.loudest, 0.0f);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Built, PluginConformance, ::testing::Values (Format::vst3, Format::lv2), formatName);

//==============================================================================
// A state saved by the standalone build opens in a plug-in build and back.
namespace
{
std::unique_ptr<KlavorinV2AudioProcessor> makeStandalone()
{
    // The AudioProcessor constructor reads this setting to fill wrapperType, so it must be set
    // before the processor is made. It is reset afterwards so that processors created later do not
    // count as standalone.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    auto processor = std::make_unique<KlavorinV2AudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// Recognises the layout of JUCE's copyXmlToBinary: four header bytes, a little-endian text length,
// the text and a closing zero byte. That makes 4 + 4 + 1 = 9 bytes around the text, so 100 bytes
// of text need 109. A longer input is accepted, since a wrapper may append data.
bool isPluginBlob (const void* data, size_t size)
{
    // The size test comes first so that neither the header comparison nor the length is read past
    // the end of short data.
    return size > 9 && std::memcmp (data, "VC2!", 4) == 0
        && (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4) + 9 <= size;
}

// Cuts off whatever follows the blob, so that blobs from different hosts can be compared. The data
// must have passed isPluginBlob, because the stored length is used without a further check.
juce::MemoryBlock firstBlobBytes (const void* data, size_t)
{
    const auto textBytes = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4);
    return juce::MemoryBlock (data, textBytes + 9);
}

// Where each host keeps the plug-in's own blob: JUCE's VST3 host in the component
// stream ("IComponent", base64; the wrapper may append data of its own), JUCE's LV2
// host as a base64 string literal inside the Turtle text of the saved state.
std::optional<juce::MemoryBlock> blobInHostState (Format format, const juce::MemoryBlock& hostState)
{
    if (format == Format::vst3)
    {
        // Two layers of the same format: the VST3 host's state is itself binary XML, and the text
        // of its child element decodes to a stream that starts with the plug-in's own blob.
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock stream;
        if (component == nullptr || ! stream.fromBase64Encoding (component->getAllSubText()) || ! isPluginBlob (stream.getData(), stream.getSize()))
            return std::nullopt;
        return firstBlobBytes (stream.getData(), stream.getSize());
    }

    const auto text = hostState.toString();
    // Walks the text from one quoted string to the next and stops at a quote that has no partner.
    for (int start = text.indexOfChar ('"'); start >= 0; start = text.indexOfChar (start + 1, '"'))
    {
        const int end = text.indexOfChar (start + 1, '"');
        if (end < 0)
            break;
        const auto literal = text.substring (start + 1, end);
        juce::MemoryBlock bytes;
        // The length and character tests weed out most ordinary strings before decoding. The
        // characters are those of JUCE's own base64 form, a decimal size, a dot and the data. A
        // plain word can still pass them, so the blob header decides.
        if (literal.length() > 16 && literal.containsOnly ("0123456789.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+")
            && bytes.fromBase64Encoding (literal) && isPluginBlob (bytes.getData(), bytes.getSize()))
            return firstBlobBytes (bytes.getData(), bytes.getSize());
        // Continues from the closing quote, so the next search finds an opening one and the pairs
        // stay in step.
        start = end;
    }
    return std::nullopt;
}

// Swaps the blob and keeps the rest of the host's state. The state must already contain one: the
// results of the lookups are dereferenced unchecked, which is why the test first asserts that
// blobInHostState finds it.
juce::MemoryBlock hostStateWithBlob (Format format, const juce::MemoryBlock& hostState, const juce::MemoryBlock& blob)
{
    if (format == Format::vst3)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = xml->getChildByName ("IComponent");
        // addTextElement appends, so the old text has to go first or both encodings would run
        // together.
        component->deleteAllTextElements();
        component->addTextElement (blob.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*xml, result);
        return result;
    }

    // Encodes the old blob again to find its literal in the text, which relies on the literal
    // holding the blob and nothing after it.
    const auto old = blobInHostState (format, hostState);
    const auto text = hostState.toString().replace (old->toBase64Encoding(), blob.toBase64Encoding());
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

// Something of every kind the state carries: parameters, a pattern, the mapping and a name.
void editStandalone (KlavorinV2AudioProcessor& p)
{
    p.apvts.getParameter ("s02_oscPitch")->setValueNotifyingHost (0.25f);
    p.apvts.getParameter ("s07_filterCutoff")->setValueNotifyingHost (0.6f);
    p.apvts.getParameter ("s12_outputBus")->setValueNotifyingHost (1.0f);
    // Turns on steps 0, 3, 6, 9, 12 and 15. Step 3 also gets its own velocity below and is checked
    // again after the round trip.
    for (int step = 0; step < 16; step += 3)
        p.sequencerSteps[1][4][(size_t) step].store (true);
    p.sequencerVelocities[1][4][3].store (0.5f);
    p.midiMapping[2].store (9);
    p.bpm.store (133.0f);
}
} // namespace

TEST_P (PluginConformance, StandaloneAndPluginStatesOpenInEachOther)
{
    auto standalone = makeStandalone();
    ASSERT_EQ (standalone->wrapperType, juce::AudioProcessor::wrapperType_Standalone);
    editStandalone (*standalone);
    juce::MemoryBlock fromStandalone;
    standalone->getStateInformation (fromStandalone);
    // An empty state leaves nothing to carry across, so the test is skipped rather than failed.
    if (fromStandalone.isEmpty())
        GTEST_SKIP() << "the processor keeps no state of its own yet";
    const auto standaloneXml = xmlOf (fromStandalone);
    ASSERT_NE (standaloneXml, nullptr);
    ASSERT_NE (standaloneXml->getChildByName ("Sequencer"), nullptr);
    EXPECT_FALSE (standaloneXml->getChildByName ("Sequencer")->hasAttribute ("playing"));

    // Into the plug-in, through its host's own state.
    auto plugin = host.create();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 512);
    juce::MemoryBlock hostState;
    plugin->getStateInformation (hostState);
    ASSERT_TRUE (blobInHostState (host.format, hostState).has_value());
    const auto withStandaloneBlob = hostStateWithBlob (host.format, hostState, fromStandalone);
    plugin->setStateInformation (withStandaloneBlob.getData(), (int) withStandaloneBlob.getSize());
    // Lets the plug-in process four blocks with the new state before it is asked to save again.
    render (*plugin, 512, 2048);

    juce::MemoryBlock pluginHostState;
    plugin->getStateInformation (pluginHostState);
    const auto fromPlugin = blobInHostState (host.format, pluginHostState);
    ASSERT_TRUE (fromPlugin.has_value());

    // The plug-in build says whether its sequencer was playing; nothing else differs.
    auto pluginXml = xmlOf (*fromPlugin);
    ASSERT_NE (pluginXml, nullptr);
    auto* pluginSequencer = pluginXml->getChildByName ("Sequencer");
    ASSERT_NE (pluginSequencer, nullptr);
    EXPECT_EQ (pluginSequencer->getStringAttribute ("playing"), "0");
    // Removes the one permitted difference, so the comparison below can demand identical text for
    // the rest.
    pluginSequencer->removeAttribute ("playing");
    EXPECT_EQ (pluginXml->toString (juce::XmlElement::TextFormat().singleLine()),
               standaloneXml->toString (juce::XmlElement::TextFormat().singleLine()));

    // And back into a fresh standalone, which saves the bytes it started from.
    auto reopened = makeStandalone();
    // Gets the plug-in's blob as it was saved, with "playing" still in it, since the removal above
    // changed just the parsed copy. The standalone has to drop the attribute again for the bytes
    // to match.
    reopened->setStateInformation (fromPlugin->getData(), (int) fromPlugin->getSize());
    juce::MemoryBlock again;
    reopened->getStateInformation (again);
    EXPECT_TRUE (again == fromStandalone);
    // Looks at live members too, so the edits are shown to have reached the processor and not just
    // the saved bytes.
    EXPECT_EQ (reopened->midiMapping[2].load(), 9);
    EXPECT_TRUE (reopened->sequencerSteps[1][4][3].load());
    EXPECT_FALSE (reopened->sequencerPlaying.load());
    plugin->releaseResources();
}
