// filewatcher_test.cpp - file watchers: polled files on the scheduler's
// logical time, folders reported through the operating system's
// notifications, the refusals, and the search list following new
// subfolders on disk. Dates are set explicitly, so no test depends on the
// file system's clock; folder notifications arrive on their own thread and
// are waited for (at most a few seconds).
#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "files/path_internal.h"
#include "files/pathcache.h"
#include "kro/class.h"
#include "kro/clock.h"
#include "kro/commonsyms.h"
#include "kro/filewatcher.h"
#include "kro/objnew.h"
#include "kro/pathlist.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/systimer.h"
#include "platform/folderwatch.h"
#include "support/tempfolder.h"
#include "support/waiting.h"
#include "files/pathlist_internal.h"
#include "kernel/sched_internal.h"
#include "kernel/systimer_internal.h"
#include "kernel/qelem_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

using kro_native::as_method;

// "filechanged" as the owner heard it.
struct Report {
    std::string name;
    int16_t path;
    bool operator==(const Report &o) const { return name == o.name && path == o.path; }
};

struct t_owner {
    t_object ob;
    std::vector<Report> *reports;  // not owned
};

void owner_filechanged(t_owner *x, const char *name, kro_word path)
{
    x->reports->push_back({name, int16_t(path)});
}

t_class *owner_class()
{
    static t_class *c = [] {
        t_class *k = class_new("fw_test_owner", nullptr, nullptr, kro_int(sizeof(t_owner)), nullptr, 0);
        class_addmethod(k, as_method(owner_filechanged), "filechanged", A_CANT, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

// Sets the modification date of a native item, seconds from now.
void set_date(const std::string &native, double seconds)
{
    using clock = std::filesystem::file_time_type::clock;
    auto when = clock::now() + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
    std::error_code ec;
    std::filesystem::last_write_time(fsprim_fspath(native), when, ec);
    if (ec) {  // a folder on Windows: whole seconds through the platform
        auto since = std::chrono::system_clock::now().time_since_epoch() + std::chrono::duration<double>(seconds);
        int64_t whole = std::chrono::duration_cast<std::chrono::seconds>(since).count();
        ASSERT_EQ(fsprim_setmtime(native.c_str(), whole), 0) << native;
    }
}

class FileWatcherTest : public kro_test::TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        owner_ = static_cast<t_owner *>(object_alloc(owner_class()));
        owner_->reports = &reports_;
        now_ = kro_clock_gettime();
    }

    void TearDown() override
    {
        for (t_object *w : watchers_)
            object_free(w);
        object_free(owner_);
        TempFolder::TearDown();
    }

    t_object *watch(int16_t path, const char *name)
    {
        t_object *w = filewatcher_new(&owner_->ob, path, name);
        EXPECT_NE(w, nullptr);
        watchers_.push_back(w);
        filewatcher_start(w);
        poll(0);
        return w;
    }

    // Moves logical time on by ms and runs what came due, then the queue.
    void poll(double ms)
    {
        now_ += ms;
        systimer_settime(now_);
        sched_poll();
        sched_dequeue();
    }

    // Polls until n reports came; a failure when a generous deadline passed
    // first.
    ::testing::AssertionResult wait_for(size_t n)
    {
        return kro_test::wait_with(std::to_string(n) + " reports", [&] { return reports_.size() >= n; }, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            poll(0);
        });
    }

    bool has(const Report &r) const { return std::find(reports_.begin(), reports_.end(), r) != reports_.end(); }

    std::vector<Report> taken()
    {
        std::vector<Report> out;
        out.swap(reports_);
        return out;
    }

    t_owner *owner_ = nullptr;
    std::vector<Report> reports_;
    std::vector<t_object *> watchers_;
    double now_ = 0;  // logical time, ms
};

TEST_F(FileWatcherTest, ARewrittenFileIsReportedOnceAtTheNextPoll)
{
    write("a.txt", "one");
    set_date(at("a.txt"), -10);
    watch(path_, "a.txt");
    set_date(at("a.txt"), 0);
    poll(FILEWATCHER_POLL_MS - 1);
    EXPECT_EQ(taken(), std::vector<Report>{});
    poll(1);
    EXPECT_EQ(taken(), (std::vector<Report>{{"a.txt", path_}}));
    poll(FILEWATCHER_POLL_MS);
    EXPECT_EQ(taken(), std::vector<Report>{});
}

TEST_F(FileWatcherTest, ChangesWithinOneSecondAreEachReportedButOlderDatesAreNot)
{
    write("a.txt", "one");
    set_date(at("a.txt"), -10);
    watch(path_, "a.txt");
    set_date(at("a.txt"), 0.2);
    poll(FILEWATCHER_POLL_MS);
    set_date(at("a.txt"), 0.4);
    poll(FILEWATCHER_POLL_MS);
    EXPECT_EQ(taken(), (std::vector<Report>{{"a.txt", path_}, {"a.txt", path_}}));
    set_date(at("a.txt"), -5);
    poll(FILEWATCHER_POLL_MS);
    EXPECT_EQ(taken(), std::vector<Report>{});
}

