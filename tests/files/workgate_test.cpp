// workgate_test.cpp - the gate of a document's own work at the writers: a
// file the user chose in a save dialog that the work asked for is the user's
// for its next write, and only for that one.
#include "files/workgate.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/filedialog.h"
#include "files/loader_internal.h"
#include "files/path_internal.h"
#include "kernel/tempfile.h"
#include "kro/filedialog.h"
#include "kro/loader.h"
#include "kro/path.h"
#include "kro/sysfile.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/tempdir.h"

namespace {

std::string g_answer;  // the native name the scripted save dialog answers

int answer_save(const filedialog_request *, filedialog_answer *a)
{
    std::snprintf(a->path, sizeof a->path, "%s", g_answer.c_str());
    a->selected = 0;
    return 0;
}

int16_t write_x(const char *name, int16_t path)
{
    return file_replacein(name, path, [](t_filehandle f) {
        t_ptr_size n = 1;
        return sysfile_write(f, &n, "x");
    });
}

TEST(WorkGate, AFileTheUserChoseInASaveDialogDuringADocumentsLoadIsWrittenOnceByAnyWriter)
{
    kro_test_kernel_init();
    kro_test::console_texts();
    kro_test::TempDir doc, elsewhere;
    char leaf[KRO_PATH_MAX] = "";
    int16_t docpath = 0;
    ASSERT_EQ(path_frompathname(doc.path.c_str(), &docpath, leaf), 0);
    g_answer = std::filesystem::weakly_canonical(elsewhere.file("chosen.txt")).string();
    const filedialog_backend backend = {answer_save};
    filedialog_install(&backend);

    ASSERT_EQ(lowload_preload(docpath), 0);
    char name[KRO_FILENAME_MAX] = "untitled.txt";
    int16_t path = 0;
    t_fourcc type = 0;
    ASSERT_EQ(saveasdialog_extended(name, &path, &type, nullptr, 0), 0);
    EXPECT_EQ(write_x(name, path), 0);                        // the user chose it
    EXPECT_EQ(kro_test::read_file(g_answer), "x");
    std::filesystem::remove(g_answer);
    EXPECT_EQ(write_x(name, path), EACCES);                   // the work's own, again
    EXPECT_FALSE(std::filesystem::exists(g_answer));
    lowload_postload(0);
    filedialog_install(nullptr);
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{workgate_refusal("write", g_answer, "written", "loading", "")});
}

// A name whose last part is ".." or "." names a folder above or the folder
// itself: the gate judges the folder it names, not its lexical parent, so a
// document's work deletes nothing above its own folder that way.
TEST(WorkGate, ADocumentsWorkDeletesNoFolderAboveItsOwnByANameEndingInDotDot)
{
    kro_test_kernel_init();
    kro_test::console_texts();
    kro_test::TempDir outer;
    const std::string top = std::filesystem::weakly_canonical(outer.path).string();
    const std::string doc = outer.file("doc");
    std::filesystem::create_directories(doc + "/sub/inner");
    std::ofstream(outer.file("keep.txt")) << "keep";
    char leaf[KRO_PATH_MAX] = "";
    int16_t docpath = 0;
    ASSERT_EQ(path_frompathname(doc.c_str(), &docpath, leaf), 0);
    struct Case {
        const char *name;
        bool fresh;  // made afresh by path_createnewfolder, else deleted by path_deletefolder
    };
    const Case cases[] = {{"..", false}, {"sub/../..", false}, {"sub/inner/../../..", false}, {"..", true}};
    std::vector<std::string> expected;
    ASSERT_EQ(lowload_preload(docpath), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int16_t made = 0;
        EXPECT_EQ(c.fresh ? path_createnewfolder(docpath, c.name, &made) : path_deletefolder(docpath, c.name), EACCES);
        EXPECT_EQ(kro_test::read_file(outer.file("keep.txt")), "keep");
        EXPECT_TRUE(std::filesystem::is_directory(doc + "/sub/inner"));
        expected.push_back(c.fresh ? workgate_refusal("write", top, "written", "loading", "")
                                   : workgate_refusal("delete", top, "deleted", "loading", ""));
    }
    EXPECT_EQ(path_deletefolder(docpath, "sub/inner"), 0);  // a folder in its own
    EXPECT_FALSE(std::filesystem::exists(doc + "/sub/inner"));
    lowload_postload(0);
    EXPECT_EQ(kro_test::console_texts(), expected);
}

#ifndef _WIN32
// A link in the document's folder that names a file not there yet (in
// another folder) is no way out: a copy onto it would make that file.
TEST(WorkGate, ADocumentsWorkCopiesNothingThroughALinkNamingAFileElsewhereNotYetMade)
{
    kro_test_kernel_init();
    kro_test::console_texts();
    kro_test::TempDir doc, elsewhere;
    const std::string outside = elsewhere.file("made.txt");
    std::filesystem::create_symlink(outside, doc.file("link.txt"));
    std::ofstream(doc.file("source.txt")) << "copied";
    char leaf[KRO_PATH_MAX] = "";
    int16_t docpath = 0;
    ASSERT_EQ(path_frompathname(doc.path.c_str(), &docpath, leaf), 0);
    ASSERT_EQ(lowload_preload(docpath), 0);
    EXPECT_EQ(path_copyfile(docpath, "source.txt", docpath, "link.txt"), EACCES);
    EXPECT_EQ(path_copyfile(docpath, "source.txt", docpath, "copy.txt"), 0);  // its own folder
    lowload_postload(0);
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_EQ(kro_test::read_file(doc.file("copy.txt")), "copied");
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{workgate_refusal("write", doc.file("link.txt"), "written", "loading", "")});
}
#endif

}  // namespace
