/*
 * Tests what the sound panel does with dropped audio files and with skin colours. SampleDrop
 * points the panel at sound 2, writes real WAV files to the temp folder, calls the drag handlers
 * and reads the outcome from the processor's sample buffer, waveform parameter and sound name.
 * PanelTheme edits the skin's palette or theme name, applies it and reads the colours back from
 * the panel, its displays and the global theme. Applying a skin writes to those globals, so
 * PanelTheme holds a SavedTheme that restores them when the test ends.
 */
#include "tests/ui/sound/SoundControlsTestSupport.h"

#include "tests/support/ProcessorSetUp.h"
#include "ui/look/KlavorinTheme.h"
#include "ui/sound/SoundPanelDisplays.h"

#include <cmath>

namespace
{
using SoundPanelTest::Fixture;
using Lock = SequencerState::SequencerLockParameter;

// The theme colours are process-wide; every test here puts them back.
struct SavedTheme
{
    // Copies the colours by value in a fixed order. The destructor pairs them with its targets by
    // index alone, so both lists must name the same colours in the same order.
    SavedTheme()
        : colours { KlavorinTheme::backgroundTop, KlavorinTheme::backgroundBottom, KlavorinTheme::header, KlavorinTheme::surface,
                    KlavorinTheme::surfaceRaised, KlavorinTheme::display, KlavorinTheme::displayGrid, KlavorinTheme::outline,
                    KlavorinTheme::text, KlavorinTheme::mutedText, KlavorinTheme::accent, KlavorinTheme::padFlashLow,
                    KlavorinTheme::padFlashHigh },
          light (KlavorinTheme::studioLight)
    {
    }

    ~SavedTheme()
    {
        // A colour added here also has to be added to the constructor's list, and the array size
        // raised. The loop runs over the size of colours, so a shorter target list would be read
        // past its end.
        juce::Colour* targets[] = { &KlavorinTheme::backgroundTop, &KlavorinTheme::backgroundBottom, &KlavorinTheme::header,
                                    &KlavorinTheme::surface, &KlavorinTheme::surfaceRaised, &KlavorinTheme::display,
                                    &KlavorinTheme::displayGrid, &KlavorinTheme::outline, &KlavorinTheme::text,
                                    &KlavorinTheme::mutedText, &KlavorinTheme::accent, &KlavorinTheme::padFlashLow,
                                    &KlavorinTheme::padFlashHigh };
        for (size_t i = 0; i < colours.size(); ++i)
            *targets[i] = colours[i];
        KlavorinTheme::studioLight = light;
    }

    std::array<juce::Colour, 13> colours;
    bool light;
};

class SampleDrop : public Fixture
{
protected:
    // The layout fills the drop zone too, so it is overwritten last. With this rectangle x from
    // 100 to 149 and y from 100 to 139 are inside, and the tests below probe those edges.
    SampleDrop()
    {
        makePanel();
        panel->setSoundIndex (2);
        panel->sampleDropZone = { 100, 100, 50, 40 };
    }

    // Writes 10 ms of mono 16-bit sine, 441 frames at 44.1 kHz, and returns the full path. The
    // tests recognise a loaded file by that frame count. The writer completes the file when it is
    // destroyed on return, so the path should be used after the call.
    juce::String writeWav (const juce::String& name)
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
        // createOutputStream appends to a file that already exists, so a leftover from an earlier
        // run has to go first.
        file.deleteFile();
        juce::AudioBuffer<float> buffer (1, 441);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.1f));

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);
        // The writer owns the stream from here on. Releasing it keeps the unique_ptr from deleting
        // the same stream a second time.
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file.getFullPathName();
    }

    // Reads the first core of sound 2, the sound the fixture selects; 0 means that no sample has
    // been loaded.
    int sampleLength() const { return processor.sounds[2].cores[0].sampleBuffer.getNumSamples(); }
};

