#pragma once

#include <JuceHeader.h>

// The application icon. A macOS build shows the bundle's icon in the Dock; X11 has
// no application icon, only window icons, so the main window carries the embedded
// "Icon.png" when the build has one and keeps the window manager's default otherwise.
namespace MacAppIcon
{
    // The embedded icon, or an invalid image when the build carries none.
    juce::Image loadIcon();

    // Gives the window the icon; false when there is no icon or no native window.
    bool applyTo (juce::Component& window);
}
