// asyncfile_test.cpp - the asynchronous file service: order of requests,
// waiting callers, the full ring, the quit sequence, opening failures, and
// the service without a worker thread. Each test starts the service afresh.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/asyncfile_testing.h"
#include "kro/asyncfile.h"
#include "support/tempfolder.h"
#include "support/waiting.h"
#include "filetypes.h"
#include "files/asyncfile_internal.h"

namespace {

using kro_test::kText;

// A gate the worker can be held at from a completion function.
struct Gate {
    // Guards both flags below. The two waits test their flag under this lock, so a notify sent
    // before the other side begins to wait is not lost.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    bool reached = false;

    // Runs on the thread that performs the completion and keeps it there until release(). The gate
    // lives on a test's stack, so the test must release it and see that thread move on before it
    // returns.
    void hold()
    {
        std::unique_lock<std::mutex> lock(m);
        reached = true;
        cv.notify_all();
        cv.wait(lock, [this] { return open; });
    }
    void wait_reached()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return reached; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m);
        open = true;
        cv.notify_all();
    }
};

// A completion function is a plain function pointer that gets only the request's record, so the
// gate reaches it through this global. It must be set before the blocking request is queued.
Gate *g_gate = nullptr;
std::mutex g_log_mutex;
// Written under g_log_mutex. The tests read it without the lock, which holds only because they
// first wait for the completions or join the thread that stops the service.
std::vector<std::string> g_log;          // what the completions saw, in order
std::atomic<int> g_completed{0};

void hold_at_gate(t_asyncfile_params *) { g_gate->hold(); }

void record(t_asyncfile_params *p)
{
    std::lock_guard<std::mutex> lock(g_log_mutex);
    // Three bytes read at position 4 give "4:456". A negative count is raised to 0, since as a
    // size_t it would become a huge length.
    g_log.push_back(std::to_string(p->position) + ":" +
                    std::string(static_cast<char *>(p->buffer), size_t(std::max(p->count, 0))));
    // Counted after the entry is in the log, so a test that sees n completions also finds their n
    // entries.
    g_completed++;
}

void count_one(t_asyncfile_params *) { g_completed++; }

class AsyncfileTest : public kro_test::TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        asyncfile_testing_restart();
        g_log.clear();
        g_completed = 0;
        // Each digit equals its own offset, so the bytes a read returns show where it took place.
        write("data.txt", "0123456789");
    }

    void TearDown() override
    {
        asyncfile_testing_restart();
        // Turns the simulated thread failure off again, so the test that sets it does not affect
        // the next one.
        asyncfile_testing_failthread(false);
        TempFolder::TearDown();
    }

    // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a failed
    // open the test therefore goes on with whatever record came back.
    t_asyncfile *open_data(kro_int permission = 1)
    {
        t_asyncfile *f = nullptr;
        EXPECT_EQ(asyncfile_create("data.txt", path_, permission, kText, &f, 42), 0);
        return f;
    }

    // Also serves for writes. The record holds bare pointers and results are written back into it,
    // so the caller must keep the file, the buffer and the returned record alive until the request
    // completes.
    static t_asyncfile_params read_params(t_asyncfile *f, t_filepos at, char *buffer, kro_int count,
                                          t_asyncfile_callback callback, kro_int flags = 0)
    {
        t_asyncfile_params p = {};
        p.file = f;
        p.buffer = buffer;
        p.count = count;
        p.position = at;
        p.callback = callback;
        p.flags = flags;
        return p;
    }

    // Waits for at least n, then demands exactly n, so that an extra completion fails too.
    // Requests held at the gate do not count, as hold_at_gate leaves the counter alone.
    static void wait_completed(int n)
    {
        ASSERT_TRUE(kro_test::wait_for(std::to_string(n) + " requests completed", [&] { return g_completed.load() >= n; }));
        ASSERT_EQ(g_completed.load(), n);
    }
};

