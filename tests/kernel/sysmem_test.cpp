// sysmem_test.cpp - memory blocks, small-block heaps, handles and the lock-out flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/kroglobals.h"
#include "kernel/memheap.h"
#include "kernel/memheap_testing.h"
#include "kro/sysmem.h"
#include "kernel/sysmem_internal.h"

namespace sysmem_test {
namespace {

namespace {

// The header is the 16 bytes in front of the block, read as four 32-bit words: size, kind,
// validity mark and a zero. The block pointer must come from a function that puts this header
// there.
const uint32_t *header_words(const void *block)
{
    return static_cast<const uint32_t *>(block) - 4;
}

// Expected lines go through the same %p conversion as the code under test, so the tests do not
// depend on how a platform prints pointers. Text beyond 127 characters is cut off.
std::string format_ptr(const char *fmt, const void *p)
{
    char line[128];
    std::snprintf(line, sizeof(line), fmt, p);
    return line;
}

// What a call wrote to standard output.
template <typename F>
std::string stdout_of(F call)
{
    // Google Test allows one capture of standard output at a time, so calls of this helper must
    // not nest. Capturing works on the whole process, so it also sees what a Worker's thread
    // prints.
    testing::internal::CaptureStdout();
    call();
    return testing::internal::GetCapturedStdout();
}

// Taking the lines empties the queue, so a second call in the same test gives only what was posted
// since the first.
std::vector<std::string> take_console_texts()
{
    std::vector<std::string> texts;
    for (const t_console_line &line : consolequeue_takelines())
        texts.push_back(line.text);
    return texts;
}

// The length is passed explicitly so that NUL bytes inside or at the end of the handle stay in the
// string and can be compared. For a size of 0 the handle is not dereferenced, and the result is an
// empty string.
std::string handle_bytes(t_handle h)
{
    kro_int size = sysmem_handlesize(h);
    return size > 0 ? std::string(*h, size_t(size)) : std::string();
}

// A thread that runs the calls it is given, one at a time, each to its end,
// until it is ended; so a test decides when the thread is alive and when it
// has gone.
class Worker {
public:
    Worker() : m_thread([this] { serve(); }) {}
    ~Worker() { end(); }

    // Hands the call to serve() and blocks until serve() has emptied m_call again, so whatever the
    // call wrote is visible to the caller afterwards. It must not be used after end(), since no
    // thread would be left to empty m_call, nor from inside a call, because serve() holds m_lock
    // while the call runs.
    void run(std::function<void()> call)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_call = std::move(call);
        m_changed.notify_all();
        // Waiting releases m_lock, which is what lets serve() pick up the call. The condition
        // guards against spurious wakeups and against the notification sent one line earlier.
        m_changed.wait(lock, [this] { return !m_call; });
    }

    void end()
    {
        // After a first end() the thread is no longer joinable, so the destructor can call this
        // again without harm when a test has already ended the worker.
        if (!m_thread.joinable())
            return;
        {
            // The lock is confined to this block because serve() needs m_lock to wake up and
            // return; joining while still holding it would deadlock.
            std::lock_guard<std::mutex> lock(m_lock);
            m_ending = true;
            m_changed.notify_all();
        }
        // When the join returns, the thread's thread-local objects have been destroyed too, so a
        // test can rely on the thread being entirely gone.
        m_thread.join();
    }

private:
    void serve()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_changed.wait(lock, [this] { return m_ending || m_call; });
            // A waiting call goes before the request to end: the thread leaves only when there is
            // nothing left to run.
            if (!m_call)
                return;
            // The call runs with m_lock held. run() therefore cannot wake up and see a
            // half-finished call, and emptying m_call afterwards is the signal that it is done.
            m_call();
            m_call = nullptr;
            m_changed.notify_all();
        }
    }

    std::mutex m_lock;                   // guards m_call and m_ending
    std::condition_variable m_changed;   // a call came or ended, or the end was asked for
    std::function<void()> m_call;        // the call to run, empty once it has run
    bool m_ending = false;               // end() was called
    std::thread m_thread;                // last, so that the rest exists when it starts
};

class SysmemTest : public ::testing::Test {
protected:
    // Console lines left by earlier tests are dropped, so that each test compares only its own.
    void SetUp() override { consolequeue_takelines(); }
    // Switches forced allocation failures off even when a test stopped early at an ASSERT;
    // otherwise the failures still pending would hit the next test.
    void TearDown() override { memoryheap_testing_failallocs(0); }
};

//==============================================================================
// Pointer blocks and small blocks.

