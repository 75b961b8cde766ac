// fsnames_test.cpp - names whose bytes are not UTF-8: found on disk again from
// what the toolkit or the user reads of them, and shown readably.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/fsnames.h"
#include "support/locales.h"
#include "support/tempdir.h"

namespace {

const std::string kLatin1Folder = "caf\xe9";  // "café" in Latin-1
const std::string kLatin1File = "\xdc"
                                "bung.kropat";  // "Übung.kropat" in Latin-1

// What the toolkit's file browser makes of a name's bytes: each character
// read as UTF-8.
std::string toolkit_reading(const std::string &bytes)
{
    juce::String out;
    for (juce::CharPointer_UTF8 p(bytes.c_str()); !p.isEmpty();)
        out += juce::String::charToString(p.getAndAdvance());
    return out.toStdString();
}

class FsNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() { made_ = kro_test::use_locales({"de_DE.ISO-8859-1", "ru_RU.KOI8-R"}); }
    void SetUp() override
    {
        ASSERT_TRUE(made_);
        ASSERT_FALSE(dir.path.empty());
        const char *lc = getenv("LC_ALL");
        saved_lc = lc ? lc : "";
        had_lc = lc != nullptr;
        folder = dir.file(kLatin1Folder);
        file = folder + "/" + kLatin1File;
        std::filesystem::create_directory(folder);
        std::ofstream(file) << "{}";
    }
    void TearDown() override
    {
        if (had_lc)
            setenv("LC_ALL", saved_lc.c_str(), 1);
        else
            unsetenv("LC_ALL");
    }

    static inline ::testing::AssertionResult made_ = ::testing::AssertionSuccess();
    kro_test::TempDir dir;
    std::string folder, file, saved_lc;
    bool had_lc = false;
};

TEST_F(FsNames, ANameTheToolkitReadIsFoundOnDiskAgain)
{
    setenv("LC_ALL", "C", 1);
    const std::string read = dir.path + "/" + toolkit_reading(kLatin1Folder) + "/" + toolkit_reading(kLatin1File);
    ASSERT_NE(read, file);  // the toolkit's reading names no file
    EXPECT_EQ(fsnames_ondisk(read), file);
}

TEST_F(FsNames, ANameTypedAsTheUserReadsItIsFoundOnDisk)
{
    for (const char *locale : {"C", "de_DE.ISO-8859-1"}) {
        setenv("LC_ALL", locale, 1);
        EXPECT_EQ(fsnames_ondisk(dir.path + "/caf\xc3\xa9/\xc3\x9c"
                                            "bung.kropat"),
                  file)
            << locale;
    }
}

TEST_F(FsNames, ANameThatExistsOrMatchesNothingStaysAsGiven)
{
    EXPECT_EQ(fsnames_ondisk(file), file);
    EXPECT_EQ(fsnames_ondisk(dir.path + "/nothing/here"), dir.path + "/nothing/here");
    EXPECT_EQ(fsnames_ondisk("relative/name"), "relative/name");
}

TEST_F(FsNames, BytesThatAreNotUtf8AreReadInTheLocalesCharset)
{
    struct Case {
        const char *locale;
        std::string bytes, shown;
    } cases[] = {
        {"C", "caf\xe9", "caf\xc3\xa9"},                 // Latin-1 when the charset cannot tell
        {"de_DE.ISO-8859-1", "caf\xe9", "caf\xc3\xa9"},  // the locale's Latin-1
        {"ru_RU.KOI8-R",
         "\xd6"
         "ar",
         "\xd0\xb6"
         "ar"},                               // KOI8-R's zhe
        {"C", "caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 as it stands
    };
    for (const Case &c : cases) {
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(fsnames_readable(c.bytes), c.shown) << c.locale;
    }
}

}  // namespace