TEST_F (SampleDrop, InterestFollowsTheFileNamesAndTheLockStep)
{
    // One audio file in the list is enough, whatever stands beside it, and the case of the
    // extension does not matter. "/a/wav" is refused because its name merely reads like an
    // extension and has no dot.
    const std::pair<juce::StringArray, bool> cases[] = {
        { { "/a/kick.WAV", "/a/notes.txt" }, true },
        { { "/a/notes.txt" }, false },
        { { "/a/snare.aif" }, true },
        { { "/a/snare.AIFF" }, true },
        { { "/a/loop.mp3" }, true },
        { { "/a/wav" }, false },
        { {}, false },
    };
    for (const auto& [files, interested] : cases)
        EXPECT_EQ (panel->isInterestedInFileDrag (files), interested) << files.joinIntoString (",");

    // With a lock target set, a file name of a kind accepted above is refused.
    panel->setLockTarget (0, 2, 4);
    EXPECT_FALSE (panel->isInterestedInFileDrag ({ "/a/kick.wav" }));
}

TEST_F (SampleDrop, HighlightFollowsTheZoneWithoutItsRightAndBottomEdges)
{
    const juce::StringArray files { "/a/kick.wav" };
    panel->fileDragEnter (files, 100, 100);
    EXPECT_TRUE (panel->sampleDragOver);
    // The zone's right edge is 100 + 50, so x 150 is the first column outside while 149 is the
    // last one inside. Vertically the same holds for 140 and 139.
    panel->fileDragMove (files, 150, 120);
    EXPECT_FALSE (panel->sampleDragOver);
    panel->fileDragMove (files, 149, 139);
    EXPECT_TRUE (panel->sampleDragOver);
    panel->fileDragMove (files, 120, 140);
    EXPECT_FALSE (panel->sampleDragOver);
    // Moves back inside first, so that the highlight is on again and the exit is what turns it
    // off.
    panel->fileDragMove (files, 120, 120);
    panel->fileDragExit (files);
    EXPECT_FALSE (panel->sampleDragOver);
}

TEST_F (SampleDrop, DropLoadsTheFirstAudioFileAndSelectsTheSampleWaveform)
{
    const auto wav = writeWav ("kick.WAV");
    // No drag event was sent, so the highlight is set by hand; the check at the end then shows
    // that the drop itself cleared it.
    panel->sampleDragOver = true;
    // The text file is skipped and the second WAV is ignored. Both WAV files hold 441 frames, so
    // the length cannot tell them apart; the sound name "kick" does, and it also shows that the
    // extension is dropped.
    panel->filesDropped ({ "/nowhere/notes.txt", wav, writeWav ("second.wav") }, 110, 110);
    EXPECT_EQ (sampleLength(), 441);
    EXPECT_FLOAT_EQ (plain (2, "oscWaveform"), 5.0f);
    EXPECT_EQ (processor.getSoundName (2), "kick");
    EXPECT_FALSE (panel->sampleDragOver);
}

TEST_F (SampleDrop, DropsOutsideTheZoneOrOnALockStepDoNothing)
{
    const auto wav = writeWav ("kick.wav");
    const auto waveform = plain (2, "oscWaveform");

    panel->sampleDragOver = true;
    // x 150 is just past the right edge. The drop loads nothing, yet the highlight still has to go
    // out.
    panel->filesDropped ({ wav }, 150, 110);
    EXPECT_EQ (sampleLength(), 0);
    EXPECT_FALSE (panel->sampleDragOver);

    panel->setLockTarget (0, 2, 4);
    panel->sampleDragOver = true;
    // This point lies inside the zone, so the lock target is what stops the file from loading.
    panel->filesDropped ({ wav }, 110, 110);
    EXPECT_EQ (sampleLength(), 0);
    EXPECT_EQ (plain (2, "oscWaveform"), waveform);
    EXPECT_FALSE (panel->sampleDragOver);

    // A name without a folder names no file.
    panel->setLockTarget (-1, -1, -1);
    // Position and lock target would both allow this drop, so the bare name is the one reason left
    // for refusing it.
    panel->filesDropped ({ "kick.wav" }, 110, 110);
    EXPECT_EQ (plain (2, "oscWaveform"), waveform);
}

