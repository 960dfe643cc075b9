// Writes the seed corpora of the fuzz programs from the factory content and from sample files
// made here. Run once after a change of the formats; the corpora are kept in the repository:
//   build-fuzz/tests/fuzz/fuzz_make_seeds resources tests/fuzz/corpus
#include "tests/fuzz/FuzzSupport.h"

#include "presets/LibraryFiles.h"
#include "processor/HostParameters.h"
#include "ui/sound/ParameterDisplay.h"

#include <iostream>

namespace
{
// Set in main before the seed functions run; writeSeed resolves every program's folder against it.
juce::File corpusRoot;

// The other two overloads end here. A seed of the same name is replaced, so a second run refreshes
// the corpus. A failed write is only reported: the run goes on and main still returns 0.
void writeSeed (const juce::String& program, const juce::String& name, const void* data, size_t size)
{
    const auto folder = corpusRoot.getChildFile (program);
    folder.createDirectory();
    if (! folder.getChildFile (name).replaceWithData (data, size))
        std::cerr << "could not write " << program << "/" << name << "\n";
}

void writeSeed (const juce::String& program, const juce::String& name, const juce::MemoryBlock& bytes)
{
    writeSeed (program, name, bytes.getData(), bytes.getSize());
}

// Stores the text as UTF-8 without its terminating null, which the byte count leaves out.
void writeSeed (const juce::String& program, const juce::String& name, const juce::String& text)
{
    writeSeed (program, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Gives an invalid tree when the text does not parse. Looking up a child of it gives another
// invalid tree, and documentText turns that into an empty string.
juce::ValueTree readTree (const juce::File& file)
{
    const auto xml = LibraryFiles::parseXml (file.loadFileAsString(), false);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

// A few parameters of every sound and everything else: small enough to fuzz quickly.
juce::ValueTree trimmed (const juce::ValueTree& tree)
{
    auto copy = tree.createCopy();
    int parameter = 0;
    // Runs backwards so that a removal does not shift the children still to be visited. Only PARAM
    // children advance the counter, so counted from the end the 1st, 41st, 81st and so on stay: of
    // 100, three are left.
    for (int i = copy.getNumChildren(); --i >= 0;)
        if (copy.getChild (i).hasType ("PARAM") && (parameter++ % 40) != 0)
            copy.removeChild (i, nullptr);
    return copy;
}

juce::String documentText (const juce::ValueTree& tree)
{
    const auto xml = tree.createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

// Encodes the text in the form that formNames lists at the same index. Forms 2 to 4 share the
// UTF-16 path: 2 and 3 put a byte order mark first, 4 is little-endian without one.
juce::MemoryBlock withForm (const juce::String& text, int form)
{
    juce::MemoryOutputStream out;
    switch (form)
    {
        case 0: out << text; break;
        case 1: out.writeByte ((char) 0xef); out.writeByte ((char) 0xbb); out.writeByte ((char) 0xbf); out << text; break;
        case 2:
        case 3:
        case 4:
        {
            if (form == 2) { out.writeByte ((char) 0xff); out.writeByte ((char) 0xfe); }
            if (form == 3) { out.writeByte ((char) 0xfe); out.writeByte ((char) 0xff); }
            const auto utf16 = text.toUTF16();
            // Copies code units, not characters, so a character outside the basic plane goes out
            // as its two surrogates. The loop ends at the terminating zero, which is not written.
            for (auto p = utf16.getAddress(); *p != 0; ++p)
            {
                const auto unit = static_cast<juce::uint16> (*p);
                // Both calls fix the byte order whatever the machine: "A" becomes 00 41 in form 3
                // and 41 00 in forms 2 and 4.
                if (form == 3) out.writeShortBigEndian ((short) unit);
                else out.writeShort ((short) unit);
            }
            break;
        }
        default: break;
    }
    return out.getMemoryBlock();
}

const char* const formNames[] { "utf8", "utf8bom", "utf16le", "utf16be", "utf16nobom" };

// Makes six seeds from each factory file: the whole document as UTF-8, then the trimmed one in
// each of the five text forms.
void presetSeeds (const juce::File& resources)
{
    struct Kind { int choice; const char* file; const char* name; };
    // The choice is the first byte that FuzzPresetFile.cpp reads: modulo 4 it gives the scope,
    // divided by 4 the pad. 11 leaves remainder 3, a sound, and quotient 2, pad 2. For the other
    // scopes one is subtracted, so 0, 1 and 2 give pad -1.
    const Kind kinds[] { { 0, "Originals__Rezade.xml", "kit" },
                         { 1, "Sequences__Jump Up.xml", "sequence" },
                         { 2, "Setups__80's Rider.xml", "setup" },
                         { 3 + 4 * 2, "Kicks__Kick - Zoo.xml", "sound" } };

    for (const auto& kind : kinds)
    {
        const auto file = resources.getChildFile (kind.file);
        juce::MemoryBlock whole;
        whole.append (&kind.choice, 1);
        whole.append (file.loadFileAsString().toRawUTF8(), file.loadFileAsString().getNumBytesAsUTF8());
        writeSeed ("fuzz_preset_file", juce::String (kind.name) + "-factory", whole);

        const auto text = documentText (trimmed (readTree (file)));
        for (int form = 0; form < 5; ++form)
        {
            juce::MemoryBlock seed;
            seed.append (&kind.choice, 1);
            seed.append (withForm (text, form).getData(), withForm (text, form).getSize());
            writeSeed ("fuzz_preset_file", juce::String (kind.name) + "-" + formNames[form], seed);
        }
    }
}

// The order matters: the first blob has to be taken before loadPreset changes the processor, and
// the small state is cut from what that preset left.
void stateSeeds (KlavorinV2AudioProcessor& processor, const juce::File& resources)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    writeSeed ("fuzz_plugin_state", "startup-kit", blob);

    processor.presetManager.loadPreset ("Setups/Factory/80's Rider", -1);
    processor.getStateInformation (blob);
    writeSeed ("fuzz_plugin_state", "setup", blob);

    // The same state with a few parameters only, a sample on one pad and a moved mapping.
    auto state = trimmed (processor.apvts.copyState());
    // The sequence is saved into the trimmed copy, so the thinning of the parameters does not
    // touch it.
    processor.saveSequencerToState (state);
    if (auto xml = state.createXml())
    {
        juce::MemoryBlock small;
        // Wraps the XML in JUCE's binary form, with a magic number and a length before the text.
        processor.copyXmlToBinary (*xml, small);
        writeSeed ("fuzz_plugin_state", "small", small);
    }

    for (const auto* name : { "Sequences__Jump Up.xml", "Sequences__Groovy Rider.xml" })
    {
        // Only the Sequencer element is kept, because FuzzSequencerXml.cpp parses its whole input
        // as that element and puts it under a state tree itself.
        const auto sequencer = readTree (resources.getChildFile (name)).getChildWithName ("Sequencer");
        writeSeed ("fuzz_sequencer_xml", juce::String (name).fromFirstOccurrenceOf ("__", false, false), documentText (sequencer));
    }

    const auto setupSequencer = readTree (resources.getChildFile ("Setups__80's Rider.xml")).getChildWithName ("Sequencer");
    writeSeed ("fuzz_sequencer_xml", "setup-with-lanes.xml", documentText (setupSequencer));
}

// Encodes 96 samples of a sine in the given format. When the format refuses the combination of
// rate, channels and bits the block comes back empty, and the seed would hold its choice byte
// alone.
juce::MemoryBlock writeAudio (juce::AudioFormat& format, int channels, int bits, double rate,
                              const juce::StringPairArray& metadata = {}, int quality = 0)
{
    juce::MemoryBlock bytes;
    {
        // The inner scope makes the file complete: the writer finishes its headers and the stream
        // trims the block to the written length only when they are destroyed, which must happen
        // before bytes is returned.
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream.get(), rate, static_cast<unsigned int> (channels), bits, metadata, quality));
        if (writer == nullptr)
            return {};
        // The writer owns the stream only once it has been created. Releasing earlier would leak
        // the stream on the return above; not releasing would delete it twice.
        stream.release();

        juce::AudioBuffer<float> buffer (channels, 96);
        // Each channel gets its own frequency, so a stereo file does not hold two equal channels.
        // The peak stays at half of full scale.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, std::sin (0.3f * static_cast<float> (i * (c + 1))) * 0.5f);
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }
    return bytes;
}

// Puts the choice byte before the file, as FuzzPadSample.cpp takes it off again before writing the
// rest to disk.
void sampleSeed (const char* name, std::uint8_t choice, const juce::MemoryBlock& file)
{
    juce::MemoryBlock seed;
    seed.append (&choice, 1);
    seed.append (file.getData(), file.getSize());
    writeSeed ("fuzz_pad_sample", name, seed);
}

// One MPEG-1 layer III frame of silence (128 kbit/s, 44.1 kHz): a header and zeros.
juce::MemoryBlock silentMp3()
{
    juce::MemoryBlock frames;
    for (int frame = 0; frame < 3; ++frame)
    {
        // The frame length follows from the format: 144 × 128000 / 44100 is 417.96, cut to 417 for
        // a frame without padding. With exact lengths each header starts where the frame before it
        // ends.
        juce::MemoryBlock one (417, true);
        const std::uint8_t header[] { 0xff, 0xfb, 0x90, 0x44 };
        one.copyFrom (header, 0, sizeof (header));
        frames.append (one.getData(), one.getSize());
    }
    return frames;
}

void sampleSeeds()
{
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;

    // The choice byte: extension index (wav 0, aiff 1, flac 2, ogg 3, mp3 4) plus 7 × sound.
    sampleSeed ("wav-16-mono", 0, writeAudio (wav, 1, 16, 44100.0));
    sampleSeed ("wav-24-stereo", 0 + 7 * 3, writeAudio (wav, 2, 24, 48000.0));
    sampleSeed ("wav-32-float", 0 + 7 * 5, writeAudio (wav, 1, 32, 96000.0));

    // The keys are those JUCE's WAV writer looks up: the bwav entries yield a bext chunk, and
    // NumCuePoints says how many numbered Cue entries to read. The offset, 10, lies within the 96
    // samples.
    juce::StringPairArray bext;
    bext.set (juce::WavAudioFormat::bwavDescription, "Kick");
    bext.set (juce::WavAudioFormat::bwavOriginator, "Klavorin");
    bext.set ("NumCuePoints", "1");
    bext.set ("Cue0Identifier", "1");
    bext.set ("Cue0Offset", "10");
    sampleSeed ("wav-bext-cue", 0, writeAudio (wav, 1, 16, 44100.0, bext));

    sampleSeed ("aiff-16-stereo", 1, writeAudio (aiff, 2, 16, 44100.0));
    // The label and the cue point share identifier 1, which ties the text "hit" to the marker at
    // sample 12.
    juce::StringPairArray markers;
    markers.set ("NumCueLabels", "1");
    markers.set ("CueLabel0Identifier", "1");
    markers.set ("CueLabel0Text", "hit");
    markers.set ("NumCuePoints", "1");
    markers.set ("Cue0Identifier", "1");
    markers.set ("Cue0Offset", "12");
    markers.set ("MidiUnityNote", "60");
    markers.set ("Loop0Type", "1");
    sampleSeed ("aiff-markers", 1, writeAudio (aiff, 1, 24, 48000.0, markers));

    sampleSeed ("flac-16-mono", 2, writeAudio (flac, 1, 16, 44100.0));
    // 2 + 7 is 9: remainder 2 keeps the .flac extension and quotient 1 moves the sample to sound
    // 1.
    sampleSeed ("flac-24-stereo", 2 + 7, writeAudio (flac, 2, 24, 48000.0));
    sampleSeed ("ogg-stereo", 3, writeAudio (ogg, 2, 16, 44100.0, {}, 2));
    sampleSeed ("mp3-silence", 4, silentMp3());
}

void skinSeeds (const juce::File& resources)
{
    writeSeed ("fuzz_skin", "factory-skin.json", resources.getChildFile ("KlavorinSkin.json").loadFileAsString());
    writeSeed ("fuzz_skin", "theme-only.json", juce::String (R"({"version":4,"theme":"Studio Light"})"));
    writeSeed ("fuzz_skin", "small.json", juce::String (R"({"version":5,"theme":"Slate Contrast","canvasWidth":1200,"canvasHeight":800,)"
                                                        R"("sections":{"filter":{"x":8,"y":16,"width":200,"height":120}},)"
                                                        R"("palette":{"accent":4282112511},"themePalettes":{"Dark Neon":{"text":"0xffffffff"}}})"));

    writeSeed ("fuzz_theme_file", "dark-neon", juce::String ("Dark Neon"));
    writeSeed ("fuzz_theme_file", "studio-light-line", juce::String ("Studio Light\n"));
    writeSeed ("fuzz_theme_file", "slate-contrast-crlf", juce::String ("  Slate Contrast\r\n"));
    // Goes through the raw overload with an explicit size: 3 mark bytes and 12 letters make 15,
    // without the terminator. The last hex escape ends at the S; a name starting with A to F would
    // be swallowed by it.
    const char bom[] = "\xef\xbb\xbfStudio Light";
    writeSeed ("fuzz_theme_file", "bom", bom, sizeof (bom) - 1);
    writeSeed ("fuzz_theme_file", "unknown", juce::String ("Neon Dark"));
}

void midiSeeds()
{
    // Each number becomes one byte of the input, so values must stay within 0 to 255.
    const auto seed = [] (const char* name, std::initializer_list<int> bytes) {
        juce::MemoryBlock block;
        for (const auto b : bytes)
        {
            const auto byte = static_cast<std::uint8_t> (b);
            block.append (&byte, 1);
        }
        writeSeed ("fuzz_midi_input", name, block);
    };

    // Block length index, then records (see FuzzMidiInput.cpp).
    seed ("pads", { 9, 8, 0x90, 36, 100, 40, 0x90, 38, 127, 120, 0x80, 36, 0, 0xff, 10, 0x90, 47, 1 });
    // After the first note-on the records carry two data bytes and no status, so the parser needs
    // the status that FuzzMidiInput.cpp remembers, even across the block change.
    seed ("running-status", { 9, 0, 0x90, 36, 100, 20, 37, 90, 40, 38, 0, 60, 39, 64, 0xff, 0, 0x99, 42, 80 });
    seed ("control-notes", { 7, 0, 0x90, 48, 100, 10, 0x90, 52, 100, 20, 0x90, 60, 100, 30, 0x90, 72, 100,
                             40, 0x90, 83, 100, 0xff, 0, 0x90, 51, 1, 64, 0x90, 52, 100, 0xff, 5, 0x80, 52, 0 });
    // The last sysex has no end byte and runs into the end of the input.
    seed ("sysex", { 9, 16, 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0xf7, 17, 0x90, 40, 100, 18, 0xf0, 1, 2, 3 });
    // The 0xff near the end follows head byte 6, so it is read as the first byte of a message and
    // not as a block change.
    seed ("system-and-controllers", { 9, 0, 0xb0, 123, 0, 1, 0xe0, 0, 64, 2, 0xf8, 3, 0xfa, 4, 0xc0, 5, 5, 0xd0, 7,
                                      6, 0xff, 0x2f, 0 });
    // A length byte n takes 1 + n % 32 bytes. The first record's 1 takes 0x90 and 36, a note-on
    // without velocity; the next one's 0 takes a lone status; the third's 2 takes three data bytes
    // without a status.
    seed ("raw-events", { 9, 0x80 | 10, 1, 0x90, 36, 0x80 | 20, 0, 0x90, 0x80 | 30, 2, 36, 100, 0, 0x80 | 127, 3,
                          0xf0, 1, 2, 3, 0x80, 2, 0x90, 40, 100 });
    // Index 0 gives blocks without samples: heads 0, 127 and 64 place the notes at -8, 8 and 0, so
    // none has a sample to fall on.
    seed ("empty-blocks", { 0, 0, 0x90, 36, 100, 0xff, 127, 0x90, 37, 100, 0xff, 64, 0x90, 38, 100 });
    // With a block of one sample, heads 0 and 127 reach the extremes: -8 and -8 + 17, which is 9.
    seed ("edges", { 1, 0, 0x90, 36, 100, 127, 0x90, 37, 100, 0xff, 0, 0x90, 36, 0 });
}

void parameterTextSeeds()
{
    const auto& definitions = HostParameters::definitions();
    for (size_t i = 0; i < definitions.size(); ++i)
    {
        const auto& definition = definitions[i];
        const juce::String id (definition.id);
        if (ParameterDisplay::kind (id) == ParameterDisplay::Kind::plain)
            continue;

        for (const bool relative : { false, true })
        {
            // A relative seed shows a quarter of the parameter's range: from -24 to 24 that is 12.
            // The text comes from the display itself, so the parser starts from what the user
            // would see.
            const double value = relative ? (definition.maximum - definition.minimum) * 0.25 : definition.defaultValue;
            const auto text = relative ? ParameterDisplay::relative (id, value) : ParameterDisplay::absolute (id, value);
            juce::MemoryBlock seed;
            // The second byte picks the parser: odd for relative amounts, even for absolute
            // values.
            const std::uint8_t head[] { static_cast<std::uint8_t> (i), static_cast<std::uint8_t> (relative ? 1 : 0) };
            seed.append (head, 2);
            seed.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
            writeSeed ("fuzz_parameter_text", id + (relative ? "-relative" : "-absolute"), seed);
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: fuzz_make_seeds <resources folder> <corpus folder>\n";
        return 2;
    }

    const auto resources = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    corpusRoot = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    // Also starts JUCE and points HOME at a fresh temporary folder, so the presets are loaded
    // apart from the user's own library.
    auto& processor = FuzzSupport::preparedProcessor();
    presetSeeds (resources);
    stateSeeds (processor, resources);
    sampleSeeds();
    skinSeeds (resources);
    midiSeeds();
    parameterTextSeeds();
    return 0;
}
