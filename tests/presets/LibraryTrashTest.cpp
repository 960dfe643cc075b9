// A library on another file system than the home trash: its presets go to the trash of their own
// file system, or, where none can be made, are copied and checked before the original goes.
#include "tests/presets/PresetTestSupport.h"
#include "presets/LibraryFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace
{
using Scope = PresetManager::Scope;

// A tmpfs of its own under the test's home, holding the configuration folder (and so the
// library) while it lives.
class LibraryOnTmpfs
{
public:
    LibraryOnTmpfs()
    {
        mountPoint = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("other-fs");
        mountPoint.createDirectory();

        if (::mount ("tmpfs", mountPoint.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=16m,mode=0755") != 0)
        {
            whyNot = std::strerror (errno);
            return;
        }

        mounted = true;

        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            savedConfig = old;

        ::setenv ("XDG_CONFIG_HOME", mountPoint.getChildFile ("config").getFullPathName().toRawUTF8(), 1);
    }

    ~LibraryOnTmpfs()
    {
        if (! mounted)
            return;

        if (savedConfig.has_value())
            ::setenv ("XDG_CONFIG_HOME", savedConfig->c_str(), 1);

        ::umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool mounted = false;
    std::string whyNot;
    juce::File mountPoint;

private:
    std::optional<std::string> savedConfig;
};

juce::File homeTrash()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share/Trash");
}
} // namespace

TEST (LibraryTrash, AcrossFileSystemsGoesToTheLibrarysOwnTrashOrAVerifiedCopy)
{
    LibraryOnTmpfs tmpfs;

    if (! tmpfs.mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs.whyNot << "); CI runs as root and can";

    homeTrash().deleteRecursively();
    TestSupport::SilentProcessor processor;
    juce::AudioProcessorValueTreeState apvts (processor, nullptr, "Parameters", PresetTest::makeLayout());
    PresetManager manager (apvts);
    ASSERT_TRUE (PresetManager::getPresetDirectory().isAChildOf (tmpfs.mountPoint));

    const auto kits = PresetManager::getScopeDirectory (Scope::kit);
    const auto text = PresetTest::kitText (PresetTest::param ("s01_oscPitch", "30"));
    PresetTest::writeText (kits.getChildFile ("Away.xml"), text);
    PresetTest::writeText (kits.getChildFile ("Folder/Inside.xml"), text);

    // The file system's own trash, made with the user's id and private to the user.
    ASSERT_TRUE (manager.trashUserItem (Scope::kit, "Away", false));
    const auto ownTrash = tmpfs.mountPoint.getChildFile (".Trash-" + juce::String ((int) ::geteuid()));
    EXPECT_FALSE (kits.getChildFile ("Away.xml").exists());
    EXPECT_EQ (ownTrash.getChildFile ("files/Away.xml").loadFileAsString(), text);
    const auto info = ownTrash.getChildFile ("info/Away.xml.trashinfo").loadFileAsString();
    EXPECT_TRUE (info.startsWith ("[Trash Info]\nPath=config/Klavorin%20V2/Presets/Kits/Away.xml\nDeletionDate=")) << info;
    EXPECT_EQ (ownTrash.getChildFile ("files").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (homeTrash().getChildFile ("files/Away.xml").exists());

    ASSERT_TRUE (manager.trashUserItem (Scope::kit, "Folder", true));
    EXPECT_EQ (ownTrash.getChildFile ("files/Folder/Inside.xml").loadFileAsString(), text);
    EXPECT_TRUE (ownTrash.getChildFile ("info/Folder.trashinfo").existsAsFile());

    // Where that trash cannot be made, a copy in the home trash, checked before the original goes.
    ASSERT_TRUE (ownTrash.deleteRecursively());
    ASSERT_TRUE (ownTrash.replaceWithText ("in the way"));
    PresetTest::writeText (kits.getChildFile ("Copied.xml"), text);
    PresetTest::writeText (kits.getChildFile ("Box/Deep/Inside.xml"), text);

    ASSERT_TRUE (manager.trashUserItem (Scope::kit, "Copied", false));
    EXPECT_FALSE (kits.getChildFile ("Copied.xml").exists());
    EXPECT_EQ (homeTrash().getChildFile ("files/Copied.xml").loadFileAsString(), text);
    EXPECT_TRUE (homeTrash().getChildFile ("info/Copied.xml.trashinfo").loadFileAsString()
                     .contains ("Path=" + tmpfs.mountPoint.getFullPathName() + "/config/Klavorin%20V2/Presets/Kits/Copied.xml"));

    ASSERT_TRUE (manager.trashUserItem (Scope::kit, "Box", true));
    EXPECT_FALSE (kits.getChildFile ("Box").exists());
    EXPECT_EQ (homeTrash().getChildFile ("files/Box/Deep/Inside.xml").loadFileAsString(), text);

    // A copy that cannot be made leaves the original where it is.
    PresetTest::writeText (kits.getChildFile ("Stays.xml"), text);
    ASSERT_TRUE (homeTrash().deleteRecursively());
    ASSERT_TRUE (homeTrash().getParentDirectory().createDirectory());
    ASSERT_TRUE (homeTrash().replaceWithText ("in the way"));
    EXPECT_FALSE (manager.trashUserItem (Scope::kit, "Stays", false));
    EXPECT_EQ (kits.getChildFile ("Stays.xml").loadFileAsString(), text);
    homeTrash().deleteFile();
}