TEST_F(AsyncfileTest, RequestsArePerformedInTheOrderQueuedEachAtItsPosition)
{
    t_asyncfile *f = open_data();
    EXPECT_EQ(f->value, 42);
    char a[4] = {}, b[4] = {};
    // The later position is asked for first, so a service that sorted its requests by position
    // would give a different log.
    t_asyncfile_params first = read_params(f, 4, a, 3, record);
    t_asyncfile_params second = read_params(f, 0, b, 3, record);
    ASSERT_EQ(asyncfile_read(&first), 0);
    ASSERT_EQ(asyncfile_read(&second), 0);
    wait_completed(2);
    EXPECT_EQ(g_log, (std::vector<std::string>{"4:456", "0:012"}));
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(first.countdone, 3);
    EXPECT_EQ(asyncfile_close(f), 0);
}

TEST_F(AsyncfileTest, AWaitingReadReturnsAfterItsCompletionWithTheCountsSet)
{
    t_asyncfile *f = open_data(3);
    char buffer[16] = {};
    // Ten bytes are asked for at position 7 of a ten-byte file, so only 3 are left to read and
    // count itself drops from 10 to 3.
    t_asyncfile_params p = read_params(f, 7, buffer, 10, record, ASYNCFILE_FLAG_WAIT);
    ASSERT_EQ(asyncfile_read(&p), 0);
    EXPECT_EQ(g_completed.load(), 1);  // no waiting needed: it has completed
    EXPECT_EQ(p.count, 3);             // the end of the file came first
    EXPECT_EQ(p.countdone, 3);
    EXPECT_EQ(std::string(buffer), "789");
    t_filepos length = 0;
    EXPECT_EQ(asyncfile_seteof(f, 5), 0);
    EXPECT_EQ(asyncfile_geteof(f, &length), 0);
    EXPECT_EQ(length, 5);
    asyncfile_close(f);
    EXPECT_EQ(read("data.txt"), "01234");
}

TEST_F(AsyncfileTest, TheRingHoldsTheRequestBeingPerformedAnd4095More)
{
    Gate gate;
    g_gate = &gate;
    t_asyncfile *f = open_data();
    char buffer[4];
    t_asyncfile_params blocker = read_params(f, 0, buffer, 1, hold_at_gate);
    ASSERT_EQ(asyncfile_read(&blocker), 0);
    // Until the worker is known to stand in the completion, it could still take requests out while
    // the loop below fills the ring.
    gate.wait_reached();
    // Built at its full size at once, because the service holds the address of each record while
    // it is queued. The records can share one buffer, as its contents are not checked.
    std::vector<t_asyncfile_params> queued(4095, read_params(f, 0, buffer, 1, count_one));
    for (t_asyncfile_params &p : queued)
        ASSERT_EQ(asyncfile_read(&p), 0);
    // The blocker keeps its place while its completion runs: 1 + 4095 fills all 4096 places, and
    // this request finds none.
    t_asyncfile_params refused = read_params(f, 0, buffer, 1, count_one);
    EXPECT_EQ(asyncfile_read(&refused), -1);
    gate.release();
    // The blocker is not counted, so 4095 is the whole queue. With the places free again the same
    // refused record is accepted and makes 4096.
    wait_completed(4095);
    EXPECT_EQ(asyncfile_read(&refused), 0);
    wait_completed(4096);
    asyncfile_close(f);
    g_gate = nullptr;
}

TEST_F(AsyncfileTest, AtQuitWhatIsQueuedRunsThenTheStopAndLaterRequestsAreRefused)
{
    Gate gate;
    g_gate = &gate;
    t_asyncfile *f = open_data();
    t_asyncfile *still_open = open_data();
    char buffers[3][4] = {};
    t_asyncfile_params blocker = read_params(f, 0, buffers[0], 1, hold_at_gate);
    std::vector<t_asyncfile_params> queued = {read_params(f, 1, buffers[1], 1, record),
                                              read_params(f, 2, buffers[2], 1, record)};
    ASSERT_EQ(asyncfile_read(&blocker), 0);
    gate.wait_reached();
    for (t_asyncfile_params &p : queued)
        ASSERT_EQ(asyncfile_read(&p), 0);
    // The stop waits for the queued requests, and these wait behind the gate. Called on this
    // thread it would never get to the release below.
    std::thread quit(asyncfile_terminate);
    gate.release();
    quit.join();
    EXPECT_EQ(g_log, (std::vector<std::string>{"1:1", "2:2"}));  // done before the stop returned
    t_asyncfile_params late = read_params(f, 0, buffers[0], 1, record);
    EXPECT_EQ(asyncfile_read(&late), -1);
    EXPECT_EQ(asyncfile_seteof(f, 0), -1);
    asyncfile_close(f);           // refused by the service: closed here
    asyncfile_close(still_open);
    // Had the refused seteof(f, 0) been carried out, the file would now be empty.
    EXPECT_EQ(read("data.txt"), "0123456789");
    g_gate = nullptr;
}

