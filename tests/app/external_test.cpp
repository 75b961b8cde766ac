// external_test.cpp - loading externals: the bundle road (ELF files and
// ".qzo" folders), what is posted when loading fails, the failure cache, the
// capture of standard error, the names kro.h maps, and the stub's unbound
// slots. The externals are built in the tree (tests/sdk/externals) and
// copied under the names each test needs into a private folder, which is
// the default path while the test runs.
// Kept with the application: externals call the system through the stub, which the application's table binds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <dlfcn.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/machoglue.h"
#include "files/path_internal.h"
#include "kernel/sched_internal.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/external.h"
#include "kro/loader.h"
#include "kro/objmethod.h"
#include "kro/pathlist.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "support/made.h"
#include "support/searchtree.h"
#include "files/loader_internal.h"
#include "obex/class_internal.h"
#include "files/external_internal.h"
#include "kernel/qelem_internal.h"

namespace external_test {
namespace {

namespace fs = std::filesystem;

// An external built in the tree.
fs::path built(const char *name) { return fs::path(KRO_TEST_EXTERNALS_DIR) / (std::string(name) + ".qzo"); }

// The stub library built beside the test program.
fs::path built_stub() { return fs::read_symlink("/proc/self/exe").parent_path() / "libkroapi.so.1"; }

class ExternalTest : public kro_test::SearchTree {
protected:
    ExternalTest() : SearchTree("/tmp/kro_external_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        static bool bound = false;
        if (!bound)
            machoglue_init();  // externals reach the system through the stub
        bound = true;
        folder_ = folder("");
        path_setdefault(folder_, 0);
        sched_dequeue();  // whatever earlier tests queued
        kro_test::console_texts();
    }

    void TearDown() override
    {
        for (auto x = made_.rbegin(); x != made_.rend(); ++x)
            freeobject(*x);
        sched_dequeue();
        kro_test::console_texts();
        SearchTree::TearDown();
    }

    // Copies a built external into the folder under another name.
    void copy(const char *external, const std::string &as)
    {
        fs::copy_file(built(external), root_ + "/" + as, fs::copy_options::overwrite_existing);
    }

    // The object made by the object box's road (newload), kept until the end.
    t_object *make(const char *name)
    {
        auto *x = static_cast<t_object *>(newload(gensym(name), 0, nullptr));
        if (x)
            made_.push_back(x);
        return x;
    }

    int16_t folder_ = 0;              // the test's folder, the default path
    std::vector<t_object *> made_;    // objects to free, oldest first
};

bool has_line(const std::vector<std::string> &lines, const std::string &line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

//==============================================================================
// The bundle road.

TEST_F(ExternalTest, AnExternalFileDefinesItsClassWhichIsThenMadeByName)
{
    copy("named", "extfile.qzo");
    t_object *x = make("extfile");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(object_classname(x), gensym("extfile"));
    EXPECT_EQ(gensym("#I")->s_thing, nullptr);  // unbound again after main
    EXPECT_TRUE(kro_test::console_texts().empty());
    // main got the library handle.
    void *handle = dlopen((root_ + "/extfile.qzo").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(*static_cast<void **>(dlsym(handle, "g_named_bundle")), handle);
    dlclose(handle);
}

TEST_F(ExternalTest, AQzoFolderLoadsItsContentsExecutable)
{
    fs::create_directories(root_ + "/extfolder.qzo/Contents/MacOS");
    copy("named", "extfolder.qzo/Contents/MacOS/extfolder");
    EXPECT_EQ(external_load("extfolder.qzo", folder_, gensym("extfolder")), 0);
    EXPECT_NE(class_getifloaded(_common_symbols->s_box, gensym("extfolder")), nullptr);

    fs::create_directories(root_ + "/empty.qzo/Contents");
    EXPECT_EQ(external_load("empty.qzo", folder_, gensym("empty")), -1);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"empty: unable to create object bundle"});
}

TEST_F(ExternalTest, WhatIsNoBundleIsRefusedByItsType)
{
    std::ofstream(root_ + "/notes.txt") << "text";
    EXPECT_EQ(external_load("notes.txt", folder_, gensym("notes")), -1);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"notes.txt: unknown external object type"});
    // An ELF file under another suffix is a bundle of the wrong kind: silent.
    copy("named", "extso.so");
    EXPECT_EQ(external_load("extso.so", folder_, gensym("extso")), -1);
    EXPECT_TRUE(kro_test::console_texts().empty());
    EXPECT_EQ(class_getifloaded(_common_symbols->s_box, gensym("extso")), nullptr);
}

