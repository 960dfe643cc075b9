#include "tests/ui/editor/EditorTestSupport.h"

#include "ui/editor/HoverTooltips.h"

using EditorTest::mouseAt;

// The tooltip window and the pointer polling it brings exist only while the pointer is over
// a watched window, or has moved from one onto another window of the program.
TEST (HoverTooltips, ATipWindowOnlyWhileThePointerIsOverTheEditor)
{
    juce::Component editor, inside;
    editor.addAndMakeVisible (inside);
    editor.setBounds (0, 0, 100, 100);
    inside.setBounds (0, 0, 10, 10);
    HoverTooltips tips (700);
    tips.watch (editor);
    EXPECT_FALSE (tips.isReady());

    tips.mouseEnter (mouseAt (inside, {}));
    EXPECT_TRUE (tips.isReady());
    tips.mouseEnter (mouseAt (editor, {}));
    EXPECT_TRUE (tips.isReady());

    // Headless, nothing lies under the pointer once it has left: the window goes.
    tips.mouseExit (mouseAt (inside, {}));
    EXPECT_FALSE (tips.isReady());
}

TEST (HoverTooltips, TheEditorStartsWithoutATipWindowWhenThePointerIsAway)
{
    KlavorinV2AudioProcessor processor;
    KlavorinV2AudioProcessorEditor editor (processor);
    EXPECT_FALSE (editor.tooltips.isReady());
}
