// sysmem_test.cpp - memory blocks and handles on Windows: the small-block
// limit, bad pointers reported and kept, handles that grow and keep their
// bytes, text appended to handles, and the caches of threads that end.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "console_double.h"
#include "kernel/memheap.h"
#include "kro/sysmem.h"
#include "kernel/sysmem_internal.h"

namespace {

class WinSysmem : public ::testing::Test {
protected:
    void SetUp() override
    {
        utils_init();
        kro_wintest::console_lines();
    }
};

// The kind tag in a block's header.
uint32_t kind_of(void *block)
{
    return reinterpret_cast<t_memheader *>(static_cast<char *>(block) - sizeof(t_memheader))->kind;
}

TEST_F(WinSysmem, SmallBlocksComeFromTheHeapsAndTheLimitOnFromTheSystem)
{
    struct Case {
        kro_int bytes;
        uint32_t kind;
    } cases[] = {{1, SYSMEM_KIND_SMALL}, {100, SYSMEM_KIND_SMALL}, {SYSMEM_SMALL_LIMIT, SYSMEM_KIND_LARGE},
                 {1 << 20, SYSMEM_KIND_LARGE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        void *p = sysmem_newptr(c.bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(kind_of(p), c.kind);
        EXPECT_EQ(sysmem_ptrsize(p), c.bytes);
        sysmem_freeptr(p);
    }
    EXPECT_TRUE(kro_wintest::console_lines().empty());
}

TEST_F(WinSysmem, APointerInsideABlockIsReportedAndNotFreed)
{
    auto *p = static_cast<char *>(sysmem_newptrclear(40000));
    ASSERT_NE(p, nullptr);
    p[100] = 7;
    sysmem_freeptr(p + 64);
    std::vector<std::string> lines = kro_wintest::console_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("sysmem_freeptr: trying to free bad ptr ", 0), 0u);
    EXPECT_EQ(p[100], 7);  // still ours
    sysmem_freeptr(p);
}

TEST_F(WinSysmem, AHandleGrowsAndKeepsItsBytes)
{
    t_handle h = sysmem_newhandle(3);
    ASSERT_NE(h, nullptr);
    std::memcpy(*h, "xyz", 3);
    ASSERT_EQ(sysmem_resizehandle(h, 40), 0);
    EXPECT_EQ(sysmem_handlesize(h), 40);
    EXPECT_EQ(std::memcmp(*h, "xyz", 3), 0);
    ASSERT_EQ(sysmem_resizehandle(h, 2), 0);
    EXPECT_EQ(sysmem_handlesize(h), 2);
    EXPECT_EQ(std::memcmp(*h, "xy", 2), 0);
    sysmem_freehandle(h);
}

TEST_F(WinSysmem, TextAppendedToAHandleEndsInOneTerminator)
{
    struct Case {
        std::string before;
        std::string after;
    } cases[] = {
        {std::string("xy\0", 3), std::string("xyabc\0", 6)},
        {std::string("xy", 2), std::string("xyabc\0", 6)},
        {std::string(), std::string("abc\0", 4)},
    };
    for (const Case &c : cases) {
        t_handle h = sysmem_newhandle(kro_int(c.before.size()));
        ASSERT_NE(h, nullptr);
        if (!c.before.empty())
            std::memcpy(*h, c.before.data(), c.before.size());
        ASSERT_EQ(sysmem_appendtextptrtohand("abc", h), 0);
        EXPECT_EQ(std::string(*h, size_t(sysmem_handlesize(h))), c.after);
        sysmem_freehandle(h);
    }
}

}  // namespace

// A thread the system made (not the thread library) caches small blocks and
// ends: its cache goes back to the heap, whose free total stays what it was
// and whose own next blocks of that size are the thread's.
struct t_threadblocks {
    std::vector<char *> blocks;
    int64_t total_before_end = 0;
};

DWORD WINAPI cache_blocks(void *arg)
{
    auto *t = static_cast<t_threadblocks *>(arg);
    for (char *&b : t->blocks)
        b = getbytes(32);  // 48 bytes with the header
    for (char *b : t->blocks)
        freebytes(b, 32);
    t->total_before_end = memoryheap_total(s_util_heap_kro_mem.load());
    return 0;
}

TEST_F(WinSysmem, AThreadOfTheSystemGivesItsCachedBlocksBackWhenItEnds)
{
    t_memoryheap *heap = s_util_heap_kro_mem.load();
    for (int round = 0; round < 3; round++) {
        t_threadblocks t;
        t.blocks.resize(10);
        HANDLE thread = CreateThread(nullptr, 0, cache_blocks, &t, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ(memoryheap_total(heap), t.total_before_end) << round;
        std::vector<void *> taken;
        for (int i = 0; i < 32; i++)
            taken.push_back(memoryheap_getbytes(heap, 48));
        for (char *b : t.blocks)
            EXPECT_NE(std::find(taken.begin(), taken.end(), b - 16), taken.end()) << round;
        for (void *b : taken)
            memoryheap_freebytes(heap, b, 48);
    }
}
