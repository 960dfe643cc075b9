/*
 * Checks which bus layouts the processor accepts, what each answer logs, and how the log file
 * behaves. A table pairs proposed layouts with their verdict and exact message, and one test walks
 * it against a live processor. The tests share state outside themselves: the logger's last
 * message, the process's standard error and one log file in the user's application data folder.
 * Each therefore reads the message or file right after its own logging, before another call can
 * replace it.
 */
#include <gtest/gtest.h>

#include "processor/DebugLogger.h"
#include "processor/PluginProcessor.h"

namespace
{
juce::AudioProcessor::BusesLayout outputs (int count, juce::AudioChannelSet set = juce::AudioChannelSet::stereo())
{
    juce::AudioProcessor::BusesLayout layout;
    for (int i = 0; i < count; ++i)
        layout.outputBuses.add (set);
    return layout;
}

// The expected line is the bare message, without the prefix added on standard error or the time
// stamp added in the file.
struct Case
{
    const char* what;
    juce::AudioProcessor::BusesLayout layout;
    bool accepted;
    const char* line;
};

std::vector<Case> cases()
{
    auto monoMain = outputs (12);
    monoMain.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    // A second violation at index 4: the expected message still names the main output, so that
    // check has to come before the others.
    monoMain.outputBuses.getReference (4) = juce::AudioChannelSet::disabled();

    auto secondAndThirdDisabled = outputs (12);
    // Buses 1 and 2 both fail and the expected line names 1, so the lowest offending index is the
    // one reported.
    secondAndThirdDisabled.outputBuses.getReference (1) = juce::AudioChannelSet::disabled();
    secondAndThirdDisabled.outputBuses.getReference (2) = juce::AudioChannelSet::disabled();

    auto monoLast = outputs (5);
    // Messages count buses from 0, so the fifth of five is "Output bus 4".
    monoLast.outputBuses.getReference (4) = juce::AudioChannelSet::mono();

    auto surroundSecond = outputs (3);
    surroundSecond.outputBuses.getReference (1) = juce::AudioChannelSet::create5point1();

    auto withInput = outputs (12);
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());

    // The standalone holder asks for every bus but the first to be switched off.
    auto mainOnly = outputs (12, juce::AudioChannelSet::disabled());
    mainOnly.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    // Counts 3 and 12 sit on the edges of the accepted range, 2 and 13 just outside. With no bus
    // at all the count is reported, so it must be checked before the main output is looked at.
    return {
        { "twelve stereo", outputs (12), true, "ACCEPT: Layout with 12 buses" },
        { "three stereo", outputs (3), true, "ACCEPT: Layout with 3 buses" },
        { "no output", outputs (0), false, "REJECT: Bus count out of range (3-12): 0" },
        { "two", outputs (2), false, "REJECT: Bus count out of range (3-12): 2" },
        { "thirteen", outputs (13), false, "REJECT: Bus count out of range (3-12): 13" },
        { "mono main", monoMain, false, "REJECT: Main output not stereo" },
        { "disabled main", outputs (12, juce::AudioChannelSet::disabled()), false, "REJECT: Main output not stereo" },
        { "second and third disabled", secondAndThirdDisabled, false, "REJECT: Output bus 1 not stereo" },
        { "mono fifth", monoLast, false, "REJECT: Output bus 4 not stereo" },
        { "surround second", surroundSecond, false, "REJECT: Output bus 1 not stereo" },
        { "stereo input too", withInput, true, "ACCEPT: Layout with 12 buses" },
        { "main only", mainOnly, false, "REJECT: Output bus 1 not stereo" },
    };
}

// A missing or empty file gives an empty string, which makes the callers' suffix checks fail
// instead of indexing an empty list.
juce::String lastLineOf (const juce::File& file)
{
    juce::StringArray lines;
    lines.addLines (file.loadFileAsString());
    lines.removeEmptyStrings();
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
}
} // namespace