TEST_F(SysmemTest, BlocksCarryTheirSizeKindAndValidityInAlignedHeaders)
{
    // The sizes sit on both sides of the boundary between the kinds. With the 16-byte header 16352
    // takes 16368 bytes, while 16353 takes 16369, which rounds up to 16384 and is served as a
    // large block.
    struct Case {
        kro_int size;
        uint32_t kind;
    } cases[] = {
        {1, SYSMEM_KIND_SMALL},     {100, SYSMEM_KIND_SMALL},  {16352, SYSMEM_KIND_SMALL},
        {16353, SYSMEM_KIND_LARGE}, {40000, SYSMEM_KIND_LARGE}, {SYSMEM_SMALL_LIMIT, SYSMEM_KIND_LARGE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        void *block = sysmem_newptr(c.size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(uintptr_t(block) % 16, 0u);
        const uint32_t *h = header_words(block);
        EXPECT_EQ(h[0], uint32_t(c.size));
        EXPECT_EQ(h[1], c.kind);
        EXPECT_EQ(h[2], SYSMEM_VALID);
        EXPECT_EQ(h[3], 0u);
        EXPECT_EQ(sysmem_ptrsize(block), c.size);
        std::memset(block, 0xA5, size_t(c.size));
        sysmem_freeptr(block);
    }
}

TEST_F(SysmemTest, ZeroSizesGiveNullAndNullIsFreedQuietly)
{
    EXPECT_EQ(sysmem_newptr(0), nullptr);
    EXPECT_EQ(sysmem_newptrclear(0), nullptr);
    EXPECT_EQ(getbytes(0), nullptr);
    EXPECT_EQ(getbytes16(0), nullptr);
    EXPECT_EQ(sysmem_ptrsize(nullptr), 0);
    EXPECT_EQ(stdout_of([] {
                  sysmem_freeptr(nullptr);
                  freebytes(nullptr, 10);
                  freebytes16(nullptr, 10);
              }),
              "");
}

TEST_F(SysmemTest, NegativeSizesPostTheErrorAndGiveNull)
{
    EXPECT_EQ(getbytes(-1), nullptr);
    EXPECT_EQ(sysmem_newptr(-5), nullptr);
    // Both calls end in the same message, which names getbytes even when the request came through
    // sysmem_newptr.
    std::vector<std::string> expected(2, "getbytes: trying to alloc negative number of bytes");
    EXPECT_EQ(take_console_texts(), expected);
}

TEST_F(SysmemTest, ALargeGetbytesBlockIsASystemBlockThatSysmemFreeptrFrees)
{
    // 20000 bytes are beyond the small-block boundary, so getbytes delivers a large block here,
    // and the free function of the other family has to accept it.
    char *block = getbytes(20000);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(header_words(block)[0], 20000u);
    EXPECT_EQ(header_words(block)[1], SYSMEM_KIND_LARGE);
    EXPECT_EQ(stdout_of([&] { sysmem_freeptr(block); }), "");
    EXPECT_EQ(sysmem_ptrsize(block), 0);  // no longer a live block
}

TEST_F(SysmemTest, SmallBlocksOfTheSameRoundedSizeReuseEachOther)
{
    // 10 and 12 bytes both take 32 with the header.
    char *first = getbytes(10);
    // Nothing else of this size is allocated between the free and the next request, so the block
    // freed last is the first one handed out again.
    freebytes(first, 10);
    char *second = getbytes(12);
    EXPECT_EQ(second, first);
    freebytes(second, 12);
    EXPECT_EQ(getbytes(10), first);
    // A size of 0 is accepted in place of the real one, so a caller that no longer knows the size
    // can still free the block.
    freebytes(first, 0);
}

TEST_F(SysmemTest, FreeingABadPointerWritesOneLineToStandardOutputAndFreesNothing)
{
    // Aligned and zero-filled, so foreign + 16 has the alignment of a real block with 16 readable
    // bytes in front of it, while foreign + 3 is misaligned. Both must be refused.
    alignas(16) static char foreign[64];
    struct Case {
        const char *what;
        void *(*make)();               // a live block
        void (*release)(void *);       // the free function under test
        const char *line;              // its line for the second call
    } cases[] = {
        {"small block, freebytes", [] { return static_cast<void *>(getbytes(10)); },
         [](void *p) { freebytes(p, 10); }, "freebytes: trying to free bad ptr %p\n"},
        {"small block, sysmem_freeptr", [] { return sysmem_newptr(100); }, sysmem_freeptr,
         "sysmem_freeptr: trying to free bad ptr %p\n"},
        {"large block, sysmem_freeptr", [] { return sysmem_newptr(40000); }, sysmem_freeptr,
         "sysmem_freeptr: trying to free bad ptr %p\n"},
        {"large block, freebytes", [] { return static_cast<void *>(getbytes(20000)); },
         [](void *p) { freebytes(p, 0); }, "freebytes: trying to free bad ptr %p\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        void *block = c.make();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(stdout_of([&] { c.release(block); }), "");
        // The second release of the same pointer must print its line, and no allocation may come
        // between the two, or the address could belong to a live block again.
        EXPECT_EQ(stdout_of([&] { c.release(block); }), format_ptr(c.line, block));
    }
    // Never allocated here: neither freed nor read through.
    for (void *p : {static_cast<void *>(foreign + 16), static_cast<void *>(foreign + 3)}) {
        EXPECT_EQ(stdout_of([&] { sysmem_freeptr(p); }), format_ptr("sysmem_freeptr: trying to free bad ptr %p\n", p));
        EXPECT_EQ(stdout_of([&] { freebytes(p, 8); }), format_ptr("freebytes: trying to free bad ptr %p\n", p));
    }
    // Bad pointers are reported on standard output only; the console queue stays empty.
    EXPECT_TRUE(take_console_texts().empty());
}

TEST_F(SysmemTest, ADoubleFreeLeavesTheFreeListsIntact)
{
    char *block = getbytes(40);
    freebytes(block, 40);
    // The text is thrown away here, since another test checks it. What matters is the state of the
    // free lists after the refused call.
    stdout_of([&] { freebytes(block, 40); });
    // Had the block been listed twice, both would get it.
    char *a = getbytes(40);
    char *b = getbytes(40);
    EXPECT_NE(a, b);
    EXPECT_EQ(stdout_of([&] {
                  freebytes(a, 40);
                  freebytes(b, 40);
              }),
              "");
}

TEST_F(SysmemTest, NewptrclearZeroesTheWholeRecordedSize)
{
    // Two small sizes and a large one. Each block is first filled with 0xFF and freed, so that a
    // reused block comes back dirty and any byte left uncleared shows up in the comparison.
    for (kro_int size : {24, 5000, 40000}) {
        char *dirty = static_cast<char *>(sysmem_newptr(size));
        std::memset(dirty, 0xFF, size_t(size));
        sysmem_freeptr(dirty);
        char *block = static_cast<char *>(sysmem_newptrclear(size));
        EXPECT_EQ(std::string(block, size_t(size)), std::string(size_t(size), '\0')) << size;
        sysmem_freeptr(block);
    }
}

TEST_F(SysmemTest, ResizeptrKeepsTheCommonBytes)
{
    struct Case {
        // The pairs shrink and grow within small blocks, then cross from small to large and back,
        // where the contents have to move to a block of another kind.
        kro_int from, to;
    } cases[] = {{100, 40}, {40, 100}, {100, 40000}, {40000, 100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        char *block = static_cast<char *>(sysmem_newptr(c.from));
        // Successive multiples of 7 give 256 different byte values before the pattern repeats, so
        // bytes copied from a slightly wrong offset are noticed.
        for (kro_int i = 0; i < c.from; i++)
            block[i] = char(i * 7);
        char *resized = static_cast<char *>(sysmem_resizeptrclear(block, c.to));
        ASSERT_NE(resized, nullptr);
        EXPECT_EQ(sysmem_ptrsize(resized), c.to);
        kro_int common = std::min(c.from, c.to);
        for (kro_int i = 0; i < common; i++)
            ASSERT_EQ(resized[i], char(i * 7)) << i;
        // Only the clearing variant is checked for this: going from 40 to 100, bytes 40 to 99 must
        // be zero.
        for (kro_int i = common; i < c.to; i++)
            ASSERT_EQ(resized[i], 0) << i;
        sysmem_freeptr(resized);
    }
}

TEST_F(SysmemTest, ResizeptrThatCannotAllocateKeepsTheOldBlock)
{
    char *block = static_cast<char *>(sysmem_newptr(100));
    std::memset(block, 'x', 100);
    // One allocation is made to fail. 40000 bytes do not fit the old block, so the resize needs a
    // new one and runs into that failure. A null result leaves the caller owning the old block,
    // unchanged and still to be freed.
    memoryheap_testing_failallocs(1);
    EXPECT_EQ(sysmem_resizeptr(block, 40000), nullptr);
    EXPECT_EQ(sysmem_ptrsize(block), 100);
    EXPECT_EQ(std::string(block, 100), std::string(100, 'x'));
    EXPECT_EQ(stdout_of([&] { sysmem_freeptr(block); }), "");
}

TEST_F(SysmemTest, ResizeptrOfNullAllocatesAndToZeroFrees)
{
    void *block = sysmem_resizeptr(nullptr, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(sysmem_ptrsize(block), 64);
    // Resizing to 0 frees the block and returns null, so here null does not mean that the old
    // pointer is still usable.
    EXPECT_EQ(sysmem_resizeptr(block, 0), nullptr);
    EXPECT_EQ(sysmem_ptrsize(block), 0);
}

TEST_F(SysmemTest, CopyptrHandlesOverlapAndIgnoresCountsBelowOne)
{
    char text[] = "abcdef";
    // The source comes first, then the destination. Copying "abcd" two places up gives "ababcd"; a
    // plain forward byte loop would overwrite its own source and give "ababab".
    sysmem_copyptr(text, text + 2, 4);
    EXPECT_STREQ(text, "ababcd");
    BlockMoveData(text + 2, text, 4);
    EXPECT_STREQ(text, "abcdcd");
    sysmem_copyptr(text, text + 1, 0);
    // A negative count has to be caught before it becomes an unsigned length, where -3 would turn
    // into a huge number of bytes.
    sysmem_copyptr(text, text + 1, -3);
    EXPECT_STREQ(text, "abcdcd");
}

TEST_F(SysmemTest, SixteenByteHeapBlocksAreAlignedAndReusedBySize)
{
    char *a = getbytes16(20);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(uintptr_t(a) % 16, 0u);
    freebytes16(a, 20);
    // Freed as 20 bytes, the block is kept among those of 32, where a request for 32 finds it.
    EXPECT_EQ(getbytes16(32), a);  // 20 rounds to 32 too
    freebytes16(a, 32);
    char *big = getbytes16(9000);  // beyond the 16-byte heap: a block with a header
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(sysmem_ptrsize(big), 9000);
    EXPECT_EQ(stdout_of([&] { freebytes16(big, 9000); }), "");
}

TEST_F(SysmemTest, BlocksStayDistinctUnderConcurrentUse)
{
    auto worker = [](int id) {
        std::vector<char *> blocks;
        for (int round = 0; round < 2000; round++) {
            // Sizes run from 16 to 255, which fits int16_t. For id 1 in round 0 the size is 16 +
            // 11 = 27. The multipliers make the threads go through the sizes in different orders.
            int16_t size = int16_t(16 + (round * 37 + id * 11) % 240);
            char *b = getbytes(size);
            std::memset(b, id, size_t(size));
            blocks.push_back(b);
            // Each thread keeps about 20 blocks alive and checks the oldest before freeing it, so
            // a block handed to two owners has had time to be overwritten with another id.
            if (blocks.size() > 20) {
                char *old = blocks.front();
                blocks.erase(blocks.begin());
                int16_t oldsize = int16_t(sysmem_ptrsize(old));
                for (int16_t i = 0; i < oldsize; i++)
                    ASSERT_EQ(old[i], char(id));
                freebytes(old, oldsize);
            }
        }
        for (char *b : blocks)
            freebytes(b, 0);
    };
    std::vector<std::thread> threads;
    for (int id = 1; id <= 4; id++)
        threads.emplace_back(worker, id);
    for (std::thread &t : threads)
        t.join();
}

//==============================================================================
// Thread caches.

TEST_F(SysmemTest, ASecondFreeIsReportedWhereverTheFirstPutTheBlock)
{
    // The three places a freed block can be in: this thread's cache, the cache of a thread still
    // running, and the heap, after the thread that freed it has ended.
    enum FirstFree { kHere, kOnALiveThread, kOnAThreadThatEnded };
    for (FirstFree first : {kHere, kOnALiveThread, kOnAThreadThatEnded}) {
        SCOPED_TRACE(first);
        char *block = getbytes(72);
        ASSERT_NE(block, nullptr);
        Worker worker;
        if (first == kHere)
            freebytes(block, 72);
        else
            worker.run([&] { EXPECT_EQ(stdout_of([&] { freebytes(block, 72); }), ""); });
        if (first == kOnAThreadThatEnded)
            worker.end();
        EXPECT_EQ(stdout_of([&] { freebytes(block, 72); }),
                  format_ptr("freebytes: trying to free bad ptr %p\n", block));
        EXPECT_EQ(stdout_of([&] { sysmem_freeptr(block); }),
                  format_ptr("sysmem_freeptr: trying to free bad ptr %p\n", block));
        // Had the block been listed twice, two allocations would both get it.
        auto distinct_pair = [] {
            char *a = getbytes(72);
            char *b = getbytes(72);
            EXPECT_NE(a, b);
            freebytes(a, 72);
            freebytes(b, 72);
        };
        // The pair is taken on this thread and, while the worker is alive, on the worker too,
        // because a block listed twice would show up only to the thread that holds the list.
        distinct_pair();
        if (first == kOnALiveThread)
            worker.run(distinct_pair);
    }
}

TEST_F(SysmemTest, ABlockFreedOnAnotherThreadIsReusedThere)
{
    char *block = getbytes(200);
    std::memset(block, 'x', 200);
    Worker worker;
    worker.run([&] {
        freebytes(block, 200);
        char *again = getbytes(195);  // the same rounded size, 224
        EXPECT_EQ(again, block);
        // The header records the 195 bytes asked for this time, neither the earlier 200 nor the
        // 208 that the rounded block has room for.
        EXPECT_EQ(sysmem_ptrsize(again), 195);
        freebytes(again, 195);
    });
}

TEST_F(SysmemTest, AThreadThatEndsGivesItsCachedBlocksAndCountsToTheHeap)
{
    t_memoryheap *heap = s_util_heap_kro_mem.load();
    utils_resetcount();
    std::vector<char *> blocks(10);
    int64_t total_before_end = 0;
    {
        // The inner scope matters: leaving it destroys the Worker, which joins its thread, and
        // that makes the thread's cache go back to the heap before the checks below.
        Worker worker;
        worker.run([&] {
            for (char *&b : blocks)
                b = getbytes(32);  // 48 bytes with the header
            for (char *b : blocks)
                freebytes(b, 32);
            // Measured on the worker after all ten blocks are freed but while they are still in
            // its cache, so the later comparison shows that handing them over neither loses blocks
            // nor counts them twice.
            total_before_end = memoryheap_total(heap);
        });
    }
    // Its cached blocks are still free blocks of the heap, and its traffic
    // still counts.
    EXPECT_EQ(memoryheap_total(heap), total_before_end);
    utils_report();
    // Ten blocks of 32 + 16 = 48 bytes make 480 in each direction. The counts were reset before
    // the worker started, so earlier traffic does not enter.
    std::vector<std::string> expected = {"s_util_heap_kro_mem: gb 480, fb 480", "s_util_heap_kro_16mem: gb 0, fb 0"};
    EXPECT_EQ(take_console_texts(), expected);
    // They went to the head of the heap's list of that size: the next blocks
    // taken from the heap itself are those (with the rest of its cache list).
    std::vector<void *> taken;
    // More than ten are taken because the worker's cache may have held further blocks of this size
    // from its refill. The request is for 48 bytes since the heap itself deals in whole blocks,
    // header included.
    for (int i = 0; i < 32; i++)
        taken.push_back(memoryheap_getbytes(heap, 48));
    for (char *b : blocks)
        EXPECT_NE(std::find(taken.begin(), taken.end(), b - 16), taken.end());
    for (void *b : taken)
        memoryheap_freebytes(heap, b, 48);
}

TEST_F(SysmemTest, BlocksCarvedForAFreshThreadCacheAreDistinctAndHoldTheirContents)
{
    // A new thread's cache is refilled batch by batch, from fresh memory of
    // the heap when its list of that size is empty.
    Worker worker;
    worker.run([&] {
        std::vector<char *> blocks;
        for (int i = 0; i < 100; i++) {
            char *b = getbytes(250);  // 272 bytes with the header
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
            std::memset(b, i, 250);
            blocks.push_back(b);
        }
        std::vector<char *> sorted = blocks;
        std::sort(sorted.begin(), sorted.end());
        // Once sorted by address, neighbours at least 272 bytes apart (250 + 16 = 266, rounded up)
        // cannot overlap, headers included.
        for (size_t i = 1; i < sorted.size(); i++)
            EXPECT_GE(sorted[i] - sorted[i - 1], 272);
        // Contents are checked only after all 100 blocks have been written, so a later block that
        // overlapped an earlier one would have spoiled its mark.
        for (int i = 0; i < 100; i++) {
            EXPECT_EQ(blocks[i][0], char(i));
            EXPECT_EQ(blocks[i][249], char(i));
            EXPECT_EQ(sysmem_ptrsize(blocks[i]), 250);
            freebytes(blocks[i], 250);
        }
    });
}

TEST_F(SysmemTest, BlocksInTheThreadCacheCountAsFreeAndArePoisoned)
{
    t_memoryheap *heap = s_util_heap_kro_mem.load();
    // This first round trip fills the cache. Without it, the measured request could trigger a
    // refill and change the total by more than its own block.
    freebytes(getbytes(100), 100);  // the cache now holds blocks of this size
    int64_t before = memoryheap_total(heap);
    char *block = getbytes(100);
    // 100 bytes and the header make 116, rounded to 128. One block leaves the free total here and
    // returns to it below, though it only moves in and out of the thread's cache.
    EXPECT_EQ(memoryheap_total(heap), before - 128);
    freebytes(block, 100);
    EXPECT_EQ(memoryheap_total(heap), before);
#if defined(KRO_ASAN)
    EXPECT_TRUE(__asan_address_is_poisoned(block));
    EXPECT_TRUE(__asan_address_is_poisoned(block + 99));
#endif
}

TEST_F(SysmemTest, BlocksPassedBetweenThreadsStayIntactAndCounted)
{
    // Each thread fills a load of blocks with its mark and passes the load to
    // the next thread, which checks and frees it: the caches fill up and go
    // back to the heap on the freeing side, and refill on the other.
    constexpr int kThreads = 3, kLoads = 4, kBlocks = 2000;
    std::mutex lock;
    std::vector<std::vector<char *>> inboxes(kThreads);
    // A failed ASSERT returns only from this lambda. The block then stays unfreed, so the
    // comparison of the totals at the end fails as well.
    auto check_and_free = [](char *b, char mark) {
        int16_t size = int16_t(sysmem_ptrsize(b));
        ASSERT_GT(size, 0);
        for (int16_t i = 0; i < size; i++)
            ASSERT_EQ(b[i], mark);
        freebytes(b, size);
    };
    auto worker = [&](int id) {
        for (int load = 0; load < kLoads; load++) {
            std::vector<char *> made;
            for (int n = 0; n < kBlocks; n++) {
                int16_t size = int16_t(1 + (n * 53 + id * 17 + load) % 256);
                char *b = getbytes(size);
                ASSERT_NE(b, nullptr);
                std::memset(b, 'a' + id, size_t(size));
                made.push_back(b);
            }
            std::vector<char *> received;
            {
                // The lock covers only the exchange of pointers. It also orders the threads: what
                // the sender wrote into the blocks before this point is visible to the receiver
                // once it has taken the lock.
                std::lock_guard<std::mutex> hold(lock);
                std::vector<char *> &next = inboxes[(id + 1) % kThreads];
                next.insert(next.end(), made.begin(), made.end());
                received.swap(inboxes[id]);
            }
            // The load came from the previous thread in the ring, so thread 0 expects the mark of
            // (0 + 3 - 1) % 3 = 2, which is 'c'.
            for (char *b : received)
                check_and_free(b, char('a' + (id + kThreads - 1) % kThreads));
        }
    };
    utils_resetcount();
    std::vector<std::thread> threads;
    for (int id = 0; id < kThreads; id++)
        threads.emplace_back(worker, id);
    for (std::thread &t : threads)
        t.join();
    // A load passed on after its receiver's last exchange is still in the inbox, and has to be
    // freed here for the totals to match.
    for (int id = 0; id < kThreads; id++) {
        for (char *b : inboxes[id])
            check_and_free(b, char('a' + (id + kThreads - 1) % kThreads));
    }
    // Every byte handed out came back, whichever thread freed it.
    utils_report();
    std::vector<std::string> report = take_console_texts();
    ASSERT_EQ(report.size(), 2u);
    // The starting values differ, so a report line that does not parse makes the test fail instead
    // of comparing equal.
    long long handedout = -1, givenback = -2;
    std::sscanf(report[0].c_str(), "s_util_heap_kro_mem: gb %lld, fb %lld", &handedout, &givenback);
    // Even a 1-byte request takes 32 bytes with its header. 3 * 4 * 2000 = 24000 blocks therefore
    // take at least 768000 bytes, and more because many are larger.
    EXPECT_GT(handedout, int64_t(kThreads) * kLoads * kBlocks * 32);
    EXPECT_EQ(handedout, givenback);
}

//==============================================================================
// Heaps.

TEST_F(SysmemTest, AHeapRefusesBadParameters)
{
    // Every row breaks a single rule where it can: granularity 8 does match shift 3, for example,
    // so only the minimum of 16 refuses the first one.
    struct Case {
        kro_int blocksize, granularity, nlists, shift;
    } cases[] = {
        {4096, 8, 16, 3},      // granularity below 16
        {4096, 16, 16, 5},     // granularity is not 1 << shift
        {5000, 16, 16, 4},     // block size not a multiple of 4096
        {4096, 16, 0, 4},      // no lists
        {4096, 16, 256, 4},    // largest block would not fit
    };
    for (const Case &c : cases)
        EXPECT_EQ(memoryheap_new(c.blocksize, c.granularity, c.nlists, c.shift), nullptr) << c.blocksize;
}

TEST_F(SysmemTest, AHeapCountsItsFreeListsAndMovesOnToItsSpareBlock)
{
    // 16 lists in steps of 16 bytes put the limit at 256. Unlike getbytes, the heap's own calls
    // add no header: 100 rounds to 112, and a request for 112 gets the same block.
    t_memoryheap *heap = memoryheap_new(4096, 16, 16, 4);  // sizes below 256
    ASSERT_NE(heap, nullptr);
    void *a = memoryheap_getbytes(heap, 100);  // 112 bytes
    EXPECT_EQ(memoryheap_owner(a), heap);
    memoryheap_freebytes(heap, a, 100);
    EXPECT_EQ(memoryheap_total(heap), 112);
    EXPECT_EQ(memoryheap_getbytes(heap, 112), a);
    EXPECT_EQ(memoryheap_total(heap), 0);
    // 4080 usable bytes per large block: the 17th block of 240 needs the next one,
    // and the 240 bytes left over go on their free list.
    std::set<void *> blocks;
    for (int i = 0; i < 17; i++)
        blocks.insert(memoryheap_getbytes(heap, 240));
    EXPECT_EQ(blocks.size(), 17u);
    EXPECT_EQ(blocks.count(nullptr), 0u);
    // After the 112 bytes of the first block 3968 are left. Sixteen blocks of 240 take 3840 of
    // them, and the remaining 128 are what the free lists now hold.
    EXPECT_EQ(memoryheap_total(heap), 4080 - 112 - 16 * 240);
    // A request beyond the limit is passed on and comes back as a block with a header.
    // memoryheap_freebytes must still accept it, although the heap is not its owner.
    void *system = memoryheap_getbytes(heap, 300);  // at the size limit: a system block
    EXPECT_NE(memoryheap_owner(system), heap);
    EXPECT_EQ(sysmem_ptrsize(system), 300);
    memoryheap_freebytes(heap, system, 300);
    memoryheap_dispose(heap);
    // Disposing takes the blocks still handed out along with it, and their addresses no longer
    // lead to an owner.
    EXPECT_EQ(memoryheap_owner(a), nullptr);
}

TEST_F(SysmemTest, AHeapOfLargeBlocksGrowsByTensOfMegabytesAndGivesThemBackWhenDisposed)
{
    // 256 KB large blocks, as the main heap's: 80 of them (20 MB) are more
    // than one arena holds, so the heap moves on to further arenas.
    t_memoryheap *heap = memoryheap_new(262144, 16, 1024, 4);
    ASSERT_NE(heap, nullptr);
    std::vector<char *> blocks;
    // Sixteen blocks take 256000 of the 262144 bytes, too little room for a seventeenth, so each
    // group of 16 needs another large block.
    for (int i = 0; i < 80 * 16; i++) {  // 16 blocks of 16,000 bytes fill a large block
        auto *b = static_cast<char *>(memoryheap_getbytes(heap, 16000));
        ASSERT_NE(b, nullptr) << i;
        std::memset(b, i & 0xFF, 16000);
        blocks.push_back(b);
    }
    for (size_t i = 0; i < blocks.size(); i++) {
        EXPECT_EQ(memoryheap_owner(blocks[i]), heap) << i;
        EXPECT_EQ(uint8_t(blocks[i][15999]), uint8_t(i & 0xFF)) << i;
    }
    // Marks repeat every 256 blocks, so the contents alone would not reveal an address handed out
    // twice; the set does.
    std::set<char *> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), blocks.size());
    memoryheap_dispose(heap);
    EXPECT_EQ(memoryheap_owner(blocks.front()), nullptr);
    EXPECT_EQ(memoryheap_owner(blocks.back()), nullptr);
}

TEST_F(SysmemTest, AHeapThatCannotGetAnotherLargeBlockSetsTheLowMemoryFlagAndGivesNull)
{
    t_memoryheap *heap = memoryheap_new(4096, 16, 16, 4);
    ASSERT_NE(heap, nullptr);
    // The flag is global to the process, so its old value is kept and put back at the end.
    int16_t wasislow = g_kro_memislow.exchange(0);
    memoryheap_testing_failallocs(1000);
    int served = 0;
    // The cap of 100 ends the loop even if the heap never runs dry. 17 blocks of 240 use up the
    // 4080 bytes exactly, and the next request needs a large block that cannot be had.
    while (memoryheap_getbytes(heap, 240) && served < 100)
        served++;
    EXPECT_EQ(served, 17);  // 4080 / 240
    EXPECT_EQ(g_kro_memislow.load(), 1);
    // Failures have to be off before the poll, which is what fetches the spare block the next
    // request is served from.
    memoryheap_testing_failallocs(0);
    memoryheap_poll(heap);  // a spare block again
    EXPECT_NE(memoryheap_getbytes(heap, 240), nullptr);
    g_kro_memislow.store(wasislow);
    memoryheap_dispose(heap);
}

TEST_F(SysmemTest, ReportShowsBytesHandedOutAndGivenBack)
{
    utils_resetcount();
    char *block = getbytes(100);  // 116 rounds to 128
    freebytes(block, 100);
    utils_report();
    std::vector<std::string> expected = {"s_util_heap_kro_mem: gb 128, fb 128",
                                         "s_util_heap_kro_16mem: gb 0, fb 0"};
    EXPECT_EQ(take_console_texts(), expected);
    // Only a lower bound, since free blocks left by earlier tests may count as well.
    EXPECT_GE(freelist_total(), 128);
}

TEST_F(SysmemTest, HeapEditsRestoreTheLockoutFlagTheyFound)
{
    for (kro_int found : {0, 1}) {
        lockout_set(found);
        freebytes(getbytes(50), 0);
        // lockout_set returns the value it replaces, so this one call both checks the flag and
        // clears it. The calls with 7 below show that the value is kept as given, not reduced to 0
        // or 1.
        EXPECT_EQ(lockout_set(0), found);
    }
    EXPECT_EQ(lockout_set(7), 0);
    EXPECT_EQ(lockout_set(0), 7);
}

//==============================================================================
// Handles.

TEST_F(SysmemTest, AppendingTextToAHandleKeepsOneString)
{
    t_handle h = sysmem_newhandle(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(sysmem_appendtextptrtohand("ab", h), 0);
    // The second append writes over the terminating NUL of the first and adds a new one, giving
    // five bytes in all and not six.
    EXPECT_EQ(sysmem_appendtextptrtohand("cd", h), 0);
    EXPECT_EQ(handle_bytes(h), std::string("abcd\0", 5));
    // The source "bcd" lies inside the handle, whose data may move as it grows, so the text must
    // not be read through the old address after the resize.
    EXPECT_EQ(sysmem_appendtextptrtohand(*h + 1, h), 0);  // its own text, moved on the way
    EXPECT_EQ(handle_bytes(h), std::string("abcdbcd\0", 8));
    sysmem_freehandle(h);
}

TEST_F(SysmemTest, HandleEditsGiveTheDocumentedResults)
{
    // A result of -1 means the edit was refused and the contents are as before. The rows that use
    // the handle's own bytes cover a source that moves during the edit: prepending "bc" to "abc"
    // must give "bcabc".
    struct Case {
        const char *what;
        std::string start;
        kro_int (*edit)(t_handle h);
        kro_int result;
        std::string end;
    } cases[] = {
        {"append bytes", "ab", [](t_handle h) { return sysmem_ptrandhand("xyz", h, 3); }, 0, "abxyz"},
        {"prepend bytes", "ab", [](t_handle h) { return sysmem_ptrbeforehand("xyz", h, 3); }, 0, "xyzab"},
        {"append own bytes", "abc", [](t_handle h) { return sysmem_ptrandhand(*h, h, 3); }, 0, "abcabc"},
        {"prepend own bytes", "abc", [](t_handle h) { return sysmem_ptrbeforehand(*h + 1, h, 2); }, 0, "bcabc"},
        {"append no bytes", "ab", [](t_handle h) { return sysmem_ptrandhand("x", h, 0); }, -1, "ab"},
        {"append from null", "ab", [](t_handle h) { return sysmem_ptrbeforehand(nullptr, h, 2); }, -1, "ab"},
        {"text to a handle without NUL", "ab", [](t_handle h) { return sysmem_appendtextptrtohand("c", h); }, 0,
         std::string("abc\0", 4)},
        {"null text", "ab", [](t_handle h) { return sysmem_appendtextptrtohand(nullptr, h); }, -1, "ab"},
        {"terminate empty", "", sysmem_nullterminatehandle, 0, std::string("\0", 1)},
        {"terminate text", "ab", sysmem_nullterminatehandle, 0, std::string("ab\0", 3)},
        {"terminate terminated", std::string("ab\0", 3), sysmem_nullterminatehandle, 0, std::string("ab\0", 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The handle gets exactly the bytes of the start text with no NUL added, so rows that need
        // a terminated text spell the NUL out.
        t_handle h = sysmem_newhandle(kro_int(c.start.size()));
        ASSERT_NE(h, nullptr);
        if (!c.start.empty())
            std::memcpy(*h, c.start.data(), c.start.size());
        EXPECT_EQ(c.edit(h), c.result);
        EXPECT_EQ(handle_bytes(h), c.end);
        sysmem_freehandle(h);
    }
}

TEST_F(SysmemTest, NullHandlesAreRefusedWithoutACrash)
{
    EXPECT_EQ(sysmem_ptrandhand("x", nullptr, 1), -1);
    EXPECT_EQ(sysmem_appendtextptrtohand("x", nullptr), -1);
    EXPECT_EQ(sysmem_nullterminatehandle(nullptr), -1);
    EXPECT_EQ(sysmem_handlesize(nullptr), 0);
    EXPECT_EQ(sysmem_lockhandle(nullptr, 1), 0);
    // The result is checked inside the lambda because stdout_of returns only the captured text.
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(sysmem_resizehandle(nullptr, 4), SYSMEM_ERR_NILHANDLE); }),
              "sysmem_resizehandle: allocsize 0 is not equal to requested size 4\n");
    // growhandle reports failure as 1 and success as 0, not with the error codes of
    // sysmem_resizehandle. Its output is captured only to keep it out of the test log.
    stdout_of([] { EXPECT_EQ(growhandle(nullptr, 4), 1); });
    sysmem_freehandle(nullptr);
}

TEST_F(SysmemTest, AFreedHandleIsRecognisedAsBad)
{
    t_handle h = sysmem_newhandle(8);
    sysmem_freehandle(h);
    std::string line = format_ptr("sysmem_handlesize: bad handle %p\n", h);
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(sysmem_handlesize(h), 0); }), line);
    // disposhandle reports under the name sysmem_freehandle.
    EXPECT_EQ(stdout_of([&] { disposhandle(h); }), format_ptr("sysmem_freehandle: bad handle %p\n", h));
}

