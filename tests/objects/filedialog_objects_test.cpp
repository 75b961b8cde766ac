// filedialog_objects_test.cpp - the folders the file dialogs remember, set
// through the "kro" object's "setdialogpath", across a quit and a new start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/filedialog.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "../files/filedialog_fixture.h"
#include "files/filedialog_internal.h"

namespace filedialog_objects_test {
namespace {

using kro_test::sym;
using kro_test::filedialog::g_script;

class FileDialogObjectsTest : public kro_test::filedialog::FileDialogTest {};

// The lines of the remembered-folder file.
std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST_F(FileDialogObjectsTest, RememberedFoldersSurviveAQuitAndANewStart)
{
    folder("F");
    folder("G");
    folder("gone");
    t_object *kro = _common_symbols->s_kro->s_thing;
    ASSERT_NE(kro, nullptr);
    auto setdialogpath = [&](const char *key, const std::string &where) {
        t_atom args[2] = {sym(key), sym(where.c_str())};
        object_method_typed(kro, gensym("setdialogpath"), 2, args, nullptr);
    };
    setdialogpath("mopn", "Boot:" + at("F"));
    setdialogpath("msavXY", at("G"));            // a longer key keeps four characters
    setdialogpath("otxt", "Boot:/no/such/folder");
    setdialogpath("expi", at("gone"));
    std::filesystem::remove_all(at("gone"));     // deleted before the quit
    fileutils_saveprefs();
    EXPECT_EQ(lines_of(read("prefs/kroplay/krodialogpaths.txt")),
              (std::vector<std::string>{"kro setdialogpath mopn Boot:" + at("F") + ";",
                                        "kro setdialogpath msav Boot:" + at("G") + ";"}));

    fileutils_init();  // the next run
    int16_t f = 0;
    ASSERT_EQ(fileutils_getdialogpath(KRO_FOURCC('m', 'o', 'p', 'n'), &f), 0);
    EXPECT_EQ(f, id_of(at("F")));
    EXPECT_EQ(fileutils_getdialogpath(KRO_FOURCC('o', 't', 'x', 't'), &f), -1);

    dialog_setkey(KRO_FOURCC('m', 'o', 'p', 'n'));
    write("H/doc.kropat", "{}");
    g_script.answer = at("H/doc.kropat");
    char name[KRO_FILENAME_MAX];
    int16_t path = 0;
    t_fourcc type = 0;
    EXPECT_EQ(open_dialog(name, &path, &type, nullptr, 0), 0);
    EXPECT_EQ(g_script.folder, at("F"));  // started in the remembered folder
    open_dialog(name, &path, &type, nullptr, 0);
    EXPECT_EQ(g_script.folder, at("H"));  // the confirmed folder is remembered
    std::filesystem::remove_all(at("H"));
    open_dialog(name, &path, &type, nullptr, 0);
    EXPECT_EQ(g_script.folder, "");       // a folder that went is no start
}


}  // namespace
}  // namespace filedialog_objects_test
