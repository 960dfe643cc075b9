/*
 * Checks the skin model against JSON text passed in directly and against real theme and skin files
 * on disk. Document cases feed text to loadDocument and read the maps and canvas size back. File
 * cases run in the SkinFiles fixture, which wipes the folder before and after, writes a theme or
 * skin file, and then calls loaded(). Built-in palettes from paletteForTheme serve as the
 * yardstick for what the defaults must fill in. The file cases share one location on disk, so two
 * of them must not run at once under the same home.
 */
#include <JuceHeader.h>

#include "ui/look/KlavorinSkin.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Palette = KlavorinSkin::Palette;

// Every test starts and ends without user theme or skin files (the runner's own home).
class SkinFiles : public ::testing::Test
{
protected:
    // Clearing first matters as well as clearing last: files left by a run that crashed would
    // otherwise decide the theme here.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }

    static juce::File folder() { return KlavorinSkin::skinFile().getParentDirectory(); }
    static juce::File themeFile() { return KlavorinSkin().themePreferenceFile(); }

    // ASSERT_TRUE returns only from this helper, so a failed write is reported but the calling
    // test carries on.
    static void writeTheme (const juce::String& text)
    {
        folder().createDirectory();
        // The two false flags keep UTF-16 and its byte order mark out of the file, and nullptr
        // leaves line endings as given.
        ASSERT_TRUE (themeFile().replaceWithText (text, false, false, nullptr));
    }

    static void writeUserSkin (const juce::String& text)
    {
        folder().createDirectory();
        ASSERT_TRUE (KlavorinSkin::skinFile().replaceWithText (text, false, false, nullptr));
    }

    // The order matters: load() settles the theme and its palette, and only then can
    // ensurePaletteDefaults() tell which roles are missing.
    static KlavorinSkin loaded()
    {
        KlavorinSkin skin;
        skin.load();
        skin.ensurePaletteDefaults();
        return skin;
    }

private:
    // Goes one level above folder(), so it also removes siblings of the folder and a plain file
    // standing where that parent directory belongs.
    static void clear() { folder().getParentDirectory().deleteRecursively(); }
};

// Puts the members after a version number that loadDocument accepts. Empty members give just
// {"version": 5}, without a stray comma.
juce::String document (const juce::String& members)
{
    return "{\"version\": 5" + (members.isEmpty() ? juce::String() : ", " + members) + "}";
}
} // namespace

TEST (KlavorinSkinModel, StartsEmptyInDarkNeon)
{
    const KlavorinSkin skin;
    EXPECT_TRUE (skin.positions.empty());
    EXPECT_TRUE (skin.spans.empty());
    EXPECT_TRUE (skin.palette.empty());
    EXPECT_TRUE (skin.themePalettes.empty());
    EXPECT_EQ (skin.canvasWidth, 0);
    EXPECT_EQ (skin.canvasHeight, 0);
    EXPECT_EQ (skin.theme, "Dark Neon");
}

TEST (KlavorinSkinModel, BuiltInPalettesByName)
{
    // Names match by exact case: "studio light" and the empty name both fall back to the Dark Neon
    // colours.
    struct Case { const char* name; juce::uint32 surface, accent, finish; };
    for (const auto& c : { Case { "Dark Neon", 0xff171e27, 0xff3bd9ff, 0xfffef831 },
                           Case { "Slate Contrast", 0xff2a3a41, 0xff3bd9ff, 0xffb1a4ff },
                           Case { "Studio Light", 0xffe1e9e7, 0xff007f9d, 0xff765bc4 },
                           Case { "studio light", 0xff171e27, 0xff3bd9ff, 0xfffef831 },
                           Case { "", 0xff171e27, 0xff3bd9ff, 0xfffef831 } })
    {
        const auto palette = KlavorinSkin::paletteForTheme (c.name);
        SCOPED_TRACE (c.name);
        // The 18 roles include both pad flash colours but not sequencerSteps, so a palette gets
        // that one from a document.
        EXPECT_EQ (palette.size(), 18u);
        EXPECT_EQ (palette.at ("surface"), c.surface);
        EXPECT_EQ (palette.at ("accent"), c.accent);
        EXPECT_EQ (palette.at ("finish"), c.finish);
        EXPECT_EQ (palette.count ("sequencerSteps"), 0u);
    }
    // The flash is the theme's accent 007f9d moved 60 % towards white under alpha e6: red 0
    // becomes 0.6 × 255 = 153, or 99.
    EXPECT_EQ (KlavorinSkin::paletteForTheme ("Studio Light").at ("padFlashHigh"), 0xe699ccd8u);
}