TEST_F(FileWatcherTest, AFileMadeInAWatchedFolderIsReportedWithAnEmptyName)
{
    write("w/.keep", "");
    int16_t w = id_of(at("w"));
    set_date(at("w"), -10);
    t_object *direct = watch(w, "");
    t_object *by_name = watch(path_, "w");  // a folder named in its parent: the folder itself
    write("w/new.txt", "x");
    ASSERT_TRUE(wait_for(2));
    EXPECT_EQ(taken(), (std::vector<Report>{{"", w}, {"", w}}));

    filewatcher_stop(direct);
    set_date(at("w"), 100);  // a later date, and a notification
    ASSERT_TRUE(wait_for(1));
    for (int i = 0; i < 20; i++)
        poll(0);
    EXPECT_EQ(taken(), (std::vector<Report>{{"", w}}));  // only the watcher still started
    filewatcher_stop(by_name);
    filewatcher_stop(by_name);  // twice does no harm
}

TEST_F(FileWatcherTest, WatchersInOneFolderHearOnlyTheirOwnFileButAFolderWatchHearsEveryNewFile)
{
    write("w/a.txt", "a");
    write("w/b.txt", "b");
    int16_t w = id_of(at("w"));
    set_date(at("w/a.txt"), -10);
    set_date(at("w/b.txt"), -10);
    watch(w, "a.txt");
    watch(w, "b.txt");
    watch(w, "");
    write("w/a.txt", "changed");
    set_date(at("w/a.txt"), 0);
    // A file's watcher looks at its date at each poll: a changed file is
    // heard as logical time goes on.
    ASSERT_TRUE(kro_test::wait_with("a.txt's report", [&] { return has(Report{"a.txt", w}); }, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        poll(FILEWATCHER_POLL_MS);
    }));
    for (int i = 0; i < 20; i++)
        poll(FILEWATCHER_POLL_MS);
    std::vector<Report> got = taken();
    EXPECT_EQ(std::find(got.begin(), got.end(), Report{"b.txt", w}), got.end());

    write("w/new.txt", "x");
    ASSERT_TRUE(wait_for(1));
    got = taken();
    EXPECT_NE(std::find(got.begin(), got.end(), Report{"", w}), got.end());
    EXPECT_EQ(std::find(got.begin(), got.end(), Report{"b.txt", w}), got.end());
}

TEST_F(FileWatcherTest, MissingFilesAndCollectivesAreNotWatched)
{
    t_object *missing = filewatcher_new(&owner_->ob, path_, "missing.txt");
    watchers_.push_back(missing);
    filewatcher_start(missing);
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{"filewatcher_start: file [" + path_native_to_full(at("missing.txt")) +
                                       "] doesn't appear to exist"});
    t_object *collective = filewatcher_new(&owner_->ob, 10, "entry.kropat");
    watchers_.push_back(collective);
    filewatcher_start(collective);
    write("missing.txt", "now here");
    poll(FILEWATCHER_POLL_MS);
    poll(FILEWATCHER_POLL_MS);
    EXPECT_EQ(taken(), std::vector<Report>{});
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

TEST_F(FileWatcherTest, TheSearchListFollowsSubfoldersMadeAndDeletedOnDisk)
{
    write("top/old/.keep", "");
    set_date(at("top"), -10);
    int16_t top = id_of(at("top"));
    int16_t old = id_of(at("top/old"));
    pathlist_stash_for_tests();
    path_build(&g_path_pathlist_search, top, 1);
    ASSERT_NE(path_topathlink(top)->pl_watcher, nullptr);
    std::filesystem::create_directories(at("top/new"));
    int16_t made = id_of(at("top/new"));
    auto step = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        poll(0);
    };
    EXPECT_TRUE(kro_test::wait_with("the new folder in the list", [&] { return path_inlist(g_path_pathlist_search, made); },
                                    step));
    std::filesystem::remove_all(at("top/old"));
    set_date(at("top"), 100);
    EXPECT_TRUE(kro_test::wait_with("the removed folder out of the list",
                                    [&] { return !path_inlist(g_path_pathlist_search, old); }, step));
    pathlist_unstash_for_tests();
}

void count_notify(void *arg) { static_cast<std::atomic<int> *>(arg)->fetch_add(1); }

// Subscribes to many folders, keeps changing them all, and ends the process
// while their notifications come in.
[[noreturn]] void exit_during_notifications(const std::string &top)
{
    static std::atomic<int> calls{0};
    std::vector<std::string> names;
    for (int i = 0; i < 200; i++) {
        std::string folder = top + "/f" + std::to_string(i);
        std::filesystem::create_directory(folder);
        int status = 0;
        if (!folderwatch_add(folder.c_str(), count_notify, &calls, &status))
            std::_Exit(2);
        names.push_back(folder + "/changed");
    }
    std::thread([names] {
        for (;;)
            for (const std::string &name : names)
                ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644));
    }).detach();
    for (int i = 0; i < 5000 && calls < 1000; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::exit(calls > 0 ? 0 : 3);
}

// A process may end while folder notifications come in: the call in
// progress finishes, none follows, and the process ends cleanly.
TEST_F(FileWatcherTest, AProcessEndingDuringAFolderNotificationEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string folder = dir_;
    for (int i = 0; i < 5; i++)
        std::filesystem::create_directory(folder + "/" + std::to_string(i));
    for (int i = 0; i < 5; i++)
        EXPECT_EXIT(exit_during_notifications(folder + "/" + std::to_string(i)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
