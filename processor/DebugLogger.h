#pragma once

#include <JuceHeader.h>

// Diagnostic messages: standard error and "klavorin_debug.log" in the user's
// "Klavorin V2" application-data folder. Callable from any thread but the audio thread.
class DebugLogger
{
public:
    static void log (const juce::String& message);

    // The latest message ("No logs yet" before the first).
    static juce::String getLastLogMessage();

    static juce::File getLogFile();

private:
    // Written and read from whichever threads log and ask, so it is guarded.
    static juce::SpinLock lastLogMessageLock;
    static juce::String lastLogMessage;
};