TEST_F (SkinFiles, EmbeddedSkinLoadsSlateContrastOnItsCanvas)
{
    const auto skin = loaded();

    // A bare model says Dark Neon, so this name shows that the embedded skin was applied.
    EXPECT_EQ (skin.theme, "Slate Contrast");
    EXPECT_EQ (skin.canvasWidth, 1368);
    EXPECT_EQ (skin.canvasHeight, 1160);

    // The active palette is the stored one plus the roles it lacks: 17 stored entries and two
    // flash colours make 19, which is the 18 built-in roles and sequencerSteps.
    auto expected = skin.themePalettes.at ("Slate Contrast");
    expected["padFlashLow"] = 0x4d3bd9ff;
    expected["padFlashHigh"] = 0xe6b1f0ff;
    EXPECT_EQ (skin.palette, expected);
    // The built-in Slate Contrast has ffb1a4ff here, so this value shows that defaults do not
    // overwrite what the skin stores.
    EXPECT_EQ (skin.palette.at ("finish"), 0xffffdb00u);
    EXPECT_EQ (skin.palette.at ("sequencerSteps"), 0xffe9ae35u);

    ASSERT_EQ (skin.themePalettes.size(), 3u);
    for (const auto& [name, palette] : skin.themePalettes)
        EXPECT_EQ (palette.size(), 17u) << name;
    EXPECT_EQ (skin.themePalettes.at ("Dark Neon").at ("surface"), 0xff202020u);

    EXPECT_TRUE (skin.hasPosition ("automation"));
    EXPECT_EQ (skin.positions.at ("automation").x, 896);
    EXPECT_EQ (skin.positions.at ("automation").y, 704);
    EXPECT_EQ (skin.spans.at ("automation").width, 432);
    EXPECT_EQ (skin.spans.at ("automation").height, 296);
    // Positions and sizes are kept in separate maps, so a section may have a size without a
    // position.
    EXPECT_FALSE (skin.hasPosition ("clapper"));
    EXPECT_EQ (skin.spans.at ("clapper").width, 128);
    EXPECT_EQ (skin.spans.at ("pads").width, 1320);
    // The 31 sections, groups and panels; the rest are per-group and per-control refinements.
    EXPECT_EQ (std::count_if (skin.spans.begin(), skin.spans.end(), [] (const auto& entry) { return ! entry.first.containsChar ('/'); }), 31);

    // Loading writes nothing.
    EXPECT_FALSE (folder().exists());
}

TEST (KlavorinSkinDocument, CanvasSnapsToTheGridOnlyWhenBothSidesAreSet)
{
    // Each side rounds to the nearest multiple of 8 with halves going up: 1366 / 8 = 170.75 gives
    // 171 × 8 = 1368, and 12 / 8 = 1.5 gives 16. A side that is missing, zero or negative discards
    // the other too. Oversized numbers stop at 2147483640, the largest multiple of 8 that fits an
    // int.
    struct Case { const char* members; int width, height; };
    for (const auto& c : { Case { "\"canvasWidth\": 1366, \"canvasHeight\": 1163", 1368, 1160 },
                           Case { "\"canvasWidth\": 1364, \"canvasHeight\": 12", 1368, 16 },
                           Case { "\"canvasWidth\": 0, \"canvasHeight\": 900", 0, 0 },
                           Case { "\"canvasWidth\": -8, \"canvasHeight\": 900", 0, 0 },
                           Case { "\"canvasHeight\": 900", 0, 0 },
                           Case { "\"canvasWidth\": 1e300, \"canvasHeight\": 4", 2147483640, 8 },
                           Case { "\"canvasWidth\": 800.12345678901234567890123, \"canvasHeight\": 8e0000000002", 800, 800 },
                           Case { "\"canvasWidth\": \"1e77777777777\", \"canvasHeight\": 900", 0, 0 } })
    {
        KlavorinSkin skin;
        EXPECT_TRUE (skin.loadDocument (document (c.members))) << c.members;
        EXPECT_EQ (skin.canvasWidth, c.width) << c.members;
        EXPECT_EQ (skin.canvasHeight, c.height) << c.members;
    }
}

