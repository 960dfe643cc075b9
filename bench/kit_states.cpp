// Writes every factory kit and setup as an LV2 state bundle, so that an LV2 host
// (such as lv2bench's --state2) can play the plug-in with that kit:
//
//     build/bench/kit_states <folder>
//
// makes <folder>/<n>/state.ttl for each, and prints "<n>\t<preset id>" per line.
// The state string is a plain literal: the plug-in ignores one typed as atom:String.
#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <JuceHeader.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kit_states <folder>\n");
        return 2;
    }

    const TestSupport::TemporaryHome home ("klavorin-bench");
    if (! home.isValid())
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    if (! root.createDirectory())
        return 2;

    KlavorinV2AudioProcessor probe;
    int n = 0;
    for (const auto& id : probe.presetManager.getAvailablePresets())
    {
        if (! id.startsWith ("Kits/Factory/") && ! id.startsWith ("Setups/Factory/"))
            continue;

        KlavorinV2AudioProcessor processor;
        if (! processor.presetManager.loadPreset (id, -1))
        {
            std::fprintf (stderr, "cannot load %s\n", id.toRawUTF8());
            continue;
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);
        const auto folder = root.getChildFile (juce::String (++n));
        const juce::String ttl = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                                 "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                                 "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                                 "<> a pset:Preset ;\n"
                                 "\tlv2:appliesTo <" JucePlugin_LV2URI "> ;\n"
                                 "\tstate:state [ <" JucePlugin_LV2URI ":StateString> \""
                                 + state.toBase64Encoding() + "\" ] .\n";
        if (! folder.createDirectory() || ! folder.getChildFile ("state.ttl").replaceWithText (ttl))
            return 2;
        std::printf ("%d\t%s\n", n, id.toRawUTF8());
    }
    return 0;
}
