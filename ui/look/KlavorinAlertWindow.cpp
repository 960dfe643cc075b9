#include "ui/look/KlavorinAlertWindow.h"

namespace
{
// The focus is retried every 20 ms for up to a second while the window appears.
constexpr int focusRetryMs = 20;
constexpr int focusRetries = 50;
} // namespace

KlavorinAlertWindow::KlavorinAlertWindow (const juce::String& title, const juce::String& message,
                                          juce::MessageBoxIconType icon, juce::Component* associatedComponent)
    : juce::AlertWindow (title, message, icon, associatedComponent)
{
    look.refreshTheme();
    setLookAndFeel (&look);
}

KlavorinAlertWindow::~KlavorinAlertWindow()
{
    stopTimer();
    if (isVisible() && isOnDesktop())
        repaintWhatItCovered();
    setLookAndFeel (nullptr);
}

void KlavorinAlertWindow::setFocusedField (const juce::String& fieldName)
{
    focusedFieldName = fieldName;
}

juce::TextEditor* KlavorinAlertWindow::focusedField()
{
    if (focusedFieldName.isNotEmpty())
        return getTextEditor (focusedFieldName);

    for (auto* child : getChildren())
        if (auto* field = dynamic_cast<juce::TextEditor*> (child))
            return field;
    return nullptr;
}

void KlavorinAlertWindow::show (std::unique_ptr<KlavorinAlertWindow> window,
                                std::function<void (int, KlavorinAlertWindow&)> onDismissed)
{
    auto* raw = window.release();
    raw->enterModalState (true, juce::ModalCallbackFunction::create ([raw, onDismissed] (int result)
    {
        std::unique_ptr<KlavorinAlertWindow> owned (raw);
        owned->setVisible (false);
        if (onDismissed != nullptr)
            onDismissed (result, *owned);
    }), false);
}

void KlavorinAlertWindow::visibilityChanged()
{
    juce::AlertWindow::visibilityChanged();

    if (isVisible() && focusedField() != nullptr)
    {
        if (auto* field = focusedField())
            field->setSelectAllWhenFocused (true);
        focusAttempts = 0;
        takeFocusIntoField();
        startTimer (focusRetryMs);
    }
    else
    {
        stopTimer();
        if (! isVisible() && isOnDesktop())
            repaintWhatItCovered();
    }
}

void KlavorinAlertWindow::focusGained (FocusChangeType cause)
{
    juce::AlertWindow::focusGained (cause);
    // A click on the window's background, or the window manager handing it the focus,
    // lands on the window itself; the typing belongs in the field.
    if (auto* field = focusedField(); field != nullptr && field->isShowing())
        field->grabKeyboardFocus();
}

void KlavorinAlertWindow::timerCallback()
{
    takeFocusIntoField();
    auto* field = focusedField();
    if (field == nullptr || field->hasKeyboardFocus (false) || ++focusAttempts >= focusRetries)
        stopTimer();
}

void KlavorinAlertWindow::takeFocusIntoField()
{
    if (auto* field = focusedField(); field != nullptr && field->isShowing() && ! field->hasKeyboardFocus (false))
        field->grabKeyboardFocus();
}

// Without a compositing window manager, what lay under a closed window waits for an expose
// that may come late; the windows it covered are asked to repaint that area at once.
void KlavorinAlertWindow::repaintWhatItCovered()
{
    const auto covered = getScreenBounds();
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || window == this || ! window->isShowing())
            continue;
        const auto area = window->getLocalArea (nullptr, covered).getIntersection (window->getLocalBounds());
        if (! area.isEmpty())
            window->repaint (area);
    }
}