TEST (KlavorinSkinDocument, UnusableDocumentsLeaveTheModelUntouched)
{
    // A parser that calls itself once per level could run out of stack on 100000 open brackets, so
    // such text has to be refused without following it all the way down.
    const juce::String deepNesting = "{\"version\": 5, \"sections\": " + juce::String::repeatedString ("[", 100000) + "}";

    for (const auto& text : { juce::String(),
                              juce::String ("not json"),
                              juce::String ("[1, 2, 3]"),
                              juce::String ("{\"version\": 5, \"theme\": \"Studio Light\""),
                              juce::String ("{\"theme\": \"Studio Light\"}"),
                              juce::String ("{\"version\": 2, \"theme\": \"Studio Light\"}"),
                              juce::String ("{\"version\": 6, \"theme\": \"Studio Light\", \"canvasWidth\": 800, \"canvasHeight\": 600,"
                                            " \"sections\": {\"osc\": {\"x\": 1, \"y\": 2}}, \"palette\": {\"accent\": 1}}"),
                              juce::String ("{\"version\": \"five\", \"theme\": \"Studio Light\"}"),
                              // Numbers beyond what JUCE's JSON reader can hold.
                              juce::String ("{\"version\": 5, \"theme\": \"Studio Light\", \"canvasWidth\": 22222222222222222222}"),
                              juce::String ("{\"version\": 5, \"theme\": \"Studio Light\", \"canvasWidth\": 1e-77777777777}"),
                              // A minus sign at the very end, which JUCE's reader follows past the text.
                              juce::String ("{\"version\": 5, \"theme\": \"Studio Light\", \"canvasWidth\": -"),
                              deepNesting })
    {
        KlavorinSkin skin;
        // The message is cut to 60 characters to keep the long nested text out of the log.
        EXPECT_FALSE (skin.loadDocument (text)) << text.substring (0, 60);
        // Several of the texts name Studio Light, so a document applied in part before being
        // refused would show up here.
        EXPECT_EQ (skin.theme, "Dark Neon");
        EXPECT_TRUE (skin.positions.empty());
        EXPECT_TRUE (skin.palette.empty());
        EXPECT_EQ (skin.canvasWidth, 0);
    }
}

TEST (KlavorinSkinDocument, SectionEntriesTakeOnlyTheirCompleteParts)
{
    // x and y form one part, width and height the other. Each part is taken only when both of its
    // numbers are there and, for a size, above zero.
    KlavorinSkin skin;
    ASSERT_TRUE (skin.loadDocument (document ("\"sections\": {"
                                              " \"osc\": {\"x\": -576, \"y\": 1320, \"width\": 440, \"height\": 96},"
                                              " \"control/osc-pitch\": {\"x\": 8},"
                                              " \"control-size/eq-q\": {\"width\": 40, \"height\": 0},"
                                              " \"eq\": {\"width\": 72, \"height\": 280, \"y\": 4},"
                                              " \"dist\": 17,"
                                              " \"scope/free\": {\"x\": 3.7, \"y\": \"12\"} }")));

    EXPECT_EQ (skin.positions.at ("osc").x, -576);
    EXPECT_EQ (skin.positions.at ("osc").y, 1320);
    EXPECT_EQ (skin.spans.at ("osc").height, 96);
    EXPECT_FALSE (skin.hasPosition ("control/osc-pitch"));
    EXPECT_EQ (skin.spans.count ("control-size/eq-q"), 0u);
    // The lone y is ignored, yet the complete width and height of the same entry still count.
    EXPECT_FALSE (skin.hasPosition ("eq"));
    EXPECT_EQ (skin.spans.at ("eq").width, 72);
    EXPECT_FALSE (skin.hasPosition ("dist"));
    // Fractions are cut off rather than rounded, so 3.7 gives 3, and text holding a number is
    // converted. Unlike the canvas, positions are not snapped to multiples of 8 here.
    EXPECT_EQ (skin.positions.at ("scope/free").x, 3);
    EXPECT_EQ (skin.positions.at ("scope/free").y, 12);

    // A "sections" that is not an object is skipped; the rest still applies.
    KlavorinSkin other;
    ASSERT_TRUE (other.loadDocument (document ("\"sections\": [1, 2], \"canvasWidth\": 800, \"canvasHeight\": 600")));
    EXPECT_TRUE (other.positions.empty());
    EXPECT_EQ (other.canvasWidth, 800);
}