TEST_F (SampleDrop, AFileWithoutAudioLeavesTheSoundAsItWas)
{
    // A WAV header with its format chunk and an empty data chunk: no frames.
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    // 36 counts the bytes after this field: 4 for the WAVE id, 8 + 16 for the format chunk, 8 for
    // the head of the data chunk and 0 for its contents.
    out.writeInt (36);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (44100);
    // Bytes per second: 44100 frames of one 2-byte sample. writeInt and writeShort write
    // little-endian, as RIFF needs.
    out.writeInt (88200);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt (0);
    const auto empty = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("silence.wav");
    // Stops the test on failure, because an unwritten file would also load nothing and the checks
    // below would pass for the wrong reason.
    ASSERT_TRUE (empty.replaceWithData (out.getData(), out.getDataSize()));

    const auto waveform = plain (2, "oscWaveform");
    const auto name = processor.getSoundName (2);
    // The drop and the file chooser are two ways into loading, and neither may change the waveform
    // or the name when the file holds no frames.
    panel->filesDropped ({ empty.getFullPathName() }, 110, 110);
    panel->sampleFileChosen (empty);

    EXPECT_EQ (sampleLength(), 0);
    EXPECT_EQ (plain (2, "oscWaveform"), waveform);
    EXPECT_EQ (processor.getSoundName (2), name);
}

TEST_F (SampleDrop, WithoutASoundADropOnlyClearsTheHighlight)
{
    // A second panel on the same processor that is never given a sound index. There is no
    // particular sound to look at, so the loop checks that none of them gained a sample.
    SoundControlsComponent unbound (processor);
    unbound.sampleDropZone = { 0, 0, 100, 100 };
    unbound.sampleDragOver = true;
    unbound.filesDropped ({ writeWav ("kick.wav") }, 10, 10);
    EXPECT_FALSE (unbound.sampleDragOver);
    for (const auto& s : processor.sounds)
        EXPECT_EQ (s.cores[0].sampleBuffer.getNumSamples(), 0);
}

//==============================================================================
class PanelTheme : public Fixture
{
protected:
    PanelTheme() { makePanel(); }

    // Members are initialised before the constructor body runs, so the colours are saved before
    // makePanel() can touch them. On the way out they are restored before the Fixture base is
    // destroyed.
    SavedTheme saved;
};

TEST_F (PanelTheme, SectionColoursComeFromTheirRolesOrTheBuiltInTints)
{
    panel->skin.palette.clear();
    // With an empty palette each name falls back to a fixed tint. Case is ignored, and "Resonator
    // 2" shares the colour of "resonators", but "resonator" without a number gets the accent.
    const std::pair<const char*, juce::Colour> builtIn[] = {
        { "velocity", juce::Colour (0xff5ec9ff) }, { "Dispersion", juce::Colour (0xff49d6c5) },
        { "Resonator 2", juce::Colour (0xff91dc72) }, { "resonators", juce::Colour (0xff91dc72) },
        { "resonator", KlavorinTheme::accent }, { "EQ", juce::Colour (0xffaaa0f6) }, { "scope", juce::Colour (0xffaaa0f6) },
        { "pitch envelope", KlavorinTheme::accent },
    };
    for (const auto& [key, colour] : builtIn)
        EXPECT_EQ (panel->sectionColour (key), colour) << key;
    EXPECT_EQ (panel->sequencerStepColour(), KlavorinTheme::accent);

    // Here the palette wins over the fixed tints. "Resonator 3" reads the "resonators" role,
    // whereas plain "resonator" reads "synthesis", so the two must not be merged into one lookup.
    panel->skin.palette["velocity"] = 0x20123456;
    panel->skin.palette["resonators"] = 0xff00ff00;
    panel->skin.palette["synthesis"] = 0xff0000ff;
    panel->skin.palette["sequencerSteps"] = 0xffabcdef;
    EXPECT_EQ (panel->sectionColour ("Velocity"), juce::Colour (0x20123456)) << "whatever its alpha";
    EXPECT_EQ (panel->sectionColour ("Resonator 3"), juce::Colour (0xff00ff00));
    EXPECT_EQ (panel->sectionColour ("resonator"), juce::Colour (0xff0000ff));
    EXPECT_EQ (panel->sequencerStepColour(), juce::Colour (0xffabcdef));
}

