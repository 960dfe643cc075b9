#pragma once

#include <JuceHeader.h>

#include "ui/look/KlavorinLookAndFeel.h"

#include <functional>
#include <memory>

namespace KlavorinAlertDetail
{
// Built before the window and destroyed after it, so the window never paints with a
// look and feel that is gone.
struct OwnLook
{
    KlavorinLookAndFeel look;
};
} // namespace KlavorinAlertDetail

// A question, message or name prompt in the editor's look. The window carries its own
// look and feel in the current theme, so it keeps it even when it outlives the component
// it was opened from. A window with a text field hands the keyboard focus to that field as
// soon as the window can take it: on X11 a window just mapped refuses the focus, and typed
// text would otherwise go nowhere.
class KlavorinAlertWindow : private KlavorinAlertDetail::OwnLook,
                            public juce::AlertWindow,
                            private juce::Timer
{
public:
    KlavorinAlertWindow (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                         juce::Component* associatedComponent);
    ~KlavorinAlertWindow() override;

    // The text field that takes the focus when the window opens: the one named here, or
    // else the first one. Its text is selected, so typing replaces a proposed name.
    void setFocusedField (const juce::String& fieldName);
    juce::TextEditor* focusedField();

    // Shows the window modally without blocking. When a button dismisses it, the window is
    // taken off the screen and what it covered is repainted first; then onDismissed runs with
    // the result while the window (and its fields) still exist; then the window is deleted.
    static void show (std::unique_ptr<KlavorinAlertWindow> window,
                      std::function<void (int result, KlavorinAlertWindow& window)> onDismissed);

    void visibilityChanged() override;
    void focusGained (FocusChangeType) override;

private:
    void timerCallback() override;
    void takeFocusIntoField();
    void repaintWhatItCovered();

    juce::String focusedFieldName;
    int focusAttempts = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlavorinAlertWindow)
};