TEST_F(SysmemTest, SizeMismatchesPrintTheRequestedSize)
{
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(sysmem_newhandle(-5), nullptr); }),
              "sysmem_newhandle: allocsize 0 is not equal to requested size -5\n");
    // The single forced failure is used up by the next call, which is why the handle made below
    // succeeds without a reset.
    memoryheap_testing_failallocs(1);
    EXPECT_EQ(stdout_of([] { EXPECT_EQ(newhandle(100), nullptr); }),
              "sysmem_newhandle: allocsize 0 is not equal to requested size 100\n");

    t_handle h = sysmem_newhandle(3);
    std::memcpy(*h, "abc", 3);
    memoryheap_testing_failallocs(1);
    // The line gives the size the handle still has, 3, next to the size asked for. After the
    // failure the handle keeps its old contents and stays usable.
    EXPECT_EQ(stdout_of([&] { EXPECT_EQ(sysmem_resizehandle(h, 100000), SYSMEM_ERR_MEMFULL); }),
              "sysmem_resizehandle: allocsize 3 is not equal to requested size 100000\n");
    EXPECT_EQ(handle_bytes(h), "abc");
    sysmem_freehandle(h);
}

TEST_F(SysmemTest, ALockedHandleNeverMoves)
{
    t_handle h = sysmem_newhandleclear(64);
    EXPECT_EQ(handle_bytes(h), std::string(64, '\0'));
    // sysmem_lockhandle returns the previous state, so the first call gives 0 and the repeated one
    // 1. Locks do not nest: a single unlock below is enough.
    EXPECT_EQ(sysmem_lockhandle(h, 1), 0);
    EXPECT_EQ(sysmem_lockhandle(h, 1), 1);
    char *data = *h;
    // Shrinking keeps the room for 64 bytes, so growing back needs no move and is allowed while
    // locked. Growing to 1 << 20 would need a new place and is refused until the handle is
    // unlocked.
    EXPECT_EQ(sysmem_resizehandle(h, 8), 0);  // shrinks in place
    EXPECT_EQ(sysmem_resizehandle(h, 64), 0); // grows back within its room
    EXPECT_EQ(*h, data);
    stdout_of([&] { EXPECT_EQ(growhandle(h, 1 << 20), 1); });
    EXPECT_EQ(*h, data);
    EXPECT_EQ(sysmem_handlesize(h), 64);
    sysmem_hunlock(h);
    EXPECT_EQ(growhandle(h, 1 << 20), 0);
    EXPECT_EQ(sysmem_handlesize(h), 1 << 20);
    sysmem_hlock(h);
    // Returns 1 because sysmem_hlock sets the same state that sysmem_lockhandle reports.
    EXPECT_EQ(sysmem_lockhandle(h, 0), 1);
    sysmem_freehandle(h);
}

}  // namespace

}  // namespace
}  // namespace sysmem_test