TEST (BusLayout, AnswersAndLogsEveryProposal)
{
    KlavorinV2AudioProcessor processor;
    const auto logFile = DebugLogger::getLogFile();

    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.what);
        ::testing::internal::CaptureStderr();
        // GoogleTest allows one capture of standard error at a time, so it closes before the next
        // turn; it also excludes anything printed while the processor was constructed.
        const bool answer = processor.isBusesLayoutSupported (c.layout);
        const auto errorOutput = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ (answer, c.accepted);
        EXPECT_EQ (DebugLogger::getLastLogMessage(), c.line);

        // Standard error twice, the log file once with its time stamp.
        const std::string expected = std::string ("KlavorinDebug: ") + c.line + "\n";
        EXPECT_EQ (errorOutput, expected + expected);
        EXPECT_TRUE (lastLineOf (logFile).endsWith (juce::String (": ") + c.line));
    }
}

TEST (BusLayout, StandaloneRequestKeepsEveryBus)
{
    KlavorinV2AudioProcessor processor;
    // The request is refused as a whole: the loop below would catch buses switched off before the
    // refusal.
    processor.disableNonMainBuses();
    EXPECT_EQ (DebugLogger::getLastLogMessage(), "REJECT: Output bus 1 not stereo");
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE (processor.getBus (false, i)->isEnabled()) << i;
}

TEST (DebugLog, WritesDatedLinesIntoTheUsersFolder)
{
    const auto logFile = DebugLogger::getLogFile();
    EXPECT_EQ (logFile.getFileName(), "klavorin_debug.log");
    EXPECT_EQ (logFile.getParentDirectory().getFileName(), "Klavorin V2");
    EXPECT_EQ (logFile.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));

    // With the folder gone, the log call has to create it again, or the line read back is empty.
    logFile.getParentDirectory().deleteRecursively();
    ::testing::internal::CaptureStderr();
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \x9f escape.
    DebugLogger::log (juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f" "e"));
    ::testing::internal::GetCapturedStderr();

    // "5 Mar 2025 3:07:09pm: message"
    const auto line = lastLineOf (logFile);
    // The colons inside the time have no space after them, so the last ": " separates stamp from
    // message.
    const auto stamp = line.upToLastOccurrenceOf (": ", false, false);
    EXPECT_TRUE (line.endsWith (juce::String::fromUTF8 (": Gr\xc3\xbc\xc3\x9f" "e")));
    EXPECT_TRUE (stamp.endsWith ("am") || stamp.endsWith ("pm")) << stamp;
    EXPECT_EQ (stamp.retainCharacters (":").length(), 2) << stamp;
}

TEST (DebugLog, NeverWritesThroughALinkInPlaceOfTheLog)
{
    const auto logFile = DebugLogger::getLogFile();
    logFile.getParentDirectory().createDirectory();
    logFile.deleteFile();

    const auto victim = logFile.getParentDirectory().getSiblingFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("untouched"));
    // Asserted, since without the link the test would pass while proving nothing.
    ASSERT_TRUE (victim.createSymbolicLink (logFile, true));

    ::testing::internal::CaptureStderr();
    DebugLogger::log ("through the link?");
    ::testing::internal::GetCapturedStderr();

    EXPECT_EQ (victim.loadFileAsString(), "untouched");
    EXPECT_EQ (DebugLogger::getLastLogMessage(), "through the link?");
    // Removes the link itself, not its target, so later tests start without it.
    logFile.deleteFile();
}

TEST (DebugLog, LastMessageSurvivesConcurrentLoggers)
{
    ::testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    // Each thread gets its own copy of t, as the loop variable changes while the threads run.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t]
        {
            for (int i = 0; i < 50; ++i)
            {
                DebugLogger::log ("thread " + juce::String (t));
                juce::ignoreUnused (DebugLogger::getLastLogMessage());
            }
        });
    for (auto& thread : threads)
        thread.join();
    ::testing::internal::GetCapturedStderr();

    // Which thread logs last is open, so just the common prefix can be checked.
    EXPECT_TRUE (DebugLogger::getLastLogMessage().startsWith ("thread "));
}
