// A fresh home and configuration folder for one process, so that nothing it does reaches the
// real user's library, logs or settings. Shared by the test runner and the benchmark programs;
// it must not depend on GoogleTest.
#pragma once

#include <JuceHeader.h>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace TestSupport
{
class TemporaryHome
{
public:
    enum class TempFolder { unchanged, inside };

    // prefix names the folder under /tmp ("klavorin-test" becomes /tmp/klavorin-test-XXXXXX).
    explicit TemporaryHome (const char* prefix, TempFolder temp = TempFolder::unchanged)
    {
        const std::string pattern = std::string ("/tmp/") + prefix + "-XXXXXX";
        std::vector<char> name (pattern.begin(), pattern.end());
        name.push_back ('\0');

        const char* root = ::mkdtemp (name.data());
        if (root == nullptr)
            return;

        home = juce::File (root);
        const auto config = home.getChildFile (".config");
        config.createDirectory();
        ::setenv ("HOME", root, 1);
        ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
        if (temp == TempFolder::inside)
            ::setenv ("TMPDIR", root, 1);
    }

    ~TemporaryHome()
    {
        if (isValid())
            home.deleteRecursively();
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    bool isValid() const { return home != juce::File(); }
    const juce::File& folder() const { return home; }

private:
    juce::File home;
};
} // namespace TestSupport
