// Paints the plug-in's editor, as a host would open it, into a PNG: a quick look at the
// layout without a display. The processor starts in a fresh temporary home, so it shows
// the default factory kit.
//
//     build/tools/editor_snapshot <file.png> [width height]
#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: %s <file.png> [width height]\n", argv[0]);
        return 2;
    }

    const TestSupport::TemporaryHome home ("klavorin-snapshot");
    if (! home.isValid())
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    int result = 0;
    {
        KlavorinV2AudioProcessor processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        if (argc >= 4)
            editor->setSize (std::atoi (argv[2]), std::atoi (argv[3]));

        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
        juce::TemporaryFile temporary (file);
        bool written = false;
        {
            juce::FileOutputStream out (temporary.getFile());
            juce::PNGImageFormat png;
            written = out.openedOk() && png.writeImageToStream (image, out);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
        if (! written || ! temporary.overwriteTargetFileWithTemporary())
            result = 1;
        else
            std::printf ("%s: %d x %d\n", file.getFullPathName().toRawUTF8(), image.getWidth(), image.getHeight());
        editor.reset();
    }
    return result;
}