TEST_F(ExternalTest, OnlyCodeThatNoOtherUserCouldHavePutThereIsLoaded)
{
    const int16_t shared = folder("shared"), bundles = folder("bundles");
    fs::create_directories(root_ + "/bundles/openbundle.qzo/Contents/MacOS");
    copy("named", "shared/beside.qzo");
    copy("named", "writable.qzo");
    copy("named", "theirs.qzo");
    copy("named", "bundles/openbundle.qzo/Contents/MacOS/openbundle");
    fs::permissions(root_ + "/shared", fs::perms::all);  // 0777, as /tmp-like folders are
    fs::permissions(root_ + "/writable.qzo", fs::perms::others_write, fs::perm_options::add);
    fs::permissions(root_ + "/bundles/openbundle.qzo/Contents", fs::perms::all);
    struct Case {
        int16_t path;
        const char *file, *cls;
        std::string why;
    };
    std::vector<Case> cases = {
        {shared, "beside.qzo", "beside", root_ + "/shared is writable by every user"},
        {folder_, "writable.qzo", "writable", root_ + "/writable.qzo is writable by every user"},
        {bundles, "openbundle.qzo", "openbundle", root_ + "/bundles/openbundle.qzo/Contents is writable by every user"},
    };
    if (geteuid() == 0) {  // a file of another user needs root to make
        ASSERT_EQ(chown((root_ + "/theirs.qzo").c_str(), 65534, 65534), 0);
        cases.push_back({folder_, "theirs.qzo", "theirs", root_ + "/theirs.qzo belongs to another user"});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(external_load(c.file, c.path, gensym(c.cls)), -1);
        EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{std::string(c.cls) + ": not loaded, " + c.why});
        EXPECT_EQ(class_getifloaded(_common_symbols->s_box, gensym(c.cls)), nullptr);
    }
    // The user's own external in the user's own folder loads as before.
    fs::permissions(root_ + "/shared", fs::perms::owner_all);
    sched_dequeue();  // the failure cache forgets the refused files
    EXPECT_EQ(external_load("beside.qzo", shared, gensym("beside")), 0);
    EXPECT_NE(class_getifloaded(_common_symbols->s_box, gensym("beside")), nullptr);
}

TEST_F(ExternalTest, AnExternalWithoutMainIsReportedUnderItsClassName)
{
    copy("nomain", "nomain.qzo");
    EXPECT_EQ(make("nomain"), nullptr);
    std::vector<std::string> lines = kro_test::console_texts();
    EXPECT_TRUE(has_line(lines, "nomain: unable to load extern, object has no 'main' function"));
    EXPECT_TRUE(has_line(lines, "nomain: No such object"));
}

TEST_F(ExternalTest, ABrokenFileIsTriedOncePerPassWithTheLoadersWordsBelowTheError)
{
    std::ofstream(root_ + "/bad.qzo") << "not an ELF file\n";
    const std::string error = "bad: unable to load object bundle executable";
    auto attempt = [&] {
        EXPECT_EQ(make("bad"), nullptr);
        return kro_test::console_texts();
    };

    std::vector<std::string> first = attempt();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], error);
    EXPECT_EQ(first[1].rfind(" " + root_ + "/bad.qzo: ", 0), 0u) << first[1];  // dlerror, one leading space
    EXPECT_NE(first[1][1], ' ');
    EXPECT_EQ(first[2], "bad: No such object");

    EXPECT_EQ(attempt(), std::vector<std::string>{"bad: No such object"});  // same pass: cached
    sched_dequeue();                                                        // the queue empties the cache
    EXPECT_EQ(attempt()[0], error);
}

//==============================================================================
// The failure cache and the capture of standard error.

TEST_F(ExternalTest, TheFailureCacheHoldsFilesByFullPathUntilTheQueueRuns)
{
    std::ofstream(root_ + "/a.qzo") << "a";
    std::ofstream(root_ + "/b.qzo") << "b";
    external_loadfailset(folder_, "a.qzo");
    EXPECT_EQ(external_loadfailcheck(folder_, "a.qzo"), 1);
    EXPECT_EQ(external_loadfailcheck(folder_, "b.qzo"), 0);
    sched_dequeue();
    EXPECT_EQ(external_loadfailcheck(folder_, "a.qzo"), 0);
}

