// pathcache_test.cpp - the fast path cache behind the search list: names met
// in several folders, the case rule, the base-name choice by type, items gone
// from the disk, and removals that leave other folders' names in place. Each
// test builds the cache over search folders of a private temporary folder.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/pathcache.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/searchtree.h"
#include "files/pathlist_internal.h"
#include "kernel/fileformat_internal.h"

namespace {

class PathCacheTest : public kro_test::SearchTree {
protected:
    PathCacheTest() : SearchTree("/tmp/kro_pathcache_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        typelist_make(patchers_, TYPELIST_KROFILES, &count_);
    }

    // Writes the files (relative names) not written yet and makes the search
    // list of their folders, in the order first met, then builds the cache.
    void search(const std::vector<std::string> &files)
    {
        for (const std::string &relative : files) {
            if (!std::filesystem::exists(root_ + "/" + relative))
                file(relative);
            std::filesystem::path full = root_ + "/" + relative;
            path_build(&g_path_pathlist_search, folder(full.parent_path().string()), 0);
        }
        path_buildcache();
    }

    // The id of a folder given by its full name (unlike SearchTree::folder, it makes none).
    int16_t folder(const std::string &native) { return path_fromfsref(native.c_str()); }

    // The folder (relative) and name a lookup gives, or "-" when not found.
    std::string locate(const char *asked, int16_t count)
    {
        char name[KRO_FILENAME_MAX];
        snprintf(name, sizeof name, "%s", asked);
        int16_t path = 0;
        t_fourcc type = 0;
        if (locatefile_extended(name, &path, &type, patchers_, count) != 0)
            return "-";
        char native[KRO_PATH_MAX];
        EXPECT_EQ(path_tofsref(path, nullptr, native), 0);
        return std::string(native).substr(root_.size() + 1) + "/" + name;
    }

    // A file with the given bytes.
    void write(const std::string &relative, const std::string &bytes)
    {
        file(relative);
        std::ofstream(root_ + "/" + relative, std::ios::binary) << bytes;
    }

    t_fourcc patchers_[TYPELIST_SIZE];
    int16_t count_ = 0;
};

TEST_F(PathCacheTest, ANameInTwoFoldersGivesTheEarlierOneAndWarnsAtEveryLookup)
{
    search({"one/Foo.kropat", "two/Foo.kropat"});
    const std::vector<std::string> warning = {
        "Warning: you have multiple files in your search path with the name Foo.kropat",
        "  using this file: " PATH_BOOT_VOLUME ":" + root_ + "/one/Foo.kropat"};

    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(locate("foo.kropat", count_), "one/Foo.kropat");
        EXPECT_EQ(kro_test::console_texts(), warning);
    }
}

