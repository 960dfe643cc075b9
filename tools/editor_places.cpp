// Prints where the editor's click targets lie, in editor pixels, for an editor of a given
// size: the scripts that drive the standalone program with real clicks read them, so they
// follow the layout instead of holding numbers of their own.
//
//     build/tools/editor_places <width> <height> [full | compact | compact-sequencer]
//
// The size is the editor's in that view. "compact" is the compact view, "compact-sequencer"
// the compact view scrolled down to the step grid, as its jump button does. Each line is
// "<place> <x> <y>".
#include "processor/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"
#include "ui/editor/PluginEditor.h"

#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
void print (const char* place, juce::Point<int> p)
{
    std::printf ("%s %d %d\n", place, p.x, p.y);
}

juce::Point<int> centreOf (KlavorinV2AudioProcessorEditor& editor, juce::Component& c, juce::Rectangle<int> area)
{
    return editor.getLocalPoint (&c, area.getCentre());
}

// The strip of the pad's name: a click there selects the pad's sound without playing it.
juce::Point<int> padName (KlavorinV2AudioProcessorEditor& editor, int slot)
{
    auto& pads = editor.mainPanel.drumPads;
    const auto g = MainPanel::DrumPadComponent::geometryOf (pads.pads[(size_t) slot].bounds);
    const juce::Rectangle<int> name (g.x + g.muteKeyWidth + 3, g.y + 3, std::max (1, g.innerWidth - g.soloKeyWidth - g.muteKeyWidth), std::max (1, g.nameRowHeight));
    return centreOf (editor, pads, name);
}

// A step of the grid: lanes count from the bottom row.
juce::Point<int> step (KlavorinV2AudioProcessorEditor& editor, int lane, int wanted)
{
    auto& grid = editor.mainPanel.sequencer;
    int first = -1, last = -1;
    for (int x = 0; x < grid.getWidth(); ++x)
    {
        if (grid.stepAt (lane, x) == wanted)
        {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    const int y = grid.rowTop (lane) + grid.laneHeight() / 2;
    return editor.getLocalPoint (&grid, juce::Point<int> ((first + last) / 2, y));
}

// A point of the header that no widget covers.
juce::Point<int> headerGap (KlavorinV2AudioProcessorEditor& editor)
{
    auto& header = editor.compactView ? static_cast<juce::Component&> (editor.stickyHeader)
                                      : static_cast<juce::Component&> (editor.mainPanel);
    for (int x = header.getWidth() / 2; x < header.getWidth(); ++x)
    {
        const juce::Point<int> p (x, 18);
        if (header.getComponentAt (p) == &header)
            return editor.getLocalPoint (&header, p);
    }
    return {};
}

void finishScroll (KlavorinV2AudioProcessorEditor& editor)
{
    editor.scrollToWorkspaceY (editor.sequencerTop());
    const auto end = juce::Time::getMillisecondCounterHiRes() + 400.0;
    while (editor.isScrollAnimating() && juce::Time::getMillisecondCounterHiRes() < end)
    {
        juce::Thread::sleep (16);
        editor.timerCallback();
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: %s <width> <height> [full | compact | compact-sequencer]\n", argv[0]);
        return 2;
    }
    const char* view = argc >= 4 ? argv[3] : "full";
    const bool compact = std::strncmp (view, "compact", 7) == 0;

    const TestSupport::TemporaryHome home ("klavorin-places");
    if (! home.isValid())
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    {
        KlavorinV2AudioProcessor processor;
        KlavorinV2AudioProcessorEditor editor (processor);
        if (compact)
            editor.setCompactView (true);
        editor.setSize (std::atoi (argv[1]), std::atoi (argv[2]));
        if (std::strcmp (view, "compact-sequencer") == 0)
            finishScroll (editor);

        print ("compact", centreOf (editor, editor.compactButton, editor.compactButton.getLocalBounds()));
        print ("scroll-down", centreOf (editor, editor.scrollDownButton, editor.scrollDownButton.getLocalBounds()));
        print ("pad", padName (editor, 11));
        print ("step", step (editor, 11, 15));
        print ("first-step", step (editor, 0, 0));
        auto& lock = editor.mainPanel.sequencer.lockButton;
        print ("lock", centreOf (editor, lock, lock.getLocalBounds()));
        auto& knob = *editor.mainPanel.soundControls.oscPitchSlider;
        print ("knob", centreOf (editor, knob, knob.getLocalBounds()));
        print ("header", headerGap (editor));
    }
    return 0;
}