TEST (KlavorinSkinDocument, ColoursAreTheLowBitsOfTheirNumber)
{
    KlavorinSkin skin;
    // 4282112511 is ff3bd9ff in hexadecimal, and 8577079807 is the same number plus 2 to the power
    // 32, so both end in the same 32 bits. -1 has all of them set.
    ASSERT_TRUE (skin.loadDocument (document ("\"palette\": {\"accent\": 4282112511, \"text\": 8577079807,"
                                              " \"outline\": -1, \"surface\": \"junk\"}")));
    EXPECT_EQ (skin.palette.at ("accent"), 0xff3bd9ffu);
    EXPECT_EQ (skin.palette.at ("text"), 0xff3bd9ffu);
    EXPECT_EQ (skin.palette.at ("outline"), 0xffffffffu);
    // Text that is no number still makes an entry, with the value 0, rather than being skipped.
    EXPECT_EQ (skin.palette.at ("surface"), 0u);
}

TEST (KlavorinSkinDocument, ThemePaletteChoiceFollowsTheDocument)
{
    // A new theme without a "palette" object takes the theme's stored palette...
    KlavorinSkin stored;
    ASSERT_TRUE (stored.loadDocument (document ("\"theme\": \"Studio Light\", \"themePalettes\": {\"Studio Light\": {\"accent\": 1}}")));
    EXPECT_EQ (stored.theme, "Studio Light");
    // Exactly one entry: loadDocument does not fill in the other roles, which is left to
    // ensurePaletteDefaults().
    EXPECT_EQ (stored.palette, (Palette { { "accent", 1u } }));

    // ...or, when the document has none for it, its built-in palette.
    KlavorinSkin builtIn;
    ASSERT_TRUE (builtIn.loadDocument (document ("\"theme\": \"Studio Light\"")));
    EXPECT_EQ (builtIn.palette, KlavorinSkin::paletteForTheme ("Studio Light"));

    // A "palette" object merges into the new theme's built-in palette.
    KlavorinSkin merged;
    ASSERT_TRUE (merged.loadDocument (document ("\"theme\": \"Slate Contrast\", \"palette\": {\"accent\": 2, \"extra\": 3}")));
    // Role names are not held to the built-in list: the unknown "extra" is kept beside the 18
    // known ones.
    auto expected = KlavorinSkin::paletteForTheme ("Slate Contrast");
    expected["accent"] = 2;
    expected["extra"] = 3;
    EXPECT_EQ (merged.palette, expected);

    // Theme palettes merge across documents rather than being replaced.
    ASSERT_TRUE (merged.loadDocument (document ("\"themePalettes\": {\"Dark Neon\": {\"text\": 5}, \"Bad\": 7}")));
    // This document names only accent, and text from the one before has to survive. "Bad" held a
    // number instead of an object, so it makes no palette.
    ASSERT_TRUE (merged.loadDocument (document ("\"themePalettes\": {\"Dark Neon\": {\"accent\": 6}}")));
    EXPECT_EQ (merged.themePalettes.at ("Dark Neon"), (Palette { { "accent", 6u }, { "text", 5u } }));
    EXPECT_EQ (merged.themePalettes.count ("Bad"), 0u);
}

TEST (KlavorinSkinDocument, MissingDefaultsAreAddedWithoutTouchingTheRest)
{
    KlavorinSkin skin;
    // The stored palette has two roles, one of them unknown to the built-in palette, so the
    // completed one holds 19.
    ASSERT_TRUE (skin.loadDocument (document ("\"theme\": \"Studio Light\", \"themePalettes\": {\"Studio Light\": {\"accent\": 1, \"sequencerSteps\": 9}}")));
    skin.ensurePaletteDefaults();

    auto expected = KlavorinSkin::paletteForTheme ("Studio Light");
    expected["accent"] = 1;
    expected["sequencerSteps"] = 9;
    EXPECT_EQ (skin.palette, expected);
    // The flash stays the built-in colour with the accent 007f9d in it; it is not worked out again
    // from the document's accent 1.
    EXPECT_EQ (skin.palette.at ("padFlashLow"), 0x4d007f9du);
}

