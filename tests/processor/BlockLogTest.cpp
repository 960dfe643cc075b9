/*
 * Runs a real processor and checks the log file it leaves behind. The environment variable decides
 * which tests apply: without it an existing file must stay untouched, with it the tests check when
 * lines appear, what a line holds and that a link in the log's place is not followed. Each test
 * builds a RunningProcessor, renders a counted number of blocks and then reads the file. All of
 * them use the same file, so they must not run at the same time.
 */
#include <gtest/gtest.h>

#include "processor/BlockLog.h"
#include "processor/PluginProcessor.h"

#include <cstdlib>

// The switch is taken once per process at the first block: these tests only mean
// something in a process of their own (see tests/CMakeLists.txt), and skip otherwise.
namespace
{
// A variable that is set but empty counts as not set.
bool variableSet()
{
    const char* value = std::getenv ("KVRB_CPU_LOG");
    return value != nullptr && *value != 0;
}

struct RunningProcessor
{
    RunningProcessor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    void run (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
        {
            juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
            juce::MidiBuffer midi;
            processor.processBlock (buffer, midi);
        }
        // The file may lag behind the blocks, so run returns only after the wait; tests can then
        // read the file at once.
        ASSERT_TRUE (BlockLog::waitUntilWritten (10000));
    }

    KlavorinV2AudioProcessor processor;
};

// Splits at the line feed only, so each line keeps its carriage return until the caller trims it.
juce::StringArray linesOf (const juce::File& file)
{
    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", "");
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

TEST (BlockLogOff, WithoutAValueNoFileIsCreatedOrDeleted)
{
    if (variableSet())
        GTEST_SKIP() << "KVRB_CPU_LOG is set in this process";

    const auto file = BlockLog::file();
    ASSERT_TRUE (file.replaceWithText ("from an earlier run\n"));
    const auto before = file.loadFileAsString();

    RunningProcessor running;
    // 130 blocks are more than two full groups of 64, enough for two lines if the log were on.
    running.run (130);

    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_FALSE (KlavorinV2AudioProcessor::initBlockLog());
    file.deleteFile();
}

TEST (BlockLogOn, WritesOneLineEvery64Blocks)
{
    if (! variableSet())
        GTEST_SKIP() << "runs in its own process with KVRB_CPU_LOG set";

    const auto file = BlockLog::file();
    EXPECT_EQ (file.getFileName(), "kvr_blocklog.txt");
    EXPECT_EQ (file.getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    ASSERT_TRUE (file.replaceWithText ("from an earlier run\n"));

    RunningProcessor running;

    // The first block starts a new log.
    running.run (1);
    EXPECT_FALSE (file.exists());

    // 1 + 62 makes 63 blocks, one short of the first line. The single block after these completes
    // the 64.
    running.run (62);
    EXPECT_FALSE (file.exists());

    running.run (1);
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.endsWith ("\r\n"));

    const auto lines = linesOf (file);
    ASSERT_EQ (lines.size(), 1);

    juce::StringArray columns;
    columns.addTokens (lines[0].trimEnd(), ",", "");
    ASSERT_EQ (columns.size(), 56);
    EXPECT_EQ (columns[0], "10.667");                       // 512 samples at 48 kHz, in ms
    EXPECT_EQ (columns[9], "0");                            // no voice sounds
    for (int sound = 0; sound < 12; ++sound)
        EXPECT_EQ (columns[22 + sound], "0");               // nothing rendered yet
    EXPECT_EQ (columns[50], "0.000000000");                 // no transport
    EXPECT_EQ (columns[51], juce::String::repeatedString ("1", 24));  // every bypass on
    EXPECT_EQ (columns[52], "0-0");
    EXPECT_TRUE (columns[53].containsOnly ("0123456789"));
    EXPECT_TRUE (columns[54].containsOnly ("0123456789"));

    running.run (64);
    EXPECT_EQ (linesOf (file).size(), 2);
}

TEST (BlockLogOn, NeverWritesThroughALinkInPlaceOfTheLog)
{
    if (! variableSet())
        GTEST_SKIP() << "runs in its own process with KVRB_CPU_LOG set";

    RunningProcessor running;
    running.run (1);   // the switch is taken (and the old log removed) by now

    const auto file = BlockLog::file();
    const auto victim = file.getSiblingFile ("someone-elses-file.txt");
    ASSERT_TRUE (victim.replaceWithText ("untouched"));
    file.deleteFile();
    ASSERT_TRUE (victim.createSymbolicLink (file, true));

    // Any 128 blocks in a row contain two at which a line is due, so the link is put to the test
    // twice.
    running.run (128);
    EXPECT_EQ (victim.loadFileAsString(), "untouched");
    EXPECT_TRUE (file.isSymbolicLink());

    // Once the link is gone the log carries on.
    file.deleteFile();
    // Exactly one line falls due within 64 blocks. Finding just one shows that those due while the
    // link was there are not written later.
    running.run (64);
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_FALSE (file.isSymbolicLink());
    EXPECT_EQ (linesOf (file).size(), 1);
    victim.deleteFile();
}
