// filekind_test.cpp - file kinds: the first kind of a suffix and type keeps
// it, children chosen by the folder holding the file, re-parenting, file
// types of a kind, and the dump.
// Kept with the patcher: files are found by path id, the files room's, which the settings' program cannot link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/filekind.h"
#include "kro/fileformat.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/tempfolder.h"
#include "kernel/fileformat_internal.h"
#include "settings/filekind_internal.h"

namespace filekind_test {
namespace {

namespace {

using kro_test::console_texts;

t_symbol *sym(const char *s) { return gensym(s); }

// "definekind" with its words: symbols, or integers for words starting with a digit.
void definekind(std::vector<std::string> words)
{
    std::vector<t_atom> av(words.size());
    for (size_t i = 0; i < words.size(); i++) {
        // The cast matters because isdigit is undefined for negative char values. "1" becomes the
        // integer 1, while "@folder" and "F" become symbols; a word such as "-1" would stay a
        // symbol.
        if (std::isdigit(static_cast<unsigned char>(words[i][0])))
            atom_setlong(&av[i], std::stoi(words[i]));
        else
            atom_setsym(&av[i], sym(words[i].c_str()));
    }
    filekind_define(nullptr, sym("definekind"), kro_int(av.size()), av.data());
}

class FileKind : public kro_test::TempFolder {
protected:
    // The folder is created before its path id is taken, and the call can be repeated for the same
    // folder. The lookup's result code is dropped, so a null return means no name was written.
    t_symbol *kind_of(const std::string &folder)
    {
        std::filesystem::create_directories(at(folder));
        write(folder + "/a.zzk", "x");
        t_symbol *name = nullptr;
        filekind_getname("a.zzk", id_of(at(folder)), &name);
        return name;
    }
};

TEST_F(FileKind, TheFirstKindOfASuffixAndTypeKeepsIt)
{
    fileformat_add(sym(".zzk"), sym("ZZKT"), 0, sym("zz files"), sym("zkparent"));
    // Claims the pair that zkparent already holds. The refusal comes early enough that no zkrival
    // kind exists afterwards, hence the -1 below.
    filekind_add(sym("zkrival"), sym(".zzk"), sym("ZZKT"), nullptr);
    EXPECT_EQ(kind_of("plain"), sym("zkparent"));
    // Starting from 7 and 1 proves that a lookup on an empty kind really writes its zeros.
    kro_int count = 7;
    t_fourcc *types = nullptr;
    char alloc = 1;
    EXPECT_EQ(filekind_getfiletypes(sym("zkrival"), &count, &types, &alloc), -1);  // stopped before it was made
    definekind({"zkempty"});
    EXPECT_EQ(filekind_getfiletypes(sym("zkempty"), &count, &types, &alloc), 0);  // a kind without pairs
    EXPECT_EQ(count, 0);
    EXPECT_EQ(alloc, 0);
    EXPECT_EQ(types, nullptr);
    EXPECT_EQ(filekind_getfiletypes(sym("zkparent"), &count, &types, &alloc), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(alloc, 1);
    EXPECT_EQ(types[0], KRO_FOURCC('Z', 'Z', 'K', 'T'));
    // An alloc of 1 means the array now belongs to the caller.
    sysmem_freeptr(types);
    EXPECT_EQ(filekind_getfiletypes(sym("zknone"), &count, &types, &alloc), -1);
}

TEST_F(FileKind, AChildKindWinsOnlyInFoldersOfItsName)
{
    fileformat_add(sym(".zzk"), sym("ZZKT"), 0, sym("zz files"), sym("zkparent"));
    definekind({"zkchild", "@parent", "zkparent", "@folder", "F", "@showextension", "1"});
    EXPECT_EQ(kind_of("F"), sym("zkchild"));
    EXPECT_EQ(kind_of("G"), sym("zkparent"));
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(filekind_getproperty(sym("zkchild"), sym("parent"), &ac, &av), 0);
    EXPECT_EQ(atom_getsym(av), sym("zkparent"));
    sysmem_freeptr(av);
    // The pointer was just freed, so both values are reset before they are passed in again.
    ac = 0;
    av = nullptr;
    ASSERT_EQ(filekind_getproperty(sym("zkchild"), sym("showextension"), &ac, &av), 0);
    EXPECT_EQ(atom_getlong(av), 1);
    sysmem_freeptr(av);
    EXPECT_EQ(filekind_getproperty(sym("zknone"), sym("parent"), &ac, &av), -1);

    definekind({"zkother"});
    definekind({"zkchild", "@parent", "zkother"});  // leaves zkparent
    // The .zzk pair still leads to zkparent, and zkchild is no longer among its children, so
    // folder F stops mattering.
    EXPECT_EQ(kind_of("F"), sym("zkparent"));
    definekind({"zkchild", "@parent", "nosuchkind"});  // ignored
    ac = 0;
    av = nullptr;
    filekind_getproperty(sym("zkchild"), sym("parent"), &ac, &av);
    EXPECT_EQ(atom_getsym(av), sym("zkother"));
    sysmem_freeptr(av);
}

TEST_F(FileKind, FilesWithoutAKindAreFilesOrFolders)
{
    std::filesystem::create_directories(at("sub"));
    write("loose.qqqq", "x");
    t_symbol *name = nullptr;
    // The lookup reports -1 and still fills in a usable name.
    EXPECT_EQ(filekind_getname("loose.qqqq", path_, &name), -1);
    EXPECT_EQ(name, sym("file"));
    EXPECT_EQ(filekind_getname("sub", path_, &name), -1);
    EXPECT_EQ(name, sym("folder"));
    t_symbol *type = nullptr, *suffix = nullptr;
    write("nosuffix", "x");
    filekind_gettypeandsuffix("nosuffix", path_, &type, &suffix);
    EXPECT_EQ(suffix, _common_symbols->s_empty);
}

TEST_F(FileKind, TheDumpPostsItsHeadingOnceAndEveryMapping)
{
    fileformat_add(sym(".zzk"), sym("ZZKT"), 0, sym("zz files"), sym("zkparent"));
    // Discards earlier console lines, so the heading count covers this dump alone.
    console_texts();
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (kro)
        object_method_typed(kro, sym("dumpkinds"), 0, nullptr, nullptr);
    else
        filekind_dump();
    std::vector<std::string> lines = console_texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "current kind mappings:"), 1);
    EXPECT_NE(std::find(lines.begin(), lines.end(), " suff_.zzk/type_ZZKT -> zkparent"), lines.end());
}

}  // namespace

}  // namespace
}  // namespace filekind_test