TEST_F (SkinFiles, ThemeFileChoosesTheThemeByItsExactName)
{
    struct Case { const char* content; const char* theme; };
    // Surrounding white space is trimmed, but letter case must match. A file that is empty or
    // names no theme leaves the embedded skin's Slate Contrast in force.
    for (const auto& c : { Case { "  Studio Light \n", "Studio Light" },
                           Case { "Dark Neon", "Dark Neon" },
                           Case { "studio light", "Slate Contrast" },
                           Case { "Purple Haze", "Slate Contrast" },
                           Case { "", "Slate Contrast" },
                           Case { "\xff\xfe junk", "Slate Contrast" } })
    {
        writeTheme (c.content);
        const auto skin = loaded();
        EXPECT_EQ (skin.theme, c.theme) << c.content;
        // The name alone would not prove the switch: the colours must follow it, from the stored
        // palette of that theme.
        EXPECT_EQ (skin.palette.at ("surface"), skin.themePalettes.at (c.theme).at ("surface")) << c.content;
        // Stored palettes carry no flash colours, so this one has to come from the built-in
        // palette.
        EXPECT_EQ (skin.palette.at ("padFlashHigh"), KlavorinSkin::paletteForTheme (c.theme).at ("padFlashHigh"));
    }
}

TEST_F (SkinFiles, UserSkinFileCountsOnlyForItsThemeAndOnlyWithoutThemeFile)
{
    // loadDocument refuses version 6, yet 99 does not matter here, because only the theme name is
    // taken from this file.
    writeUserSkin ("{\"version\": 99, \"theme\": \"Studio Light\", \"canvasWidth\": 640, \"canvasHeight\": 480,"
                   " \"palette\": {\"accent\": 1}, \"sections\": {\"osc\": {\"x\": 1, \"y\": 1}}}");
    {
        const auto skin = loaded();
        EXPECT_EQ (skin.theme, "Studio Light");
        EXPECT_EQ (skin.canvasWidth, 1368);
        EXPECT_EQ (skin.palette.at ("accent"), 0xff007f9du);
        EXPECT_FALSE (skin.hasPosition ("osc"));
    }

    // Any theme file wins, even one naming no theme: the skin file is not read.
    writeTheme ("Nothing");
    // Studio Light here would mean that the skin file had been asked after the theme file named
    // nothing known.
    EXPECT_EQ (loaded().theme, "Slate Contrast");
    writeTheme ("Dark Neon");
    EXPECT_EQ (loaded().theme, "Dark Neon");
}