TEST_F(AsyncfileTest, AFailedOpenStillHandsOutTheRecordAndRequestsOnItFail)
{
    t_asyncfile *f = nullptr;
    EXPECT_NE(asyncfile_create("missing.txt", path_, 1, kText, &f, 0), 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->file, nullptr);
    char buffer[4];
    t_asyncfile_params p = read_params(f, 0, buffer, 1, count_one, ASYNCFILE_FLAG_WAIT);
    // Queueing succeeds even though there is no open file. The failure shows only in the record's
    // result, and the completion function still runs.
    ASSERT_EQ(asyncfile_read(&p), 0);
    EXPECT_EQ(p.result, -1);
    EXPECT_EQ(g_completed.load(), 1);
    EXPECT_EQ(asyncfile_close(f), 0);

    t_asyncfile *created = nullptr;
    ASSERT_EQ(asyncfile_create("new.txt", path_, 2, kText, &created, 0), 0);
    char text[] = "abc";
    // Writing 3 bytes at position 2 of an empty file leaves a gap of two zero bytes, five bytes in
    // all. With the wait flag no completion function is needed.
    t_asyncfile_params w = read_params(created, 2, text, 3, nullptr, ASYNCFILE_FLAG_WAIT);
    ASSERT_EQ(asyncfile_write(&w), 0);
    asyncfile_close(created);
    EXPECT_EQ(read("new.txt"), std::string("\0\0abc", 5));
}

TEST_F(AsyncfileTest, WithoutAWorkerRequestsArePerformedOnTheCallersThread)
{
    asyncfile_testing_failthread(true);
    t_asyncfile *f = open_data();
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"asyncfile thread could not be created: 11"});
    // Static, so that the lambda can set it without a capture; a lambda that captures does not
    // convert to a plain function pointer.
    static std::thread::id seen;
    char buffer[4] = {};
    t_asyncfile_params p = read_params(f, 5, buffer, 2, [](t_asyncfile_params *) { seen = std::this_thread::get_id(); });
    // No wait flag and no wait_completed: the completion must already have run when the call
    // returns.
    ASSERT_EQ(asyncfile_read(&p), 0);
    EXPECT_EQ(seen, std::this_thread::get_id());
    EXPECT_EQ(std::string(buffer), "56");
    asyncfile_close(f);
}

#ifndef _WIN32
TEST_F(AsyncfileTest, AProgramThatEndsWithTheWorkerWaitingExits)
{
    // The child starts the service and ends without stopping it: its exit
    // must not wait on the worker's condition for ever.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        asyncfile_init();
        // std::exit runs the exit handlers and static destructors, the stage at which a program
        // could hang on its worker; _exit would skip them.
        std::exit(7);
    }
    int status = 0;
    pid_t done = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so a hanging child ends in a
    // timeout here and does not block the whole test run.
    EXPECT_TRUE(kro_test::wait_for("the child's exit", [&] { return (done = waitpid(child, &status, WNOHANG)) != 0; }));
    // Still 0 after the timeout: the child is killed and then reaped, so that no process outlives
    // the test.
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    ASSERT_EQ(done, child) << "the program did not exit";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
}
#endif

TEST_F(AsyncfileTest, ParamsComeZeroedAndCallbacksAreTheFunctionsThemselves)
{
    t_asyncfile_params *p = asyncfile_params_new();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->file, nullptr);
    EXPECT_EQ(p->kind, 0);
    EXPECT_EQ(p->callback, nullptr);
    // Values other than zero, so that the reset below has something to clear.
    p->kind = 77;
    p->position = 5;
    asyncfile_params_default(p);
    EXPECT_EQ(p->kind, 0);
    EXPECT_EQ(p->position, 0);
    EXPECT_EQ(asyncfile_callback_new(count_one), &count_one);
    asyncfile_callback_free(count_one);
    asyncfile_params_free(p);
    EXPECT_EQ(asyncfile_read(nullptr), -1);
}

}  // namespace
