// The X11 window system's declarations come with JUCE's module header only when asked for.
#if (defined (__linux__) && ! defined (__ANDROID__)) || defined (__FreeBSD__) || defined (__NetBSD__) || defined (__OpenBSD__)
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "ui/editor/WindowFrameRate.h"

// Only this module: the X headers' macros would break others.
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <typeinfo>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
namespace
{
// JUCE's X11 peer starts its frame timer afresh, from the refresh rate of the display that
// holds the window, whenever it reads the window's geometry back from the server. Its peer
// class is not public; its type is checked at run time, and that the peer base lies at its
// start, before it is handed to the window system as that class.
juce::LinuxComponentPeer* x11PeerOf (juce::ComponentPeer& peer)
{
    if (std::strcmp (typeid (peer).name(), "N4juce18LinuxComponentPeerE") != 0)
        return nullptr;
    if (dynamic_cast<void*> (&peer) != static_cast<void*> (&peer))
        return nullptr;
    return reinterpret_cast<juce::LinuxComponentPeer*> (&peer);
}

// The rate JUCE gives a display that reports none.
constexpr double unreportedDisplayRateHz = 100.0;
} // namespace

bool WindowFrameRate::request (juce::ComponentPeer& peer, double hz)
{
    auto* x11Peer = x11PeerOf (peer);
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (x11Peer == nullptr || windowSystem == nullptr || windowSystem->getDisplay() == nullptr
        || peer.getNativeHandle() == nullptr)
        return false;

    // The displays' rates are changed only for the moment the peer reads them, so that every
    // other window, and this one on its next own reading, gets the display's rate.
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    std::vector<std::optional<double>> ownRates;
    std::vector<int> targets;
    ownRates.reserve ((size_t) displays.displays.size());
    for (const auto& display : displays.displays)
    {
        const auto own = display.verticalFrequencyHz.value_or (0.0);
        const auto ownHz = own >= 1.0 ? own : unreportedDisplayRateHz;
        ownRates.push_back (display.verticalFrequencyHz);
        targets.push_back (juce::roundToInt (hz > 0.0 ? std::min (hz, ownHz) : ownHz));
    }

    // The same notice the server sends when a window's position is recomputed: the peer reads
    // its geometry (unchanged) and restarts its frame timer, and nothing else happens.
    const auto readRates = [&] (const std::vector<int>& rates)
    {
        for (int i = 0; i < displays.displays.size(); ++i)
            displays.displays.getReference (i).verticalFrequencyHz = (double) rates[(size_t) i];

        XEvent notice {};
        notice.xany.type = GravityNotify;
        notice.xany.display = windowSystem->getDisplay();
        notice.xany.window = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer.getNativeHandle());
        windowSystem->handleWindowMessage (x11Peer, notice);
    };

    // The peer restarts its timer only when the new rate in Hz differs from the timer's
    // interval in milliseconds (100 Hz runs every 10 ms, so 10 Hz would be taken as no change):
    // a rate first read between the two makes sure the wanted one takes.
    int between = 7;
    for (const auto candidate : { 7, 9, 11, 13 })
    {
        const auto collides = [&] (int target) { return target == candidate || target == 1000 / candidate; };
        if (std::none_of (targets.begin(), targets.end(), collides))
        {
            between = candidate;
            break;
        }
    }
    readRates (std::vector<int> (targets.size(), between));
    readRates (targets);

    for (int i = 0; i < displays.displays.size(); ++i)
        displays.displays.getReference (i).verticalFrequencyHz = ownRates[(size_t) i];
    return true;
}
#else
bool WindowFrameRate::request (juce::ComponentPeer&, double)
{
    return false;
}
#endif
