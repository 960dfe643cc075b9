/*
 * Takes sample files dragged onto the sound panel: it says whether a drag is of interest, tracks
 * in sampleDragOver whether the pointer is over the drop zone, and on a drop loads the first
 * accepted file into the current sound. Leaving or dropping clears sampleDragOver.
 */
#include "ui/sound/SoundControlsComponent.h"

#include <algorithm>

bool SoundControlsComponent::isAcceptedSampleFile (const juce::String& path)
{
    // Only the ending of the name counts, in either case; whether the file holds audio shows when
    // it is loaded.
    for (const char* extension : { ".wav", ".aif", ".aiff", ".mp3" })
        if (path.endsWithIgnoreCase (extension))
            return true;
    return false;
}

bool SoundControlsComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (lockPattern >= 0)
        return false;

    for (const auto& file : files)
        if (isAcceptedSampleFile (file))
            return true;
    return false;
}

void SoundControlsComponent::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    fileDragMove (files, x, y);
}

void SoundControlsComponent::fileDragMove (const juce::StringArray&, int x, int y)
{
    const bool over = sampleDropZone.contains (x, y);
    // Moves arrive in quick succession, so the panel repaints only when the pointer enters or
    // leaves the zone.
    if (over != sampleDragOver)
    {
        sampleDragOver = over;
        repaint();
    }
}

void SoundControlsComponent::fileDragExit (const juce::StringArray&)
{
    sampleDragOver = false;
    repaint();
}

void SoundControlsComponent::filesDropped (const juce::StringArray& files, int x, int y)
{
    const bool accepted = lockPattern < 0 && sampleDropZone.contains (x, y)
                       && soundIndex >= 0 && soundIndex < KlavorinV2AudioProcessor::numSounds;

    if (accepted)
    {
        const auto first = std::find_if (files.begin(), files.end(), [] (const juce::String& path) { return isAcceptedSampleFile (path); });

        // Only a full path names a file; anything else a drag may carry is ignored.
        if (first != files.end() && juce::File::isAbsolutePath (*first))
        {
            // A file that held no audio, or none that could be read, leaves the sound as it was.
            const auto loaded = processor.loadSample (soundIndex, juce::File (*first))
                                == KlavorinV2AudioProcessor::SampleLoadResult::loaded;

            if (auto* waveform = loaded ? processor.apvts.getParameter (soundPrefix() + "oscWaveform") : nullptr)
            {
                // setValue takes a normalised value, hence the conversion of the plain 5, and
                // doesn't notify listeners by itself; the call after it does.
                waveform->setValue (waveform->convertTo0to1 (5.0f));
                waveform->sendValueChangedMessageToListeners (waveform->getValue());
            }
        }
    }

    sampleDragOver = false;
    repaint();
}