TEST_F(ExternalTest, CapturedLinesArePostedWithOneLeadingSpaceAndTheFileGoes)
{
    install_openredirect();
    std::fprintf(stderr, "first\n\nsecond\n");
    install_closeredirect();
    install_postredirect();
    EXPECT_EQ(kro_test::console_texts(), (std::vector<std::string>{" first", " second"}));
    std::string temp;  // the program's private temporary folder, where the capture was
    ASSERT_TRUE(path_folder_native(path_tempfolder(), temp));
    for (const auto &entry : fs::directory_iterator(temp))
        EXPECT_NE(entry.path().filename().string().rfind("stderr-", 0), 0u) << entry.path();
}

//==============================================================================
// Mapped names and the stub.

TEST_F(ExternalTest, MappedNamesReachTheLogicalTimeTheCLibraryAndTheConsole)
{
    for (const char *name : {"clocks", "clocks_san"}) {
        SCOPED_TRACE(name);
        copy(name, std::string(name) + ".qzo");
        t_object *x = make(name);
        ASSERT_NE(x, nullptr);
        sched_time_set(1234.75);
        struct timespec before, after;
        ::clock_gettime(CLOCK_MONOTONIC, &before);
        object_method(x, gensym("bang"));
        ::clock_gettime(CLOCK_MONOTONIC, &after);

        void *h = dlopen((root_ + "/" + name + ".qzo").c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(*static_cast<double *>(dlsym(h, "g_clocks_logical")), 1234.75);
        EXPECT_EQ(*static_cast<double *>(dlsym(h, "g_clocks_ftime")), 1234.75);
        EXPECT_EQ(*static_cast<int *>(dlsym(h, "g_clocks_monostatus")), 0);
        auto *mono = static_cast<struct timespec *>(dlsym(h, "g_clocks_mono"));
        EXPECT_GE(mono->tv_sec, before.tv_sec);
        EXPECT_LE(mono->tv_sec, after.tv_sec);
        dlclose(h);
        std::vector<t_console_line> lines = consolequeue_takelines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, "x");
        EXPECT_EQ(lines[0].kind, KRO_POST_ERROR);
    }
}

TEST_F(ExternalTest, AStubSlotAnswersZeroUntilBoundAndAgainWhenGivenNull)
{
    // A private copy of the stub: a second instance with its own slots.
    fs::copy_file(built_stub(), root_ + "/libkroapi.so.1");
    void *stub = dlopen((root_ + "/libkroapi.so.1").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(stub, nullptr);
    auto gensym_slot = reinterpret_cast<t_symbol *(*)(const char *)>(dlsym(stub, "gensym"));
    auto getfloat_slot = reinterpret_cast<double (*)(const t_atom *)>(dlsym(stub, "atom_getfloat"));
    auto set_gensym = reinterpret_cast<void (*)(const void *)>(dlsym(stub, "fset_gensym"));
    ASSERT_TRUE(gensym_slot && getfloat_slot && set_gensym);
    t_atom a;
    atom_setfloat(&a, 2.5);
    EXPECT_EQ(gensym_slot("stubbed"), nullptr);
    EXPECT_EQ(getfloat_slot(&a), 0.0);
    set_gensym(reinterpret_cast<const void *>(&gensym));
    EXPECT_EQ(gensym_slot("stubbed"), gensym("stubbed"));
    set_gensym(nullptr);
    EXPECT_EQ(gensym_slot("stubbed"), nullptr);
    dlclose(stub);
}

//==============================================================================
// Entry points kept for older externals.

TEST_F(ExternalTest, OlderInstallationCallsSayTheyAreNoLongerAvailable)
{
    EXPECT_EQ(force_install(), 0);
    EXPECT_EQ(resource_install("nothing_of_this_name"), nullptr);
    copy("named", "oldstyle.qzo");
    EXPECT_EQ(resource_install("oldstyle"), nullptr);
    EXPECT_EQ(external_fragload(nullptr, "oldstyle.qzo", "oldstyle", folder_, 0), nullptr);
    EXPECT_EQ(kro_test::console_texts(),
              (std::vector<std::string>{"force_install: no longer supported", "can't find nothing_of_this_name to install",
                                        "can't fragload oldstyle.qzo, err -1",
                                        "Boot:" + root_ + "/oldstyle.qzo: loading old CFM externals disabled"}));
}

}  // namespace
}  // namespace external_test
