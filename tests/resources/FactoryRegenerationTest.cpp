/*
 * Runs the factory generator as a child process into an empty scratch folder, then compares its
 * output with the resources folder. Both folders are listed by the same sorted helper, so files
 * can be paired by index, checked by name and compared as raw bytes.
 */
#include <JuceHeader.h>

#include <gtest/gtest.h>

namespace
{
juce::Array<juce::File> contentFiles (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.xml");
    // Added whether or not it exists, so a missing skin file shows up as a failed load rather than
    // a shorter list.
    files.add (folder.getChildFile ("KlavorinSkin.json"));
    files.sort();
    return files;
}
} // namespace

// The resources are generated, never edited by hand: running the generator
// again must reproduce every file byte for byte.
TEST (FactoryRegeneration, GeneratorReproducesEveryResourceByteForByte)
{
    const juce::File resources (KLAVORIN_RESOURCES_DIR);
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("factory-regenerated", "");
    ASSERT_TRUE (scratch.createDirectory());

    juce::ChildProcess generator;
    ASSERT_TRUE (generator.start (juce::StringArray { KLAVORIN_FACTORY_GENERATOR, scratch.getFullPathName() }));
    // Reading to the end waits for the generator to finish, so the exit code below is final.
    const auto output = generator.readAllProcessOutput();
    ASSERT_EQ (generator.getExitCode(), 0u) << output;

    const auto expected = contentFiles (resources);
    const auto produced = contentFiles (scratch);
    ASSERT_EQ (expected.size(), 681);
    ASSERT_EQ (produced.size(), expected.size());

    int differing = 0;
    for (int i = 0; i < expected.size(); ++i)
    {
        ASSERT_EQ (produced[i].getFileName(), expected[i].getFileName());
        juce::MemoryBlock a, b;
        ASSERT_TRUE (expected[i].loadFileAsData (a));
        ASSERT_TRUE (produced[i].loadFileAsData (b));
        // The count rises for each mismatch, but just the first five are named.
        if (a != b && ++differing <= 5)
            ADD_FAILURE() << expected[i].getFileName() << " differs from its regenerated copy";
    }
    EXPECT_EQ (differing, 0);
    scratch.deleteRecursively();
}
