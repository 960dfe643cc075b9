// Test runner: every test process gets its own home and configuration folder, so
// nothing a test does reaches the real user's library, logs or settings; and every test
// gets a fresh one of its own, with the environment, the working directory and the
// process-wide theme put back after it, so that tests pass in any order.
#include <gtest/gtest.h>
#include <JuceHeader.h>

#include "tests/support/TemporaryHome.h"
#include "ui/look/KlavorinTheme.h"

#include <array>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <string>

extern char** environ;

namespace
{
std::map<std::string, std::string> currentEnvironment()
{
    std::map<std::string, std::string> variables;
    for (auto** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string text (*entry);
        const auto equals = text.find ('=');
        if (equals != std::string::npos)
            variables[text.substr (0, equals)] = text.substr (equals + 1);
    }
    return variables;
}

void restoreEnvironment (const std::map<std::string, std::string>& saved)
{
    for (const auto& [name, value] : currentEnvironment())
        if (saved.find (name) == saved.end())
            ::unsetenv (name.c_str());

    for (const auto& [name, value] : saved)
        ::setenv (name.c_str(), value.c_str(), 1);
}

// The editor's colours are process-wide: a test that switches the theme must not leave it
// switched for the next.
class ThemeColours
{
public:
    ThemeColours()
    {
        for (size_t i = 0; i < colours.size(); ++i)
            saved[i] = *colours[i];
        studioLight = KlavorinTheme::studioLight;
    }

    void restore() const
    {
        for (size_t i = 0; i < colours.size(); ++i)
            *colours[i] = saved[i];
        KlavorinTheme::studioLight = studioLight;
    }

private:
    const std::array<juce::Colour*, 13> colours { &KlavorinTheme::backgroundTop, &KlavorinTheme::backgroundBottom,
                                                  &KlavorinTheme::header,        &KlavorinTheme::surface,
                                                  &KlavorinTheme::surfaceRaised, &KlavorinTheme::display,
                                                  &KlavorinTheme::displayGrid,   &KlavorinTheme::outline,
                                                  &KlavorinTheme::text,          &KlavorinTheme::mutedText,
                                                  &KlavorinTheme::accent,        &KlavorinTheme::padFlashLow,
                                                  &KlavorinTheme::padFlashHigh };
    std::array<juce::Colour, 13> saved;
    bool studioLight = false;
};

class TestIsolation : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override
    {
        environment = currentEnvironment();
        workingDirectory = juce::File::getCurrentWorkingDirectory();
        // The temporary folder stays the process's: the block log takes its path once per process.
        home = std::make_unique<TestSupport::TemporaryHome> ("klavorin-test");
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        restoreEnvironment (environment);
        workingDirectory.setAsCurrentWorkingDirectory();
        home.reset();
        theme.restore();
    }

private:
    const ThemeColours theme;
    std::map<std::string, std::string> environment;
    juce::File workingDirectory;
    std::unique_ptr<TestSupport::TemporaryHome> home;
};
// JUCE names several properties of its windows only if the X server already knows the
// names, as it does once a window manager has run; a bare test server has never heard of
// them, JUCE then names a property 0, and X refuses that fatally. The names are given to the
// server here first, as a window manager would, before JUCE reads them; the connection stays
// open, since a server whose last client leaves resets and forgets the names again.
void nameWindowPropertiesOnTheDisplay()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    void* x11 = ::dlopen ("libX11.so.6", RTLD_NOW);
    if (x11 == nullptr)
        return;
    using Open = void* (*) (const char*);
    using Intern = unsigned long (*) (void*, const char*, int);
    auto* open = reinterpret_cast<Open> (::dlsym (x11, "XOpenDisplay"));
    auto* intern = reinterpret_cast<Intern> (::dlsym (x11, "XInternAtom"));
    // Kept where the leak checker sees it held for the life of the process.
    static void* display = nullptr;
    display = open != nullptr ? open (nullptr) : nullptr;
    if (display == nullptr)
        return;
    if (intern != nullptr)
        for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                  "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            intern (display, name, 0);
}
} // namespace

int main (int argc, char** argv)
{
    const TestSupport::TemporaryHome home ("klavorin-test", TestSupport::TemporaryHome::TempFolder::inside);
    if (! home.isValid())
        return 2;

    nameWindowPropertiesOnTheDisplay();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append (new TestIsolation());
        result = RUN_ALL_TESTS();
    }

    return result;
}
