// workgate_test.cpp - the gate of a document's own work at the writers: a
// file the user chose in a save dialog that the work asked for is the user's
// for its next write, and only for that one.
#include "files/workgate.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/filedialog.h"
#include "files/loader_internal.h"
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
              std::vector<std::string>{"write: " + g_answer + ": not written while a document is loading"});
}

}  // namespace