TEST_F(PathCacheTest, TheEarlierFolderWinsOverALaterOneWhoseNameMatchesTheCaseBetter)
{
    search({"one/Bar.kropat", "two/bar.kropat"});
    struct Case {
        const char *asked;
        int16_t count;
        const char *found;
    };
    const Case cases[] = {
        {"bar.kropat", 0, "one/Bar.kropat"},  // by the whole name: the earlier folder, its name on disk
        {"bar.kropat", 3, "one/Bar.kropat"}, {"Bar.kropat", 3, "one/Bar.kropat"},
        {"BAR.KROPAT", 3, "one/Bar.kropat"}, {"bar", 3, "one/Bar.kropat"},  // by the base name
        {"BAR", 3, "one/Bar.kropat"},        {"baz.kropat", 3, "-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(locate(c.asked, c.count), c.found) << c.asked;
}

TEST_F(PathCacheTest, ByBaseNameTheTypeEarliestInTheListIsTaken)
{
    search({"one/foo.txt", "one/Foo.kropat"});

    EXPECT_EQ(locate("foo", count_), "one/Foo.kropat");
}

TEST_F(PathCacheTest, AFileWhoseSuffixDoesNotTellItsTypeIsFoundByItsContents)
{
    write("one/page", "plain text\n");
    write("one/old", std::string("\x02\x00\x01\xff", 4));  // the binary patcher form
    write("one/tune.pat", "plain text\n");                     // ".pat" is binary or text
    search({"one/page", "one/old", "one/tune.pat"});
    const t_fourcc text = KRO_FOURCC('T', 'E', 'X', 'T'), binary = KRO_FOURCC('k', 'r', 'o', 'b'),
                   json = KRO_FOURCC('J', 'S', 'O', 'N');
    struct Case {
        const char *asked;
        t_fourcc wanted;  // 0: the patcher types
        const char *found;
        t_fourcc type;
    };
    const Case cases[] = {
        {"page", text, "page", text},       {"page", json, "-", 0},
        {"old", binary, "old", binary},     {"old", text, "-", 0},
        {"tune.pat", 0, "tune.pat", text},  {"TUNE.PAT", binary, "tune.pat", text},
    };
    for (const Case &c : cases) {
        char name[KRO_FILENAME_MAX];
        snprintf(name, sizeof name, "%s", c.asked);
        int16_t path = 0;
        t_fourcc type = 0;
        bool found = locatefile_extended(name, &path, &type, c.wanted ? &c.wanted : patchers_,
                                         c.wanted ? 1 : count_) == 0;
        EXPECT_EQ(found ? std::string(name) : "-", c.found) << c.asked;
        EXPECT_EQ(found ? type : 0, c.type) << c.asked;
    }
}

// The content test of the type 'XMLm': pages that open with the mark.
constexpr char kMemoMark[] = "<!--memo-->";

kro_int sniff_memo(struct _filestruct *, const unsigned char *bytes, kro_int, kro_int available, int64_t, void *)
{
    const kro_int length = kro_int(sizeof kMemoMark - 1);
    return available >= length && memcmp(bytes, kMemoMark, size_t(length)) == 0;
}

TEST_F(PathCacheTest, AnXmlNameOfSeveralTypesIsKeyedByTheTypeItsContentsTell)
{
    // ".xml" of two types of this test's own (the table outlives the test):
    // the first has no content test, 'XMLm' tells its pages by their mark.
    // Each compound suffix is registered for one of the two, so whether a
    // name loses it depends on the type its contents tell.
    const t_fourcc memo = KRO_FOURCC('X', 'M', 'L', 'm');
    fileformat_installsniffer(memo, sniff_memo, kro_int(sizeof kMemoMark - 1), nullptr);
    fileformat_add(gensym(".xml"), gensym("XMLk"), 0, nullptr, gensym(""));
    fileformat_add(gensym(".xml"), gensym("XMLm"), 0, nullptr, gensym(""));
    t_symbol *first = nullptr;
    fileformat_filetypetosym(fileformat_suffixtotype(gensym(".xml")), &first);
    ASSERT_NE(first, gensym("XMLm"));
    fileformat_add(gensym(".note.xml"), gensym("XMLm"), 0, nullptr, gensym(""));
    fileformat_add(gensym(".page.xml"), first, 0, nullptr, gensym(""));
    write("one/memo.note.xml", std::string(kMemoMark) + "<memo/>\n");
    write("one/leaf.page.xml", std::string(kMemoMark) + "<leaf/>\n");
    search({"one/memo.note.xml", "one/leaf.page.xml"});
    struct Case {
        const char *asked;
        const char *found;
    };
    const Case cases[] = {
        {"memo", "memo.note.xml"},            // ".note.xml" is a suffix of 'XMLm': the key is "memo"
        {"memo.note.xml", "memo.note.xml"},
        {"leaf.page.xml", "leaf.page.xml"},   // ".page.xml" is not: the key is the whole name
        {"leaf", "-"},
    };
    for (const Case &c : cases) {
        char name[KRO_FILENAME_MAX];
        snprintf(name, sizeof name, "%s", c.asked);
        int16_t path = 0;
        t_fourcc type = 0;
        bool found = locatefile_extended(name, &path, &type, &memo, 1) == 0;
        EXPECT_EQ(found ? std::string(name) : "-", c.found) << c.asked;
        EXPECT_EQ(found ? type : memo, memo) << c.asked;
    }
}

TEST_F(PathCacheTest, AFileGoneFromTheDiskIsNotFoundUntilItsFolderIsReadAgain)
{
    search({"one/gone.kropat"});
    std::filesystem::remove(root_ + "/one/gone.kropat");
    EXPECT_EQ(locate("gone", count_), "-");
    EXPECT_EQ(pathcache_fast_getsize(path_getcache()), 0);

    std::ofstream(root_ + "/one/Gone.kropat") << "{}";
    object_method(path_watch_get(), gensym("filechanged"), "", kro_word(folder(root_ + "/one")));
    EXPECT_EQ(locate("gone", count_), "one/Gone.kropat");
}

TEST_F(PathCacheTest, RemovingAFolderKeepsTheNameOfAnotherFolderThatHoldsIt)
{
    search({"one/Baz.kropat", "two/Baz.kropat"});
    path_removepath(folder(root_ + "/one"));

    EXPECT_EQ(locate("baz.kropat", 0), "two/Baz.kropat");
    EXPECT_TRUE(kro_test::console_texts().empty());  // one file of the name is left
}

TEST_F(PathCacheTest, HiddenNamesAreNeverEntered)
{
    search({"one/.hidden.kropat"});

    EXPECT_EQ(pathcache_fast_getsize(path_getcache()), 0);
    EXPECT_EQ(locate(".hidden.kropat", 0), "-");
}

}  // namespace
