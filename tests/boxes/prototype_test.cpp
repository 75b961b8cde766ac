// prototype_test.cpp - object prototypes read from a prototype folder, the
// prototype file of one box, and the shortcut list.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/document_fixture.h"
#include "kro/binbuf.h"
#include "kro/dictionary.h"
#include "kro/path.h"
#include "patcher/prototype.h"
#include "support/tempdir.h"
#include "kernel/binbuf_internal.h"

namespace kro_test {
namespace {

// Reads prototypes from a temporary folder and looks them up by class and name, as a dictionary or
// as old-style messages. SetUp writes "both" in the two formats and "old" in the old one only,
// then has the folder read; the tests check which format wins, how class folders are made and what
// a written prototype holds. The shortcut test at the end stands apart and uses none of this.
class PrototypeTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        std::filesystem::create_directories(dir.file("cls"));
        std::ofstream(dir.file("cls/both.txt")) << "#P newex 10 10 50 196617 t b;\n";
        std::ofstream(dir.file("cls/both.kroproto")) << "{\"boxes\":[{\"box\":{\"kroclass\":\"newobj\"}}]}";
        std::ofstream(dir.file("cls/old.txt")) << "#P newex 10 10 50 196617 t b;\n";
        char name[KRO_FILENAME_MAX];
        ASSERT_EQ(path_frompathname(dir.path.c_str(), &folder, name), 0);
        // Has to come after the files are written, since the lookups work from what is read here.
        prototype_readfolder(folder);
    }
    TempDir dir;
    int16_t folder = 0;  // the prototype folder
};

TEST_F(PrototypeTest, ANewFilePrevailsOverAnOldOneOfTheSameName)
{
    // "both" counts once despite its two files; "old" is the second.
    EXPECT_EQ(prototype_count(gensym("cls")), 2);
    t_dictionary *d = nullptr;
    ASSERT_EQ(prototype_getdictionary(gensym("cls"), gensym("both"), &d), 0);
    EXPECT_TRUE(dictionary_hasentry(d, gensym("boxes")));
    // The caller owns the dictionary and frees it before d is used for the next lookup.
    object_free(d);
    ASSERT_EQ(prototype_getdictionary(nullptr, gensym("both"), &d), 0);  // any class
    object_free(d);
}

TEST_F(PrototypeTest, AnOldFileGivesMessagesOnly)
{
    t_dictionary *d = nullptr;
    EXPECT_EQ(prototype_getdictionary(gensym("cls"), gensym("old"), &d), -1);
    EXPECT_EQ(d, nullptr);
    t_binbuf *b = nullptr;
    ASSERT_EQ(prototype_getbinbuf(gensym("cls"), gensym("old"), &b), 0);
    EXPECT_GT(binbuf_countatoms(b), 0);
    object_free(b);
    EXPECT_EQ(prototype_getbinbuf(gensym("cls"), gensym("none"), &b), -1);
}

TEST_F(PrototypeTest, MakingAClassFolderTwiceGivesOneFolder)
{
    const int16_t first = prototype_getpath(gensym("newcls"), 1);
    EXPECT_NE(first, 0);
    EXPECT_EQ(prototype_getpath(gensym("newcls"), 1), first);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("newcls")));
    // With 0 as the second argument a missing folder is not made, and the answer is 0.
    EXPECT_EQ(prototype_getpath(gensym("other"), 0), 0);
}

TEST_F(PrototypeTest, APrototypeWrittenWithoutImageHoldsOnlyItsBox)
{
    load(grid_document(1, 1, 40, 20, 50, 30));
    ASSERT_EQ(jpatcher_writeprototype(patcher, box_by_id("obj-1"), nullptr, gensym("mine"), folder), 0);
    t_dictionary *d = nullptr;
    ASSERT_EQ(dictionary_read("mine.kroproto", folder, &d), 0);
    kro_int n = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys(d, &n, &keys);
    // The name of the file must not appear as a key, and without an image there is no entry for
    // one.
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(keys[0]->s_name, "boxes");
    dictionary_freekeys(d, n, keys);
    object_free(d);
}

TEST(Shortcuts, TheFirstAtomFindsTheEntry)
{
    t_atom key = lng(49), text[] = {sym("hello"), lng(2)};
    shortcut_addentry(&key, 2, text);
    t_atom again[] = {sym("later")};
    shortcut_addentry(&key, 1, again);
    t_symbol *found = nullptr;
    // Only the leading 49 of "49 x" is matched. The entry added first wins over "later", and its
    // atoms are joined by a space into "hello 2".
    EXPECT_EQ(shortcut_interrogate("49 x", &found), 1);
    EXPECT_STREQ(found->s_name, "hello 2");
    EXPECT_EQ(shortcut_interrogate("50", &found), 0);
}

}  // namespace
}  // namespace kro_test