TEST_F (PanelTheme, ApplyingTheSkinSetsTheThemeAndTheDisplayTints)
{
    // The theme name decides the studioLight flag. Of the roles, "header" lands in the global
    // theme, "synthesis" tints the oscillator, filter and waveform displays, and "finish" tints
    // the EQ and scope.
    panel->skin.theme = "Studio Light";
    panel->skin.palette["header"] = 0xff102030;
    panel->skin.palette["synthesis"] = 0xff6c6c36;
    panel->skin.palette["finish"] = 0x80ffffff;
    panel->applySkinTheme();

    EXPECT_TRUE (KlavorinTheme::studioLight);
    EXPECT_EQ (KlavorinTheme::header, juce::Colour (0xff102030));
    // 20/27 of each channel, truncated: 108 -> 80, 54 -> 40, 255 -> 188; alpha kept.
    EXPECT_EQ (panel->oscEnvelopeDisplay->colour, juce::Colour (0xff505028));
    EXPECT_EQ (panel->filterDisplay->colour, juce::Colour (0xff505028));
    EXPECT_EQ (panel->waveformDisplay->colour, juce::Colour (0xff505028));
    EXPECT_EQ (panel->eqDisplay->colour, juce::Colour (0x80bcbcbc));
    EXPECT_EQ (panel->scopeDisplay->colour, juce::Colour (0x80bcbcbc));

    // Any darkening belongs to the light theme: under this name the display gets 6c6c36 unchanged,
    // where the light theme turned it into 505028.
    panel->skin.theme = "Dark Neon";
    panel->applySkinTheme();
    EXPECT_FALSE (KlavorinTheme::studioLight);
    EXPECT_EQ (panel->pitchEnvelopeDisplay->colour, juce::Colour (0xff6c6c36));
}

TEST_F (PanelTheme, ControlsTakeTheTintOfTheirSection)
{
    auto& slider = *panel->eqGainSlider;
    auto& box = *panel->waveformBox;
    panel->controlFrames[&slider] = "eq";
    panel->controlFrames[&box] = "waveform";
    // The box now has a frame and a section that lead to different colours. The result 445566
    // shows that the section decides.
    panel->controlSections[&box] = "velocity";
    panel->skin.palette["finish"] = 0xff112233;
    panel->skin.palette["velocity"] = 0xff445566;
    panel->applySectionPalette();

    EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xff112233));
    EXPECT_EQ (slider.findColour (juce::Slider::thumbColourId), juce::Colour (0xff112233));
    EXPECT_EQ (slider.findColour (juce::Slider::textBoxOutlineColourId), juce::Colours::transparentBlack);
    // The ring is the theme's outline moved 18 percent towards the tint, so it depends on the
    // global outline colour as well as on the palette.
    EXPECT_EQ (slider.findColour (juce::Slider::rotarySliderOutlineColourId),
               KlavorinTheme::outline.interpolatedWith (juce::Colour (0xff112233), 0.18f));
    EXPECT_EQ (box.findColour (juce::ComboBox::arrowColourId), juce::Colour (0xff445566));
}

TEST_F (PanelTheme, ColourEditsReachThePaletteOnlyWithARoleAndASelector)
{
    int changes = 0;
    panel->onPaletteChanged = [&changes] { ++changes; };
    juce::ColourSelector opaque (juce::ColourSelector::showColourspace);
    opaque.setCurrentColour (juce::Colour (0x40ff8000), juce::dontSendNotification);

    panel->selectedPaletteRole = {};
    const auto before = panel->skin.palette;
    // Without a selected role there is no palette entry to write, so neither the palette nor the
    // callback count may change.
    panel->changeListenerCallback (&opaque);
    EXPECT_EQ (panel->skin.palette, before);
    EXPECT_EQ (changes, 0);

    panel->selectedPaletteRole = "header";
    // A broadcaster that is not a ColourSelector has to be ignored even though a role is selected
    // now.
    juce::ChangeBroadcaster other;
    panel->changeListenerCallback (&other);
    EXPECT_EQ (changes, 0);

    // The selector was given alpha 0x40, but without an alpha channel on show it reports its
    // colour as opaque, so ff8000 is stored with alpha ff.
    panel->changeListenerCallback (&opaque);
    EXPECT_EQ (panel->skin.palette["header"], 0xffff8000u) << "no alpha channel shown: opaque";
    EXPECT_EQ (KlavorinTheme::header, juce::Colour (0xffff8000));
    EXPECT_EQ (changes, 1);

    juce::ColourSelector withAlpha (juce::ColourSelector::showColourspace | juce::ColourSelector::showAlphaChannel);
    withAlpha.setCurrentColour (juce::Colour (0x40ff8000), juce::dontSendNotification);
    // The same colour from a selector that does show alpha keeps its 0x40.
    panel->changeListenerCallback (&withAlpha);
    EXPECT_EQ (panel->skin.palette["header"], 0x40ff8000u);
    EXPECT_EQ (changes, 2);
}
} // namespace