TEST_F (SkinFiles, DamagedOrHostileUserFilesAreRefused)
{
    // A folder in the theme file's place is no theme file; a huge file is not read.
    folder().getChildFile ("KlavorinTheme.txt").createDirectory();
    EXPECT_EQ (loaded().theme, "Slate Contrast");
    folder().getChildFile ("KlavorinTheme.txt").deleteRecursively();

    // Trimmed, this would be a good theme name, so its size of 12 + 4096 = 4108 bytes is what gets
    // it refused.
    writeTheme ("Studio Light" + juce::String::repeatedString (" ", 4096));
    EXPECT_EQ (loaded().theme, "Slate Contrast");
    themeFile().deleteFile();

    // A pipe would block a reader forever; in the theme file's place it is refused, and the skin
    // file is not asked either, since a theme file is there.
    ASSERT_EQ (::mkfifo (themeFile().getFullPathName().toRawUTF8(), 0600), 0);
    writeUserSkin ("{\"theme\": \"Studio Light\"}");
    EXPECT_EQ (loaded().theme, "Slate Contrast");
    themeFile().deleteFile();
    KlavorinSkin::skinFile().deleteFile();
    // With no theme file left, loading goes on to the skin file, so the pipe there is really met.
    ASSERT_EQ (::mkfifo (KlavorinSkin::skinFile().getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (loaded().theme, "Slate Contrast");
    KlavorinSkin::skinFile().deleteFile();

    // A link is not followed, even to a good theme file.
    const auto elsewhere = folder().getSiblingFile ("elsewhere.txt");
    // The target lies beside the folder under the same parent, so clear() removes it even when an
    // assertion ends the test early.
    ASSERT_TRUE (elsewhere.replaceWithText ("Studio Light"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (themeFile(), true));
    EXPECT_EQ (loaded().theme, "Slate Contrast");
    themeFile().deleteFile();
    elsewhere.deleteFile();

    // Each text names Studio Light, so a reader that made do with part of it would show that
    // theme. The first lacks a brace, the second is an array, the third nests 50000 objects, and
    // the last is well formed but over 2 MiB long.
    for (const auto& text : { juce::String ("{\"theme\": \"Studio Light\""),
                              juce::String ("[\"Studio Light\"]"),
                              "{\"theme\": \"Studio Light\", \"x\": " + juce::String::repeatedString ("{\"a\":", 50000) + "}",
                              "{\"theme\": \"Studio Light\", \"pad\": \"" + juce::String::repeatedString ("x", 2 << 20) + "\"}" })
    {
        writeUserSkin (text);
        EXPECT_EQ (loaded().theme, "Slate Contrast") << text.substring (0, 40);
    }
}

TEST_F (SkinFiles, SaveWritesOnlyTheThemeNameThroughATemporaryFile)
{
    KlavorinSkin skin = loaded();
    // Changed only in memory, to show below that a layout edit does not reach the file.
    skin.positions["osc"] = { 12, 34 };
    ASSERT_TRUE (skin.save());

    // The name has 14 characters, so the file holds neither a line end nor a byte order mark.
    EXPECT_EQ (themeFile().getSize(), 14);
    EXPECT_EQ (themeFile().loadFileAsString(), "Slate Contrast");
    // The second count includes hidden files, so a temporary file left under a hidden name would
    // show as well.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

    // The choice carries over to the next editor; its layout does not.
    skin.theme = "Studio Light";
    // save() takes the name from the theme field; the palette in memory still belongs to Slate
    // Contrast and plays no part.
    ASSERT_TRUE (skin.save());
    const auto next = loaded();
    EXPECT_EQ (next.theme, "Studio Light");
    EXPECT_EQ (next.palette.at ("text"), 0xff17272bu);
    EXPECT_FALSE (next.hasPosition ("osc"));
}

TEST_F (SkinFiles, ThemeFileWithAByteOrderMarkReadsAsItsText)
{
    folder().createDirectory();
    // The escape \xbf ends at the S, which is no hexadecimal digit, so the theme name follows the
    // three bytes of the mark intact.
    const char bytes[] = "\xef\xbb\xbfStudio Light\r\n";
    // sizeof counts the closing zero byte of the literal, which must not reach the file.
    ASSERT_TRUE (themeFile().replaceWithData (bytes, sizeof (bytes) - 1));
    EXPECT_EQ (loaded().theme, "Studio Light");
}

TEST_F (SkinFiles, SaveRenamesOverTheOldFile)
{
    writeTheme ("Dark Neon");
    // A second name for the old file: a rename leaves it holding the old text, a write in place
    // or a delete would not.
    const auto oldName = folder().getChildFile ("old theme");
    // A hard link needs both names on one file system, which the shared folder ensures.
    ASSERT_EQ (::link (themeFile().getFullPathName().toRawUTF8(), oldName.getFullPathName().toRawUTF8()), 0);

    KlavorinSkin skin = loaded();
    skin.theme = "Studio Light";
    ASSERT_TRUE (skin.save());

    EXPECT_EQ (themeFile().loadFileAsString(), "Studio Light");
    EXPECT_EQ (oldName.loadFileAsString(), "Dark Neon");
    // The theme file and its second name make two; a third would be a temporary file left behind.
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2);
}

TEST_F (SkinFiles, SaveReportsAFolderThatCannotBeMade)
{
    // A plain file where the parent directory belongs makes it impossible to create folder() below
    // it.
    folder().getParentDirectory().deleteRecursively();
    ASSERT_TRUE (folder().getParentDirectory().replaceWithText ("in the way"));

    KlavorinSkin skin;
    EXPECT_FALSE (skin.save());
    EXPECT_FALSE (themeFile().exists());
}

TEST_F (SkinFiles, SettingAnExactPositionSavesTheTheme)
{
    KlavorinSkin skin = loaded();
    // The embedded skin must not place this control, or the check after the call would prove
    // nothing.
    ASSERT_FALSE (skin.hasPosition ("control/sound-init"));

    // The origin counts as a position like any other: hasPosition() asks whether an entry is
    // there, not what its numbers are.
    skin.setExactPosition ("control/sound-init", { 0, 0 });
    EXPECT_TRUE (skin.hasPosition ("control/sound-init"));
    // The call saves by itself, and what it writes is the theme name alone; the new position lives
    // only in this object.
    EXPECT_EQ (themeFile().loadFileAsString(), "Slate Contrast");

    skin.setExactPosition ("automation", { 8, -16 });
    EXPECT_EQ (skin.positions.at ("automation").x, 8);
    EXPECT_EQ (skin.positions.at ("automation").y, -16);
}
