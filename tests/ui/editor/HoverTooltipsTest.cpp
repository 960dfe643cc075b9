#include "tests/ui/editor/EditorTestSupport.h"

#include "ui/editor/HoverTooltips.h"

using EditorTest::mouseAt;

namespace
{
struct TipComponent : juce::Component, juce::TooltipClient
{
    explicit TipComponent (juce::String t) : tip (std::move (t)) {}
    juce::String getTooltip() override { return tip; }
    juce::String tip;
};
} // namespace

// The pointer's own events time the tips: nothing is due while it rests over nothing with a
// tip, a tip is due after a move over a component with one, and a click or leaving ends it.
TEST (HoverTooltips, ThePointersEventsTimeTheTips)
{
    juce::Component editor;
    TipComponent knob ("Cutoff"), pad ("Trigger Sound");
    juce::Component plain;
    for (auto* c : std::initializer_list<juce::Component*> { &knob, &pad, &plain })
        editor.addAndMakeVisible (*c);
    editor.setBounds (0, 0, 300, 100);
    knob.setBounds (0, 0, 100, 100);
    pad.setBounds (100, 0, 100, 100);
    plain.setBounds (200, 0, 100, 100);

    HoverTooltips tips (700);
    std::vector<juce::String> shown;
    tips.presentTip = [&shown] (juce::Point<int>, const juce::String& tip) { shown.push_back (tip); };
    tips.watch (editor);
    EXPECT_FALSE (tips.isWaitingToShow());

    tips.mouseMove (mouseAt (knob, { 10.0f, 10.0f }));
    EXPECT_TRUE (tips.isWaitingToShow());
    tips.showTipNow();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown.back(), juce::String ("Cutoff"));

    tips.mouseMove (mouseAt (plain, { 10.0f, 10.0f }));
    EXPECT_FALSE (tips.isWaitingToShow());

    tips.mouseMove (mouseAt (pad, { 10.0f, 10.0f }));
    EXPECT_TRUE (tips.isWaitingToShow());
    tips.mouseDown (mouseAt (pad, { 10.0f, 10.0f }));
    EXPECT_FALSE (tips.isWaitingToShow());

    tips.mouseEnter (mouseAt (pad, { 10.0f, 10.0f }));
    EXPECT_TRUE (tips.isWaitingToShow());
    // Headless, nothing lies under the pointer once it has left.
    tips.mouseExit (mouseAt (pad, { 10.0f, 10.0f }));
    EXPECT_FALSE (tips.isWaitingToShow());
    tips.showTipNow();
    EXPECT_EQ (shown.size(), 1u);
}

TEST (HoverTooltips, TheEditorShowsNoTipUntilThePointerRestsOnOne)
{
    KlavorinV2AudioProcessor processor;
    KlavorinV2AudioProcessorEditor editor (processor);
    EXPECT_FALSE (editor.tooltips.isShowingTip());
    EXPECT_FALSE (editor.tooltips.isWaitingToShow());
}
