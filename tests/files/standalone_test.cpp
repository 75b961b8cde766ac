// standalone_test.cpp - the version word read from version texts, the name
// of the program's own collective, and the entry points kept for older
// externals. (A program running standalone is tested as a process:
// tests/sdk/standalone.sh.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/kutils.h"
#include "kro/standalone.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "files/standalone_internal.h"

namespace {

class StandaloneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        kro_test::console_texts();
    }
};

TEST_F(StandaloneTest, VersionTextsGiveMajorMinorAndFixWithFixesOfTenOrMoreAsZero)
{
    struct Case {
        const char *text;
        int16_t word;
    };
    const Case cases[] = {
        {"4.6.3", 0x463}, {"5.1.12", 0x510}, {nullptr, 0x460}, {"", 0x460}, {"4.6", 0x460}, {"4.6.3b2", 0x463},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kroversion_fromtext(c.text), c.word) << (c.text ? c.text : "(null)");
    get_kroversion();
    EXPECT_EQ(kroversion(), kroversion_fromtext(KRO_TEST_PROJECT_VERSION));
}

TEST_F(StandaloneTest, TheProgramsCollectiveIsNamedLikeTheProgram)
{
    char name[512];
    single_filename(name);
    EXPECT_STREQ(name, "files_tests.qzf");
    EXPECT_EQ(single_check(), 0);  // none beside the test program
}

TEST_F(StandaloneTest, OldResourceCopiesAreNoLongerSupported)
{
    EXPECT_EQ(rescopy(KRO_FOURCC('S', 'T', 'R', '#'), 300), 0);
    EXPECT_EQ(rescopy(KRO_FOURCC('P', 'I', 'C', 'T'), 128), 0);
    EXPECT_EQ(resnamecopy(KRO_FOURCC('T', 'E', 'X', 'T'), "name"), 0);
    EXPECT_EQ(kro_test::console_texts(),
              (std::vector<std::string>{"rescopy is no longer supported (called with PICT 128)",
                                        "resnamecopy is no longer supported (called with TEXT name)"}));
}

}  // namespace
